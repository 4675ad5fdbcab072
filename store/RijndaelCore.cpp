/*
 * Implements AES with look-up tables built at compile time and runs it in ECB, CBC or CFB1 over
 * records the caller owns. A key record is filled first and a cipher record given its mode and
 * vector; the block functions then read the key and advance the vector. Each of them offers the
 * whole run to the hardware routines and falls back to the table code when those answer false.
 * Both paths leave the same chain in the cipher record, so a message may be split over several
 * calls.
 */
#include "store/RijndaelCore.h"
#include "platform/cf/HexDigit.h"
#include "store/ByteOrder.h"
#include "store/RijndaelHardware.h"

#include <cstring>
#include <strings.h>

namespace
{

// The tables of the standard, derived at compile time from GF(2^8) arithmetic modulo
// x^8 + x^4 + x^3 + x + 1.

constexpr uint8_t gfMultiply(uint8_t a, uint8_t b)
{
    // Shift and add: `a` runs through its multiples by powers of x while the low bit of `b` says
    // which of them count. For 0x80 times 2, the first pass adds nothing and turns `a` into 0x1B,
    // and the second adds it, giving 0x1B.
    uint8_t product = 0;
    while (b != 0) {
        if (b & 1)
            product ^= a;
        // The bit shifted out stands for x^8, which the modulus replaces by x^4 + x^3 + x + 1, or
        // 0x1B; the cast drops the bit itself.
        a = uint8_t((a << 1) ^ ((a & 0x80) ? 0x1B : 0));
        b >>= 1;
    }
    return product;
}

constexpr uint8_t gfInverse(uint8_t x)
{
    // x^254 is the multiplicative inverse, and maps 0 to 0 as the S-box needs.
    uint8_t result = 1;
    uint8_t power = x;
    // Square and multiply: 254 is 11111110 in binary, so the lowest bit is skipped and the result
    // collects x^2, x^4 and so on up to x^128, whose exponents add up to 254.
    for (int e = 254; e != 0; e >>= 1) {
        if (e & 1)
            result = gfMultiply(result, power);
        power = gfMultiply(power, power);
    }
    return result;
}

constexpr uint8_t rotateByteLeft(uint8_t x, int n)
{
    return uint8_t((x << n) | (x >> (8 - n)));
}

constexpr uint32_t rotateRight(uint32_t x, int n)
{
    // Table 0 asks for a rotation by 0, which needs its own case because shifting a 32-bit value
    // by 32 is undefined.
    return n == 0 ? x : (x >> n) | (x << (32 - n));
}

constexpr uint32_t bytesToWord(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3)
{
    return (uint32_t(b0) << 24) | (uint32_t(b1) << 16) | (uint32_t(b2) << 8) | uint32_t(b3);
}

// Plain arrays rather than std::array: the look-ups are the whole cost of a round, and checked
// indexing (_GLIBCXX_ASSERTIONS) would double it.
struct ByteTable {
    uint8_t entry[256];
};

struct WordTable {
    alignas(64) uint32_t entry[256];
};

constexpr ByteTable makeSbox()
{
    ByteTable box{};
    for (int x = 0; x < 256; ++x) {
        const uint8_t b = gfInverse(uint8_t(x));
        // The affine step of the S-box: the inverse XORed with its own four rotations and a
        // constant. For x = 0 the inverse is 0, so the entry is the constant 0x63 alone.
        box.entry[x] = uint8_t(b ^ rotateByteLeft(b, 1) ^ rotateByteLeft(b, 2) ^ rotateByteLeft(b, 3) ^
                               rotateByteLeft(b, 4) ^ 0x63);
    }
    return box;
}

alignas(64) constexpr ByteTable sboxTable = makeSbox();

constexpr ByteTable makeInverseSbox()
{
    ByteTable box{};
    // The S-box is a permutation, so this fills each of the 256 entries exactly once.
    for (int x = 0; x < 256; ++x)
        box.entry[sboxTable.entry[x]] = uint8_t(x);
    return box;
}

alignas(64) constexpr ByteTable inverseSboxTable = makeInverseSbox();

constexpr const uint8_t (&sbox)[256] = sboxTable.entry;
constexpr const uint8_t (&inverseSbox)[256] = inverseSboxTable.entry;

// Known values of the standard; a slip in the field arithmetic above stops the build here.
static_assert(sbox[0x00] == 0x63 && sbox[0x53] == 0xED && sbox[0xFF] == 0x16);
static_assert(inverseSbox[0x63] == 0x00 && inverseSbox[0x00] == 0x52);

// Combined SubBytes, ShiftRows and MixColumns for one byte position (Te), and the inverse for the
// equivalent inverse cipher (Td); table k is table 0 rotated right by 8k bits.
template <int k> constexpr WordTable makeEncryptTable()
{
    WordTable t{};
    for (int x = 0; x < 256; ++x) {
        const uint8_t s = sbox[x];
        // The bytes are one column of the MixColumns matrix times s. For x = 0, s is 0x63, its
        // double 0xC6 and its triple 0xA5, so table 0 holds 0xC66363A5 and table 1, rotated by 8
        // bits, 0xA5C66363.
        t.entry[x] = rotateRight(bytesToWord(gfMultiply(s, 2), s, s, gfMultiply(s, 3)), 8 * k);
    }
    return t;
}

template <int k> constexpr WordTable makeDecryptTable()
{
    WordTable t{};
    for (int x = 0; x < 256; ++x) {
        const uint8_t s = inverseSbox[x];
        // The same construction with the inverse matrix: for x = 0, s is 0x52 and its four
        // products give 0x51F4A750.
        t.entry[x] = rotateRight(
            bytesToWord(gfMultiply(s, 0x0E), gfMultiply(s, 0x09), gfMultiply(s, 0x0D), gfMultiply(s, 0x0B)),
            8 * k);
    }
    return t;
}

constexpr WordTable Te0 = makeEncryptTable<0>(), Te1 = makeEncryptTable<1>(), Te2 = makeEncryptTable<2>(),
                    Te3 = makeEncryptTable<3>();
constexpr WordTable Td0 = makeDecryptTable<0>(), Td1 = makeDecryptTable<1>(), Td2 = makeDecryptTable<2>(),
                    Td3 = makeDecryptTable<3>();

static_assert(Te0.entry[0] == 0xC66363A5 && Te1.entry[0] == 0xA5C66363 && Td0.entry[0] == 0x51F4A750);

inline uint32_t subWord(uint32_t w)
{
    return bytesToWord(sbox[w >> 24], sbox[(w >> 16) & 0xFF], sbox[(w >> 8) & 0xFF], sbox[w & 0xFF]);
}

int roundsForKeyBits(int keyBits)
{
    // The count is the number of key words plus 6, as in 4 + 6 = 10. The 0 for any other length is
    // what the key functions test to refuse it.
    switch (keyBits) {
    case 128:
        return 10;
    case 192:
        return 12;
    case 256:
        return 14;
    default:
        return 0;
    }
}

[[gnu::always_inline]] inline void encryptRound(const uint32_t *rk, uint32_t i0, uint32_t i1, uint32_t i2,
                                                uint32_t i3, uint32_t &o0, uint32_t &o1, uint32_t &o2,
                                                uint32_t &o3)
{
    // ShiftRows shows in the choice of inputs: output column 0 takes its top byte from column 0
    // and the next ones from columns 1, 2 and 3. Each look-up substitutes a byte and spreads it
    // over the column, so four look-ups and the round key finish a column.
    o0 = Te0.entry[i0 >> 24] ^ Te1.entry[(i1 >> 16) & 0xFF] ^ Te2.entry[(i2 >> 8) & 0xFF] ^
         Te3.entry[i3 & 0xFF] ^ rk[0];
    o1 = Te0.entry[i1 >> 24] ^ Te1.entry[(i2 >> 16) & 0xFF] ^ Te2.entry[(i3 >> 8) & 0xFF] ^
         Te3.entry[i0 & 0xFF] ^ rk[1];
    o2 = Te0.entry[i2 >> 24] ^ Te1.entry[(i3 >> 16) & 0xFF] ^ Te2.entry[(i0 >> 8) & 0xFF] ^
         Te3.entry[i1 & 0xFF] ^ rk[2];
    o3 = Te0.entry[i3 >> 24] ^ Te1.entry[(i0 >> 16) & 0xFF] ^ Te2.entry[(i1 >> 8) & 0xFF] ^
         Te3.entry[i2 & 0xFF] ^ rk[3];
}

[[gnu::always_inline]] inline void decryptRound(const uint32_t *rk, uint32_t i0, uint32_t i1, uint32_t i2,
                                                uint32_t i3, uint32_t &o0, uint32_t &o1, uint32_t &o2,
                                                uint32_t &o3)
{
    // The inverse shift moves rows the other way, so the bytes come from columns 0, 3, 2 and 1.
    // The round keys must be those of aesKeyScheduleDecrypt, as the key is added after the inverse
    // column mix.
    o0 = Td0.entry[i0 >> 24] ^ Td1.entry[(i3 >> 16) & 0xFF] ^ Td2.entry[(i2 >> 8) & 0xFF] ^
         Td3.entry[i1 & 0xFF] ^ rk[0];
    o1 = Td0.entry[i1 >> 24] ^ Td1.entry[(i0 >> 16) & 0xFF] ^ Td2.entry[(i3 >> 8) & 0xFF] ^
         Td3.entry[i2 & 0xFF] ^ rk[1];
    o2 = Td0.entry[i2 >> 24] ^ Td1.entry[(i1 >> 16) & 0xFF] ^ Td2.entry[(i0 >> 8) & 0xFF] ^
         Td3.entry[i3 & 0xFF] ^ rk[2];
    o3 = Td0.entry[i3 >> 24] ^ Td1.entry[(i2 >> 16) & 0xFF] ^ Td2.entry[(i1 >> 8) & 0xFF] ^
         Td3.entry[i0 & 0xFF] ^ rk[3];
}

// The rounds are written out rather than looped: the chain of CBC encryption leaves nothing else
// to overlap, so the loop overhead would show at every optimisation level.
template <bool decrypting>
[[gnu::always_inline]] inline void cipherWords(const uint32_t *rk, int rounds, uint32_t &s0, uint32_t &s1,
                                               uint32_t &s2, uint32_t &s3)
{
    // Fixed at compile time by the template argument, so that the rounds can still be inlined.
    constexpr auto round = decrypting ? decryptRound : encryptRound;
    uint32_t t0, t1, t2, t3;
    // The first round key is added before any substitution. After that the state passes back and
    // forth between s and t, each round reading one set and writing the other.
    s0 ^= rk[0];
    s1 ^= rk[1];
    s2 ^= rk[2];
    s3 ^= rk[3];
    round(rk + 4, s0, s1, s2, s3, t0, t1, t2, t3);
    round(rk + 8, t0, t1, t2, t3, s0, s1, s2, s3);
    round(rk + 12, s0, s1, s2, s3, t0, t1, t2, t3);
    round(rk + 16, t0, t1, t2, t3, s0, s1, s2, s3);
    round(rk + 20, s0, s1, s2, s3, t0, t1, t2, t3);
    round(rk + 24, t0, t1, t2, t3, s0, s1, s2, s3);
    round(rk + 28, s0, s1, s2, s3, t0, t1, t2, t3);
    round(rk + 32, t0, t1, t2, t3, s0, s1, s2, s3);
    round(rk + 36, s0, s1, s2, s3, t0, t1, t2, t3);
    // Nine rounds have left the state in t, and rk now points at words 40 to 43. Longer keys add
    // rounds in pairs, which brings the state back to t, so the last round can read t for every
    // key length after 9, 11 or 13 full rounds.
    rk += 40;
    if (rounds > 10) {
        round(rk, t0, t1, t2, t3, s0, s1, s2, s3);
        round(rk + 4, s0, s1, s2, s3, t0, t1, t2, t3);
        rk += 8;
    }
    if (rounds > 12) {
        round(rk, t0, t1, t2, t3, s0, s1, s2, s3);
        round(rk + 4, s0, s1, s2, s3, t0, t1, t2, t3);
        rk += 8;
    }
    // The last round has no column mix, so it takes plain S-box bytes instead of the combined
    // tables. By now rk points at the last round key, word 4 * rounds.
    if constexpr (!decrypting) {
        s0 = bytesToWord(sbox[t0 >> 24], sbox[(t1 >> 16) & 0xFF], sbox[(t2 >> 8) & 0xFF], sbox[t3 & 0xFF]) ^
             rk[0];
        s1 = bytesToWord(sbox[t1 >> 24], sbox[(t2 >> 16) & 0xFF], sbox[(t3 >> 8) & 0xFF], sbox[t0 & 0xFF]) ^
             rk[1];
        s2 = bytesToWord(sbox[t2 >> 24], sbox[(t3 >> 16) & 0xFF], sbox[(t0 >> 8) & 0xFF], sbox[t1 & 0xFF]) ^
             rk[2];
        s3 = bytesToWord(sbox[t3 >> 24], sbox[(t0 >> 16) & 0xFF], sbox[(t1 >> 8) & 0xFF], sbox[t2 & 0xFF]) ^
             rk[3];
    } else {
        s0 = bytesToWord(inverseSbox[t0 >> 24], inverseSbox[(t3 >> 16) & 0xFF], inverseSbox[(t2 >> 8) & 0xFF],
                         inverseSbox[t1 & 0xFF]) ^
             rk[0];
        s1 = bytesToWord(inverseSbox[t1 >> 24], inverseSbox[(t0 >> 16) & 0xFF], inverseSbox[(t3 >> 8) & 0xFF],
                         inverseSbox[t2 & 0xFF]) ^
             rk[1];
        s2 = bytesToWord(inverseSbox[t2 >> 24], inverseSbox[(t1 >> 16) & 0xFF], inverseSbox[(t0 >> 8) & 0xFF],
                         inverseSbox[t3 & 0xFF]) ^
             rk[2];
        s3 = bytesToWord(inverseSbox[t3 >> 24], inverseSbox[(t2 >> 16) & 0xFF], inverseSbox[(t1 >> 8) & 0xFF],
                         inverseSbox[t0 & 0xFF]) ^
             rk[3];
    }
}

[[gnu::always_inline]] inline void encryptWords(const uint32_t *rk, int rounds, uint32_t &s0, uint32_t &s1,
                                                uint32_t &s2, uint32_t &s3)
{
    cipherWords<false>(rk, rounds, s0, s1, s2, s3);
}

[[gnu::always_inline]] inline void decryptWords(const uint32_t *rk, int rounds, uint32_t &s0, uint32_t &s1,
                                                uint32_t &s2, uint32_t &s3)
{
    cipherWords<true>(rk, rounds, s0, s1, s2, s3);
}

// Converts `count` pairs of hexadecimal digits; stops at the first character that is not one, so a
// short string is never read past its terminator.
bool hexToBytes(const char *hex, uint8_t *out, int count)
{
    // On a bad digit `out` may already hold the bytes before it, so a caller must not use it after
    // false.
    for (int i = 0; i < count; ++i) {
        const int high = platform::cf::hexDigitValue(hex[2 * i]);
        if (high < 0)
            return false;
        const int low = platform::cf::hexDigitValue(hex[2 * i + 1]);
        if (low < 0)
            return false;
        out[i] = uint8_t((high << 4) | low);
    }
    return true;
}

void encryptBlock(const uint32_t *rk, int rounds, const uint8_t *in, uint8_t *out)
{
    // The whole block is in the four words before anything is stored, which is what lets `in` and
    // `out` be the same buffer.
    uint32_t s0 = loadBigEndian32(in), s1 = loadBigEndian32(in + 4), s2 = loadBigEndian32(in + 8),
             s3 = loadBigEndian32(in + 12);
    encryptWords(rk, rounds, s0, s1, s2, s3);
    storeBigEndian32(out, s0);
    storeBigEndian32(out + 4, s1);
    storeBigEndian32(out + 8, s2);
    storeBigEndian32(out + 12, s3);
}

void decryptBlock(const uint32_t *rk, int rounds, const uint8_t *in, uint8_t *out)
{
    // `rk` has to be a decryption schedule here; the encryption schedule has its keys in the
    // opposite order and without the inverse column mix.
    uint32_t s0 = loadBigEndian32(in), s1 = loadBigEndian32(in + 4), s2 = loadBigEndian32(in + 8),
             s3 = loadBigEndian32(in + 12);
    decryptWords(rk, rounds, s0, s1, s2, s3);
    storeBigEndian32(out, s0);
    storeBigEndian32(out + 4, s1);
    storeBigEndian32(out + 8, s2);
    storeBigEndian32(out + 12, s3);
}

// CFB1 over one 16-byte block, bit by bit from the most significant bit of byte 0; the register
// takes in the cipher bit (the output when encrypting, the input when decrypting).
void cfb1Block(const uint32_t *ek, int rounds, uint8_t *iv, const uint8_t *in, uint8_t *out, bool decrypting)
{
    uint8_t data[16];
    std::memcpy(data, in, sizeof data);
    uint8_t keystream[16];
    for (int bit = 0; bit < 128; ++bit) {
        // Each bit costs a full block encryption, 128 for one block. The cipher runs forwards for
        // decryption too, since it only makes keystream, hence the encryption schedule.
        encryptBlock(ek, rounds, iv, keystream);
        const int byteIndex = bit / 8;
        // Bit 10, for example, lies in byte 1 at shift 5.
        const int shift = 7 - bit % 8;
        const uint8_t inputBit = (data[byteIndex] >> shift) & 1;
        // Only the top bit of the encrypted register is used; XOR with it both encrypts and
        // decrypts.
        const uint8_t outputBit = inputBit ^ (keystream[0] >> 7);
        data[byteIndex] = uint8_t((data[byteIndex] & ~(1 << shift)) | (outputBit << shift));
        const uint8_t cipherBit = decrypting ? inputBit : outputBit;
        // Shifts the register left by one bit as a single 128-bit number. Going upwards matters:
        // each byte takes the top bit of its right neighbour before that neighbour is shifted.
        for (int i = 0; i < 15; ++i)
            iv[i] = uint8_t((iv[i] << 1) | (iv[i + 1] >> 7));
        iv[15] = uint8_t((iv[15] << 1) | cipherBit);
    }
    std::memcpy(out, data, sizeof data);
    explicit_bzero(data, sizeof data);
    explicit_bzero(keystream, sizeof keystream);
}

} // namespace

