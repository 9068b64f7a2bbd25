#include "platform/services/number_text.h"

#include <cerrno>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <version>

namespace nn::platform {

std::string shortestFloatText(float value) {
    // The library answers for float to_chars through this feature macro, and only then.
#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
    char buf[32];
    auto result = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, result.ptr);
#else
    return shortestFloatTextPortable(value);
#endif
}

const char* readFloat(const char* first, const char* last, float& value) {
#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
    auto result = std::from_chars(first, last, value);
    return result.ec == std::errc() ? result.ptr : nullptr;
#else
    return readFloatPortable(first, last, value);
#endif
}

std::string shortestFloatTextPortable(float value) {
    if (std::isnan(value)) return std::signbit(value) ? "-nan" : "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    std::string sign = std::signbit(value) ? "-" : "";
    if (value == 0) return sign + "0";
    // The fewest significant digits that read back as the same float; printf rounds them correctly,
    // so they are the nearest such digits too.
    char sci[48];
    int digitsCount = 1;
    for (; digitsCount <= 9; ++digitsCount) {
        std::snprintf(sci, sizeof sci, "%.*e", digitsCount - 1, static_cast<double>(std::fabs(value)));
        if (std::strtof(sci, nullptr) == std::fabs(value)) break;
    }
    // sci is d[.ddd]e±XX
    std::string digits;
    const char* p = sci;
    for (; *p && *p != 'e'; ++p)
        if (*p != '.') digits += *p;
    const int exponent = std::atoi(p + 1);
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
    const int n = static_cast<int>(digits.size());

    std::string scientific = digits.substr(0, 1);
    if (n > 1) scientific += "." + digits.substr(1);
    char exp[16];
    std::snprintf(exp, sizeof exp, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
    scientific += exp;

    std::string fixed;
    if (exponent >= n - 1) {
        // A whole number is written out exactly, as printf's %.0f does, not padded with zeros.
        char whole[64];
        std::snprintf(whole, sizeof whole, "%.0f", static_cast<double>(std::fabs(value)));
        fixed = whole;
    } else if (exponent >= 0) {
        fixed = digits.substr(0, static_cast<std::size_t>(exponent + 1)) + "." +
                digits.substr(static_cast<std::size_t>(exponent + 1));
    } else {
        fixed = "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
    }
    return sign + (scientific.size() < fixed.size() ? scientific : fixed);
}

const char* readFloatPortable(const char* first, const char* last, float& value) {
    if (first == last) return nullptr;
    const char c = *first;
    // strtof takes what from_chars refuses: leading space, a plus sign, hexadecimal.
    if (c == '+' || std::isspace(static_cast<unsigned char>(c))) return nullptr;
    std::string text(first, last);
    const std::size_t digitsAt = text[0] == '-' ? 1 : 0;
    if (text.compare(digitsAt, 2, "0x") == 0 || text.compare(digitsAt, 2, "0X") == 0)
        text.resize(digitsAt + 1);
    errno = 0;
    char* end = nullptr;
    const float v = std::strtof(text.c_str(), &end);
    if (end == text.c_str()) return nullptr;
    if (errno == ERANGE && (std::isinf(v) || v == 0)) return nullptr;
    value = v;
    return first + (end - text.c_str());
}

} // namespace nn::platform
