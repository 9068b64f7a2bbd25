#pragma once

// Names the cases of a TEST_P table, so that ctest -N lists "Prefix/Suite.Test/CaseName", the same in
// every listing:
//   INSTANTIATE_TEST_SUITE_P(Prefix, Suite, ::testing::ValuesIn(kCases), nn::testing::caseName);
// A case is named by its `name` member; a value without one by nameOf(value), found next to its type
// (for enums); a string or an integer by itself; a tuple by its parts joined with '_'; anything else by
// caseName.by(fn). Anything but letters and digits becomes '_'.

#include <cstddef>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include <gtest/gtest.h>

namespace nn::testing {

namespace detail {

template <class T>
concept Named = requires(const T& v) {
    std::string_view(v.name);
};
template <class T>
concept NamedByType = requires(const T& v) {
    { nameOf(v) } -> std::convertible_to<std::string>;
};
template <class T>
concept TupleLike = requires {
    std::tuple_size<T>::value;
};

template <class T>
std::string rawName(const T& value) {
    if constexpr (Named<T>)
        return std::string(std::string_view(value.name));
    else if constexpr (NamedByType<T>)
        return nameOf(value);
    else if constexpr (std::is_convertible_v<const T&, std::string_view>)
        return std::string(std::string_view(value));
    else if constexpr (std::is_integral_v<T>)
        return std::to_string(value);
    else if constexpr (TupleLike<T>)
        return std::apply(
            [](const auto&... parts) {
                std::string joined;
                ((joined += (joined.empty() ? "" : "_") + rawName(parts)), ...);
                return joined;
            },
            value);
    else
        static_assert(sizeof(T) == 0, "give the case a name member, or a nameOf() next to its type");
}

inline std::string identifier(std::string_view raw) {
    std::string out;
    for (char c : raw) {
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (keep)
            out += c;
        else if (!out.empty() && out.back() != '_')
            out += '_';
    }
    while (!out.empty() && out.back() == '_')
        out.pop_back();
    return out.empty() ? "Empty" : out;
}

} // namespace detail

struct CaseName {
    template <class T>
    std::string operator()(const ::testing::TestParamInfo<T>& info) const {
        return detail::identifier(detail::rawName(info.param));
    }
    // For a table that carries no name of its own: each case is named fn(value).
    template <class Fn>
    auto by(Fn fn) const {
        return [fn](const auto& info) { return detail::identifier(fn(info.param)); };
    }
};
inline constexpr CaseName caseName{};

} // namespace nn::testing