int aesKeyScheduleEncrypt(uint32_t *roundKeys, const uint8_t *key, int keyBits)
{
    const int rounds = roundsForKeyBits(keyBits);
    if (rounds == 0)
        return 0;
    const int keyWords = keyBits / 32;
    // One round key of four words per round and one for the start: 44 words for 128 bits, 52 for
    // 192 and 60 for 256, the last filling the arrays in AesKeyRecord completely.
    const int totalWords = 4 * (rounds + 1);
    for (int i = 0; i < keyWords; ++i)
        roundKeys[i] = loadBigEndian32(key + 4 * i);
    uint8_t rcon = 0x01;
    for (int i = keyWords; i < totalWords; ++i) {
        uint32_t temp = roundKeys[i - 1];
        if (i % keyWords == 0) {
            // The first word of each key-sized group is rotated left by a byte, substituted and
            // XORed with the round constant in its top byte.
            temp = subWord((temp << 8) | (temp >> 24)) ^ (uint32_t(rcon) << 24);
            // Doubled in the field, not by a plain shift: a 128-bit key uses ten constants, and
            // after 0x80 come 0x1B and 0x36.
            rcon = gfMultiply(rcon, 2);
        } else if (keyWords > 6 && i % keyWords == 4) {
            // 256-bit keys alone get this extra substitution, halfway through each group of eight
            // words, as at words 12 and 20.
            temp = subWord(temp);
        }
        roundKeys[i] = roundKeys[i - keyWords] ^ temp;
    }
    return rounds;
}

