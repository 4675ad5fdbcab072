// Big-endian words as the ciphers and the document header store them, on any host.
#pragma once

#include <cstdint>
#include <cstring>

inline uint32_t loadBigEndian32(const uint8_t *bytes)
{
    uint32_t word;
    std::memcpy(&word, bytes, sizeof word);
    return __builtin_bswap32(word);
}

inline void storeBigEndian32(uint8_t *bytes, uint32_t word)
{
    word = __builtin_bswap32(word);
    std::memcpy(bytes, &word, sizeof word);
}
