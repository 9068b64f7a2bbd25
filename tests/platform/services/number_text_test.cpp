/*
 * Holds the portable float writer and reader to the results of std::to_chars and std::from_chars.
 * The library runs first on the same input and its answer is the expected one, so no texts are
 * written out by hand. Writing is tried on edge values, powers of ten and a large random sample,
 * reading on a short list of awkward texts.
 */
#include "platform/services/number_text.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace nn::platform {
namespace {

// to_chars without a precision gives the shortest text that reads back as the same float. It
// writes no terminating null, so the string is built from the returned end pointer.
std::string libraryText(float value) {
    char buf[32];
    auto result = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, result.ptr);
}

// The browser build writes its numbers with the portable code: it must give the library's exact text,
// for the values the game writes (settings, timers, analytics) and for every kind of float.
TEST(NumberText, PortableTextIsTheLibrarysText) {
    std::vector<float> values = {0.0f,
                                 -0.0f,
                                 0.3f,
                                 1.0f,
                                 300.0f,
                                 299.5f,
                                 1e10f,
                                 1.5e10f,
                                 123456789.0f,
                                 1e-5f,
                                 1e-4f,
                                 0.001f,
                                 1e7f,
                                 1e8f,
                                 16777216.0f,
                                 0.1f + 0.2f,
                                 std::numeric_limits<float>::max(),
                                 std::numeric_limits<float>::min(),
                                 std::numeric_limits<float>::denorm_min(),
                                 std::numeric_limits<float>::infinity(),
                                 -std::numeric_limits<float>::infinity(),
                                 std::numeric_limits<float>::quiet_NaN()};
    // The exponents span the whole float range: 1e-45 rounds to the smallest denormal, and 3e38 is
    // still below the maximum of about 3.4e38.
    for (int e = -45; e <= 38; ++e) {
        values.push_back(std::pow(10.0f, static_cast<float>(e)));
        values.push_back(3.0f * std::pow(10.0f, static_cast<float>(e)));
    }
    // A fixed seed gives the same values on every run, so a failure can be repeated.
    std::mt19937 random(22);
    for (int i = 0; i < 200000; ++i) {
        // Using raw bits as a float reaches all exponents and denormals evenly, where a uniform
        // range would yield mostly large numbers.
        const float v = std::bit_cast<float>(static_cast<std::uint32_t>(random()));
        if (!std::isnan(v)) values.push_back(v);
    }
    for (int i = 0; i < 20000; ++i) // the timers' and settings' range: short decimals
        values.push_back(static_cast<float>(random() % 100000) / 100.0f);
    int failures = 0;
    for (float v : values) {
        const std::string expected = libraryText(v);
        // The count rises only on a mismatch, and after ten reports the rest stay silent, so a
        // broken writer does not flood the output with 200000 messages.
        if (shortestFloatTextPortable(v) != expected && ++failures <= 10)
            ADD_FAILURE() << "bits " << std::bit_cast<std::uint32_t>(v) << ": portable "
                          << shortestFloatTextPortable(v) << ", library " << expected;
        if (shortestFloatText(v) != expected && failures <= 10)
            ADD_FAILURE() << "shortestFloatText " << expected;
    }
}

TEST(NumberText, PortableReadingIsTheLibrarysReading) {
    const std::vector<std::string> texts = {
        "0", "-0",  "1.5", "12.5cm",    "1e3", "1e",   "-1e-3", ".5",    "5.",     "+1", " 1",  "",
        "-", "abc", "inf", "-infinity", "nan", "0x10", "1e39",  "1e-50", "3.4e38", "07", "1,5", "1.2.3"};
    for (const std::string& t : texts) {
        // No text in the list reads as -7, so a reader that reports success without storing a
        // value is caught.
        float expected = -7, got = -7;
        auto r = std::from_chars(t.data(), t.data() + t.size(), expected);
        const char* end = readFloatPortable(t.data(), t.data() + t.size(), got);
        // from_chars fails both when there is no number, as in "+1" or " 1", and when it is out of
        // range, as in "1e39". The portable reader answers nullptr to both.
        if (r.ec != std::errc()) {
            EXPECT_EQ(end, nullptr) << "'" << t << "'";
            continue;
        }
        ASSERT_NE(end, nullptr) << "'" << t << "'";
        // The end must agree too: "12.5cm" stops after 4 characters, and "1e" after 1 because the
        // exponent has no digits.
        EXPECT_EQ(end - t.data(), r.ptr - t.data()) << "'" << t << "'";
        // NaN is not equal to itself, so it needs a check of its own.
        if (std::isnan(expected))
            EXPECT_TRUE(std::isnan(got)) << "'" << t << "'";
        else
            EXPECT_EQ(got, expected) << "'" << t << "'";
    }
}

} // namespace
} // namespace nn::platform