int aesKeyScheduleDecrypt(uint32_t *roundKeys, const uint8_t *key, int keyBits)
{
    const int rounds = aesKeyScheduleEncrypt(roundKeys, key, keyBits);
    if (rounds == 0)
        return 0;
    // Reverses the order of the round keys but keeps the four words within each. With 10 rounds,
    // words 0 to 3 change places with 40 to 43, and the middle key at 20 stays where it is.
    for (int i = 0, j = 4 * rounds; i < j; i += 4, j -= 4) {
        for (int k = 0; k < 4; ++k) {
            const uint32_t swap = roundKeys[i + k];
            roundKeys[i + k] = roundKeys[j + k];
            roundKeys[j + k] = swap;
        }
    }
    // InvMixColumns on every round key but the first and the last: Td undoes the S-box that
    // sbox[] puts in, leaving only the column mix.
    for (int i = 4; i < 4 * rounds; ++i) {
        // decryptRound mixes the state before adding the key, so the key needs the same mix for
        // the two to cancel out. The outer two keys are added where no mix takes place and stay as
        // they are.
        const uint32_t w = roundKeys[i];
        roundKeys[i] = Td0.entry[sbox[w >> 24]] ^ Td1.entry[sbox[(w >> 16) & 0xFF]] ^
                       Td2.entry[sbox[(w >> 8) & 0xFF]] ^ Td3.entry[sbox[w & 0xFF]];
    }
    return rounds;
}

