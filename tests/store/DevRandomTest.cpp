// DevRandom reads the system's random source completely or reports that it could not.
#include "CipherTestSupport.h"

#include "store/DevRandom.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

using namespace ciphertest;

namespace
{

// Feeds DevRandom from scripted functions installed through ScopedRandomSource, then checks the
// bytes or the refusal it returns; the final test uses the system's own source. The scripts share
// this counter, and two of them choose their behaviour by it, so a test that installs one sets it
// to zero first.
int calls = 0;

// Hands out at most three bytes per call, counting up, after one interrupted call.
ssize_t shortReads(void *buffer, size_t length, unsigned int)
{
    // Kept between calls so that successive pieces join into one run: 010203, then 040506, and so
    // on.
    static uint8_t next = 0;
    if (calls++ == 0) {
        errno = EINTR;
        return -1;
    }
    const size_t count = length < 3 ? length : 3;
    auto *out = static_cast<uint8_t *>(buffer);
    for (size_t i = 0; i < count; ++i)
        out[i] = ++next;
    return ssize_t(count);
}

ssize_t failsAfterFourBytes(void *buffer, size_t length, unsigned int)
{
    if (calls++ > 0) {
        errno = EIO;
        return -1;
    }
    const size_t count = length < 4 ? length : 4;
    std::memset(buffer, 0x11, count);
    return ssize_t(count);
}

ssize_t endOfSource(void *, size_t, unsigned int)
{
    ++calls;
    return 0;
}

TEST(DevRandom, KeepsReadingShortAndInterruptedReads)
{
    calls = 0;
    const ScopedRandomSource source(shortReads);
    uint8_t buffer[10] = {};
    ASSERT_TRUE(DevRandom::getBlock(buffer, sizeof buffer));
    EXPECT_EQ(toHex(buffer, 10), "0102030405060708090A");
    // One interrupted call, then pieces of 3, 3, 3 and 1 bytes make up the ten bytes in five
    // calls.
    EXPECT_EQ(calls, 5);
}

TEST(DevRandom, FailingOrExhaustedSourceIsReported)
{
    for (DevRandom::ReadFunction function : {failsAfterFourBytes, endOfSource}) {
        calls = 0;
        const ScopedRandomSource source(function);
        uint8_t buffer[16] = {};
        EXPECT_FALSE(DevRandom::getBlock(buffer, sizeof buffer));
        // The block read above has used up the one successful call of failsAfterFourBytes, so the
        // source now fails at once. Asked first, get8 would get its byte and return a value.
        EXPECT_FALSE(DevRandom::get8());
        EXPECT_FALSE(DevRandom::get32());
    }
}

TEST(DevRandom, ZeroLengthReadsNothing)
{
    calls = 0;
    const ScopedRandomSource source(endOfSource);
    EXPECT_TRUE(DevRandom::getBlock(nullptr, 0));
    EXPECT_EQ(calls, 0);
}

TEST(DevRandom, SystemSourceFillsTheBuffer)
{
    // 256 random bytes are all zero, or equal to a second draw, with negligible probability.
    uint8_t first[256] = {}, second[256] = {};
    ASSERT_TRUE(DevRandom::getBlock(first, sizeof first));
    ASSERT_TRUE(DevRandom::getBlock(second, sizeof second));
    EXPECT_NE(Bytes(first, first + 256), Bytes(256, 0));
    EXPECT_NE(Bytes(first, first + 256), Bytes(second, second + 256));
    EXPECT_TRUE(DevRandom::get8().has_value());
    EXPECT_TRUE(DevRandom::get16().has_value());
    EXPECT_TRUE(DevRandom::get32().has_value());
}

} // namespace
