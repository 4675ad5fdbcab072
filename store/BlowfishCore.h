// Blowfish (64-bit block, 16 rounds) as plain functions over a key-schedule record.
#pragma once

#include <cstddef>
#include <cstdint>

struct BlowfishContext {
    uint32_t P[18];
    uint32_t S[4][256];
};

// Runs the key schedule over keyLength bytes of key (read cyclically; 4 to 56 bytes in use).
void blowfishKeySchedule(BlowfishContext *schedule, const uint8_t *key, size_t keyLength);
void blowfishEncryptBlock(const BlowfishContext *schedule, uint32_t *left, uint32_t *right);
void blowfishDecryptBlock(const BlowfishContext *schedule, uint32_t *left, uint32_t *right);

// Runs of whole 8-byte blocks, each read and written as two big-endian halves (left first).
void blowfishEncryptEcb(const BlowfishContext *schedule, const uint8_t *in, uint8_t *out, size_t blocks);
void blowfishDecryptEcb(const BlowfishContext *schedule, const uint8_t *in, uint8_t *out, size_t blocks);
// CBC runs continue from the chain value (left, right) and leave the last cipher block in it.
void blowfishEncryptCbc(const BlowfishContext *schedule, uint32_t *chainLeft, uint32_t *chainRight,
                        const uint8_t *in, uint8_t *out, size_t blocks);
void blowfishDecryptCbc(const BlowfishContext *schedule, uint32_t *chainLeft, uint32_t *chainRight,
                        const uint8_t *in, uint8_t *out, size_t blocks);