void aesEncryptRounds(const uint32_t *roundKeys, int rounds, const uint8_t *in, uint8_t *out)
{
    // A false answer comes before anything is written, so the table code starts from untouched
    // input.
    if (!aesHardwareEncryptEcb(roundKeys, rounds, in, out, 1))
        encryptBlock(roundKeys, rounds, in, out);
}

void aesDecryptRounds(const uint32_t *roundKeys, int rounds, const uint8_t *in, uint8_t *out)
{
    if (!aesHardwareDecryptEcb(roundKeys, rounds, in, out, 1))
        decryptBlock(roundKeys, rounds, in, out);
}

int aesKeyFromHex(AesKeyRecord *key, uint8_t direction, int keyBits, const char *keyMaterial)
{
    if (key == nullptr)
        return aesResultNoKeyRecord;
    if (direction > aesDirectionDecrypt)
        return aesResultBadDirection;
    // From here on a refusal leaves the record partly changed, so the key may be used only after
    // aesResultSuccess.
    key->direction = direction;
    if (roundsForKeyBits(keyBits) == 0)
        return aesResultBadKeyMaterial;
    key->keyLen = keyBits;

    const int digits = keyBits / 4;
    if (keyMaterial != nullptr) {
        // Digits beyond the key length are ignored. A string that is too short ends early in the
        // record as well, and hexToBytes then refuses it at the terminator.
        int copied = 0;
        while (copied < digits && keyMaterial[copied] != '\0') {
            key->keyMaterial[copied] = keyMaterial[copied];
            ++copied;
        }
        key->keyMaterial[copied] = '\0';
    }

    uint8_t keyBytes[32];
    if (!hexToBytes(key->keyMaterial, keyBytes, keyBits / 8)) {
        explicit_bzero(keyBytes, sizeof keyBytes);
        return aesResultBadKeyMaterial;
    }
    // `rk` follows the direction, and the block functions rely on `direction` to tell which
    // schedule it holds.
    if (direction == aesDirectionEncrypt)
        key->Nr = aesKeyScheduleEncrypt(key->rk, keyBytes, keyBits);
    else
        key->Nr = aesKeyScheduleDecrypt(key->rk, keyBytes, keyBits);
    // Built for decrypting keys too, because CFB1 runs the cipher forwards both ways. The length
    // has already been accepted, so the answer would only repeat Nr.
    aesKeyScheduleEncrypt(key->ek, keyBytes, keyBits);
    explicit_bzero(keyBytes, sizeof keyBytes);
    return aesResultSuccess;
}

