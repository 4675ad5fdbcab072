// Where the real macOS-made sample files are; tests skip when the folder is not beside the checkout.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace qmtest
{

inline std::filesystem::path fixturesDir()
{
    return std::filesystem::path(QM_FIXTURES_DIR);
}

inline bool haveFixtures()
{
    return std::filesystem::is_directory(fixturesDir());
}

inline std::string readFile(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace qmtest

// Skips the current test when the sample files are absent (a clone on its own).
#define QM_REQUIRE_FIXTURES()                                                                                \
    do {                                                                                                     \
        if (!qmtest::haveFixtures())                                                                         \
            GTEST_SKIP() << "sample files not found at " << qmtest::fixturesDir()                            \
                         << "; skipping tests that read them";                                               \
    } while (0)
