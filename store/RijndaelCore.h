// AES (FIPS-197) with 128-, 192- and 256-bit keys as plain functions over two records: a key record
// made from hexadecimal key material, and a cipher record holding the mode and the chain. The block
// functions answer small integer result codes (below).
#pragma once

#include <cstdint>

enum : uint8_t {
    aesDirectionEncrypt = 0,
    aesDirectionDecrypt = 1,
};

enum : uint8_t {
    aesModeECB = 1,
    aesModeCBC = 2,
    aesModeCFB1 = 3,
};

enum : int {
    aesResultSuccess = 1,         // aesKeyFromHex, aesModeInit
    aesResultNothingToDo = 0,     // block functions: no input or output, or a length of 0 or less
    aesResultBadDirection = -1,   // key direction other than 0 or 1
    aesResultBadKeyMaterial = -2, // key length other than 128, 192, 256, or a non-hexadecimal digit
    aesResultNoKeyRecord = -3,    // aesKeyFromHex without a record
    aesResultBadMode = -4,        // mode other than ECB, CBC, CFB1
    aesResultBadState = -5,       // missing record, wrong key direction, bad mode in the record
    aesResultBadIV = -7,          // a non-hexadecimal digit in the initialisation vector
};
// The block functions answer the number of bits processed (a positive multiple of 128) on success.

struct AesKeyRecord {
    uint8_t direction = aesDirectionEncrypt;
    int32_t keyLen = 0;        // bits
    char keyMaterial[65] = {}; // up to 64 hexadecimal digits and a terminator
    int32_t Nr = 0;            // rounds
    uint32_t rk[60] = {};      // round keys for `direction`
    uint32_t ek[60] = {};      // always the encryption schedule (CFB1 uses it both ways)
};

struct AesCipherRecord {
    uint8_t mode = aesModeECB;
    uint8_t IV[16] = {}; // the initialisation vector, then the running chain or register
};

// Key expansion (key bytes as big-endian words); answer the rounds 10, 12 or 14, or 0 for another
// key length. The decryption schedule is that of the equivalent inverse cipher.
int aesKeyScheduleEncrypt(uint32_t *roundKeys, const uint8_t *key, int keyBits);
int aesKeyScheduleDecrypt(uint32_t *roundKeys, const uint8_t *key, int keyBits);
// One 16-byte block with the rounds the schedule answered (10, 12 or 14); `in` and `out` may be the
// same buffer.
void aesEncryptRounds(const uint32_t *roundKeys, int rounds, const uint8_t *in, uint8_t *out);
void aesDecryptRounds(const uint32_t *roundKeys, int rounds, const uint8_t *in, uint8_t *out);

// `keyMaterial` may be null to use the digits already in the record.
int aesKeyFromHex(AesKeyRecord *key, uint8_t direction, int keyBits, const char *keyMaterial);
// `iv` is 32 hexadecimal digits, or null for a zero vector.
int aesModeInit(AesCipherRecord *cipher, uint8_t mode, const char *iv);
// Whole 128-bit blocks of `inputBits` (trailing bits are ignored); `input` and `output` may be the
// same buffer.
int aesEncryptBlocks(AesCipherRecord *cipher, const AesKeyRecord *key, const uint8_t *input, int inputBits,
                     uint8_t *output);
int aesDecryptBlocks(AesCipherRecord *cipher, const AesKeyRecord *key, const uint8_t *input, int inputBits,
                     uint8_t *output);