int aesModeInit(AesCipherRecord *cipher, uint8_t mode, const char *iv)
{
    if (cipher == nullptr)
        return aesResultBadState;
    if (mode < aesModeECB || mode > aesModeCFB1)
        return aesResultBadMode;
    cipher->mode = mode;
    if (iv == nullptr) {
        std::memset(cipher->IV, 0, sizeof cipher->IV);
        return aesResultSuccess;
    }
    // Parsed into a local first, so that a bad digit leaves the old vector whole; the mode has
    // been set by then.
    uint8_t vector[16];
    if (!hexToBytes(iv, vector, 16))
        return aesResultBadIV;
    std::memcpy(cipher->IV, vector, sizeof vector);
    return aesResultSuccess;
}

int aesEncryptBlocks(AesCipherRecord *cipher, const AesKeyRecord *key, const uint8_t *input, int inputBits,
                     uint8_t *output)
{
    // A decrypting key is refused in every mode, CFB1 included, although aesDecryptBlocks takes
    // either direction there.
    if (cipher == nullptr || key == nullptr || key->direction == aesDirectionDecrypt)
        return aesResultBadState;
    if (input == nullptr || output == nullptr || inputBits <= 0)
        return aesResultNothingToDo;
    if (cipher->mode < aesModeECB || cipher->mode > aesModeCFB1)
        return aesResultBadState;
    // Rounds down: 300 bits make 2 blocks and the answer is 256. A length from 1 to 127 makes no
    // block and answers 0, the same value as aesResultNothingToDo.
    const int blocks = inputBits / 128;
    const uint32_t *rk = key->rk;
    const int rounds = key->Nr;

    switch (cipher->mode) {
    case aesModeECB:
        if (aesHardwareEncryptEcb(rk, rounds, input, output, size_t(blocks)))
            break;
        for (int i = 0; i < blocks; ++i)
            encryptBlock(rk, rounds, input + 16 * i, output + 16 * i);
        break;
    case aesModeCBC: {
        if (aesHardwareEncryptCbc(rk, rounds, cipher->IV, input, output, size_t(blocks)))
            break;
        // These words serve as both chain and state: XORed with the plaintext and encrypted, they
        // hold the cipher block that the next round of the loop chains on.
        uint32_t c0 = loadBigEndian32(cipher->IV), c1 = loadBigEndian32(cipher->IV + 4),
                 c2 = loadBigEndian32(cipher->IV + 8), c3 = loadBigEndian32(cipher->IV + 12);
        for (int i = 0; i < blocks; ++i, input += 16, output += 16) {
            c0 ^= loadBigEndian32(input);
            c1 ^= loadBigEndian32(input + 4);
            c2 ^= loadBigEndian32(input + 8);
            c3 ^= loadBigEndian32(input + 12);
            encryptWords(rk, rounds, c0, c1, c2, c3);
            storeBigEndian32(output, c0);
            storeBigEndian32(output + 4, c1);
            storeBigEndian32(output + 8, c2);
            storeBigEndian32(output + 12, c3);
        }
        // The last cipher block becomes the vector, so that the next call continues the same
        // chain.
        storeBigEndian32(cipher->IV, c0);
        storeBigEndian32(cipher->IV + 4, c1);
        storeBigEndian32(cipher->IV + 8, c2);
        storeBigEndian32(cipher->IV + 12, c3);
        break;
    }
    // Only CFB1 gets here, as the mode was checked above. It takes `ek`, not `rk`.
    default:
        if (aesHardwareCfb1(key->ek, rounds, cipher->IV, input, output, size_t(blocks), false))
            break;
        for (int i = 0; i < blocks; ++i)
            cfb1Block(key->ek, rounds, cipher->IV, input + 16 * i, output + 16 * i, false);
        break;
    }
    return 128 * blocks;
}

