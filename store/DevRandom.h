// Unpredictable bytes from the system's random source.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>

class DevRandom
{
  public:
    // The form of getrandom(2); replaceable so that tests can make the source fail or come up short.
    using ReadFunction = ssize_t (*)(void *buffer, size_t length, unsigned int flags);

    // Each answers nothing when the source fails.
    static std::optional<int8_t> get8();
    static std::optional<int16_t> get16(); // host byte order
    static std::optional<int32_t> get32(); // host byte order

    // Fills all ofLength bytes, or answers false when the source fails before they are all read;
    // the buffer's contents are then unspecified and must not be used. A length of 0 succeeds at once.
    static bool getBlock(void *buffer, uint64_t ofLength);

    // Installs a read function and answers the one it replaces (null restores the system's own).
    static ReadFunction setReadFunction(ReadFunction function);
};
