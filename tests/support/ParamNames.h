// Readable names for value-parameterised tests that stay the same from build to build: the
// parameter as its PrintTo writes it, each run of characters other than letters and digits made
// one underscore (the only other character a test name may hold), and a minus sign before a number
// spelled out so that -1 and 1 keep names of their own.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace qmtest
{

inline std::string testNameFrom(const std::string &text)
{
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    const auto isAlnum = [&](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || isDigit(c);
    };
    std::string name;
    bool gap = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool sign =
            c == '-' && i + 1 < text.size() && isDigit(text[i + 1]) && (i == 0 || !isAlnum(text[i - 1]));
        if (!isAlnum(c) && !sign) {
            gap = true;
            continue;
        }
        if (gap && !name.empty())
            name += '_';
        gap = false;
        name += sign ? "minus_" : std::string(1, c);
    }
    return name;
}

// The fourth argument of INSTANTIATE_TEST_SUITE_P; the parameter type needs a PrintTo.
struct PrintedName {
    template <class T> std::string operator()(const testing::TestParamInfo<T> &info) const
    {
        const std::string name = testNameFrom(testing::PrintToString(info.param));
        return name.empty() ? std::to_string(info.index) : name;
    }
};

} // namespace qmtest