int aesDecryptBlocks(AesCipherRecord *cipher, const AesKeyRecord *key, const uint8_t *input, int inputBits,
                     uint8_t *output)
{
    if (cipher == nullptr || key == nullptr)
        return aesResultBadState;
    // ECB and CBC need the decryption schedule in `rk`, which an encrypting key does not have;
    // CFB1 works from `ek`, which is present in both.
    if (cipher->mode != aesModeCFB1 && key->direction == aesDirectionEncrypt)
        return aesResultBadState;
    if (input == nullptr || output == nullptr || inputBits <= 0)
        return aesResultNothingToDo;
    if (cipher->mode < aesModeECB || cipher->mode > aesModeCFB1)
        return aesResultBadState;
    const int blocks = inputBits / 128;
    const uint32_t *rk = key->rk;
    const int rounds = key->Nr;

    switch (cipher->mode) {
    case aesModeECB:
        if (aesHardwareDecryptEcb(rk, rounds, input, output, size_t(blocks)))
            break;
        for (int i = 0; i < blocks; ++i)
            decryptBlock(rk, rounds, input + 16 * i, output + 16 * i);
        break;
    case aesModeCBC: {
        if (aesHardwareDecryptCbc(rk, rounds, cipher->IV, input, output, size_t(blocks)))
            break;
        // v holds the cipher block before the current one, starting with the vector left by the
        // last call.
        uint32_t v0 = loadBigEndian32(cipher->IV), v1 = loadBigEndian32(cipher->IV + 4),
                 v2 = loadBigEndian32(cipher->IV + 8), v3 = loadBigEndian32(cipher->IV + 12);
        for (int i = 0; i < blocks; ++i, input += 16, output += 16) {
            // Read the cipher block before writing, so that in-place decryption works.
            const uint32_t c0 = loadBigEndian32(input), c1 = loadBigEndian32(input + 4),
                           c2 = loadBigEndian32(input + 8), c3 = loadBigEndian32(input + 12);
            uint32_t s0 = c0, s1 = c1, s2 = c2, s3 = c3;
            decryptWords(rk, rounds, s0, s1, s2, s3);
            storeBigEndian32(output, s0 ^ v0);
            storeBigEndian32(output + 4, s1 ^ v1);
            storeBigEndian32(output + 8, s2 ^ v2);
            storeBigEndian32(output + 12, s3 ^ v3);
            // The chain takes the cipher block as it was read, not the plaintext just written.
            v0 = c0;
            v1 = c1;
            v2 = c2;
            v3 = c3;
        }
        storeBigEndian32(cipher->IV, v0);
        storeBigEndian32(cipher->IV + 4, v1);
        storeBigEndian32(cipher->IV + 8, v2);
        storeBigEndian32(cipher->IV + 12, v3);
        break;
    }
    default:
        // The last argument makes the register take in the input bit, which is the cipher bit when
        // decrypting; that keeps it in step with the encrypting side.
        if (aesHardwareCfb1(key->ek, rounds, cipher->IV, input, output, size_t(blocks), true))
            break;
        for (int i = 0; i < blocks; ++i)
            cfb1Block(key->ek, rounds, cipher->IV, input + 16 * i, output + 16 * i, true);
        break;
    }
    return 128 * blocks;
}
