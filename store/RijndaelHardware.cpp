// Built with the AES and SSSE3 instruction sets switched on for this file alone; nothing here runs
// before aesHardwareActive() has checked the processor. The file includes no C++ library header with
// inline functions, so that none compiled with those instruction sets can be picked by the linker
// for the rest of the program.
#include "store/RijndaelHardware.h"

#include <string.h> // explicit_bzero

#if defined(__x86_64__) || defined(__i386__)

#include <cpuid.h>
#include <immintrin.h>

namespace
{

// Read and written with atomic built-ins: a test may switch it while a worker thread ciphers.
int allowed = 1;

// CPUID leaf 1: ECX bit 25 AES, bit 9 SSSE3.
bool processorHasAes()
{
    static const bool has = [] {
        unsigned a, b, c, d;
        return __get_cpuid(1, &a, &b, &c, &d) != 0 && (c & (1u << 25)) != 0 && (c & (1u << 9)) != 0;
    }();
    return has;
}

// VAES with 256-bit registers: two blocks per instruction. Besides the processor (leaf 7: EBX bit 5
// AVX2, ECX bit 9 VAES), the system must save the wide registers (leaf 1: ECX bit 27 OSXSAVE, bit 28
// AVX; XCR0 bits 1 and 2).
bool processorHasWideAes()
{
    static const bool has = [] {
        unsigned a, b, c, d;
        if (!processorHasAes() || __get_cpuid(1, &a, &b, &c, &d) == 0 || (c & (1u << 27)) == 0 ||
            (c & (1u << 28)) == 0)
            return false;
        unsigned low, high;
        __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
        if ((low & 6u) != 6u || __get_cpuid_count(7, 0, &a, &b, &c, &d) == 0)
            return false;
        return (b & (1u << 5)) != 0 && (c & (1u << 9)) != 0;
    }();
    return has;
}

// The table code's round keys are big-endian words; the instructions want the bytes in order.
template <int Rounds> struct Keys {
    __m128i k[Rounds + 1];

    explicit Keys(const uint32_t *rk)
    {
        const __m128i swapWords = _mm_set_epi8(12, 13, 14, 15, 8, 9, 10, 11, 4, 5, 6, 7, 0, 1, 2, 3);
        for (int i = 0; i <= Rounds; ++i)
            k[i] =
                _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(rk + 4 * i)), swapWords);
    }
    ~Keys() { explicit_bzero(k, sizeof k); }
    Keys(const Keys &) = delete;
    Keys &operator=(const Keys &) = delete;
};

inline __m128i load(const uint8_t *p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
}

inline void store(uint8_t *p, __m128i v)
{
    _mm_storeu_si128(reinterpret_cast<__m128i *>(p), v);
}

template <int Rounds, bool Decrypting>
[[gnu::always_inline]] inline __m128i cryptOne(const Keys<Rounds> &keys, __m128i s)
{
    s = _mm_xor_si128(s, keys.k[0]);
#pragma GCC unroll 16
    for (int r = 1; r < Rounds; ++r)
        s = Decrypting ? _mm_aesdec_si128(s, keys.k[r]) : _mm_aesenc_si128(s, keys.k[r]);
    return Decrypting ? _mm_aesdeclast_si128(s, keys.k[Rounds]) : _mm_aesenclast_si128(s, keys.k[Rounds]);
}

// Eight independent blocks at once: one instruction has a latency of several cycles but a new one
// can start every cycle, so a single block would leave the unit mostly idle.
constexpr int lanes = 8;

template <int Rounds, bool Decrypting>
[[gnu::always_inline]] inline void cryptEight(const Keys<Rounds> &keys, __m128i (&s)[lanes])
{
    for (auto &block : s)
        block = _mm_xor_si128(block, keys.k[0]);
#pragma GCC unroll 16
    for (int r = 1; r < Rounds; ++r) {
        const __m128i key = keys.k[r];
        for (auto &block : s)
            block = Decrypting ? _mm_aesdec_si128(block, key) : _mm_aesenc_si128(block, key);
    }
    for (auto &block : s)
        block = Decrypting ? _mm_aesdeclast_si128(block, keys.k[Rounds])
                           : _mm_aesenclast_si128(block, keys.k[Rounds]);
}

// Sixteen blocks in eight 256-bit registers. Answers the blocks done, a multiple of 16, and
// advances the pointers; `chain`, when given, makes it CBC decryption.
template <int Rounds, bool Decrypting>
[[gnu::target("avx2,vaes")]] size_t cryptWide(const Keys<Rounds> &narrow, const uint8_t *&in, uint8_t *&out,
                                              size_t blocks, __m128i *chain)
{
    if (blocks < 16)
        return 0;
    __m256i k[Rounds + 1];
    for (int i = 0; i <= Rounds; ++i)
        k[i] = _mm256_broadcastsi128_si256(narrow.k[i]);
    size_t done = 0;
    while (blocks - done >= 16) {
        __m256i s[8];
        for (int i = 0; i < 8; ++i)
            s[i] = _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(in + 32 * i)), k[0]);
        // The chain values are read before anything is written: `out` may be `in`.
        __m256i x[8];
        if (chain != nullptr) {
            x[0] = _mm256_inserti128_si256(_mm256_castsi128_si256(*chain), load(in), 1);
            for (int i = 1; i < 8; ++i)
                x[i] = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(in + 32 * i - 16));
            *chain = load(in + 240);
        }
#pragma GCC unroll 16
        for (int r = 1; r < Rounds; ++r) {
            const __m256i key = k[r];
            for (auto &block : s)
                block = Decrypting ? _mm256_aesdec_epi128(block, key) : _mm256_aesenc_epi128(block, key);
        }
        for (int i = 0; i < 8; ++i) {
            __m256i v = Decrypting ? _mm256_aesdeclast_epi128(s[i], k[Rounds])
                                   : _mm256_aesenclast_epi128(s[i], k[Rounds]);
            if (chain != nullptr)
                v = _mm256_xor_si256(v, x[i]);
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + 32 * i), v);
        }
        in += 256;
        out += 256;
        done += 16;
    }
    explicit_bzero(k, sizeof k);
    _mm256_zeroupper();
    return done;
}

template <int Rounds, bool Decrypting>
void ecb(const uint32_t *rk, const uint8_t *in, uint8_t *out, size_t blocks)
{
    const Keys<Rounds> keys(rk);
    if (processorHasWideAes())
        blocks -= cryptWide<Rounds, Decrypting>(keys, in, out, blocks, nullptr);
    for (; blocks >= lanes; blocks -= lanes, in += 16 * lanes, out += 16 * lanes) {
        __m128i s[lanes];
        for (int i = 0; i < lanes; ++i)
            s[i] = load(in + 16 * i);
        cryptEight<Rounds, Decrypting>(keys, s);
        for (int i = 0; i < lanes; ++i)
            store(out + 16 * i, s[i]);
    }
    for (; blocks > 0; --blocks, in += 16, out += 16)
        store(out, cryptOne<Rounds, Decrypting>(keys, load(in)));
}

// Each block waits for the one before: nothing to overlap, so one block at a time, and the first
// round key goes into the plaintext off that chain of waits.
template <int Rounds>
void encryptCbc(const uint32_t *rk, uint8_t *iv, const uint8_t *in, uint8_t *out, size_t blocks)
{
    const Keys<Rounds> keys(rk);
    __m128i chain = load(iv);
    for (; blocks > 0; --blocks, in += 16, out += 16) {
        __m128i whitened = _mm_xor_si128(load(in), keys.k[0]);
        // Keeps the compiler from folding the two XORs back into the chain's path.
        __asm__("" : "+x"(whitened));
        chain = _mm_xor_si128(chain, whitened);
#pragma GCC unroll 16
        for (int r = 1; r < Rounds; ++r)
            chain = _mm_aesenc_si128(chain, keys.k[r]);
        chain = _mm_aesenclast_si128(chain, keys.k[Rounds]);
        store(out, chain);
    }
    store(iv, chain);
}

template <int Rounds>
void decryptCbc(const uint32_t *rk, uint8_t *iv, const uint8_t *in, uint8_t *out, size_t blocks)
{
    const Keys<Rounds> keys(rk);
    __m128i chain = load(iv);
    if (processorHasWideAes())
        blocks -= cryptWide<Rounds, true>(keys, in, out, blocks, &chain);
    for (; blocks >= lanes; blocks -= lanes, in += 16 * lanes, out += 16 * lanes) {
        __m128i c[lanes], s[lanes];
        for (int i = 0; i < lanes; ++i)
            s[i] = c[i] = load(in + 16 * i);
        cryptEight<Rounds, true>(keys, s);
        store(out, _mm_xor_si128(s[0], chain));
        for (int i = 1; i < lanes; ++i)
            store(out + 16 * i, _mm_xor_si128(s[i], c[i - 1]));
        chain = c[lanes - 1];
    }
    for (; blocks > 0; --blocks, in += 16, out += 16) {
        const __m128i c = load(in);
        store(out, _mm_xor_si128(cryptOne<Rounds, true>(keys, c), chain));
        chain = c;
    }
    store(iv, chain);
}

inline uint64_t loadBigEndian64(const uint8_t *p)
{
    uint64_t v;
    __builtin_memcpy(&v, p, sizeof v);
    return __builtin_bswap64(v);
}

inline void storeBigEndian64(uint8_t *p, uint64_t v)
{
    v = __builtin_bswap64(v);
    __builtin_memcpy(p, &v, sizeof v);
}

// The register as a 128-bit big-endian number in two halves, so that the shift by one bit is cheap.
template <int Rounds>
void cfb1(const uint32_t *ek, uint8_t *iv, const uint8_t *in, uint8_t *out, size_t blocks, bool decrypting)
{
    const Keys<Rounds> keys(ek);
    uint64_t high = loadBigEndian64(iv), low = loadBigEndian64(iv + 8);
    for (size_t byte = 0; byte < 16 * blocks; ++byte) {
        const unsigned input = in[byte];
        unsigned output = 0;
        for (int shift = 7; shift >= 0; --shift) {
            const __m128i reg =
                _mm_set_epi64x(int64_t(__builtin_bswap64(low)), int64_t(__builtin_bswap64(high)));
            const unsigned keyBit =
                (unsigned(_mm_cvtsi128_si32(cryptOne<Rounds, false>(keys, reg))) >> 7) & 1;
            const unsigned inputBit = (input >> shift) & 1;
            const unsigned outputBit = inputBit ^ keyBit;
            output |= outputBit << shift;
            high = (high << 1) | (low >> 63);
            low = (low << 1) | (decrypting ? inputBit : outputBit);
        }
        out[byte] = uint8_t(output);
    }
    storeBigEndian64(iv, high);
    storeBigEndian64(iv + 8, low);
}

// Calls `run.template operator()<Rounds>()` for 10, 12 or 14 rounds; false for any other count,
// which the caller then leaves to the table code.
template <typename Run> bool withRounds(int rounds, Run run)
{
    if (!aesHardwareActive())
        return false;
    switch (rounds) {
    case 10:
        run.template operator()<10>();
        return true;
    case 12:
        run.template operator()<12>();
        return true;
    case 14:
        run.template operator()<14>();
        return true;
    default:
        return false;
    }
}

} // namespace

bool aesHardwareAvailable()
{
    return processorHasAes();
}

bool aesHardwareActive()
{
    return __atomic_load_n(&allowed, __ATOMIC_RELAXED) != 0 && processorHasAes();
}

bool aesHardwareAllow(bool allow)
{
    return __atomic_exchange_n(&allowed, allow ? 1 : 0, __ATOMIC_RELAXED) != 0;
}

bool aesHardwareEncryptEcb(const uint32_t *rk, int rounds, const uint8_t *in, uint8_t *out, size_t blocks)
{
    return withRounds(rounds, [&]<int R>() { ecb<R, false>(rk, in, out, blocks); });
}

bool aesHardwareDecryptEcb(const uint32_t *rk, int rounds, const uint8_t *in, uint8_t *out, size_t blocks)
{
    return withRounds(rounds, [&]<int R>() { ecb<R, true>(rk, in, out, blocks); });
}

bool aesHardwareEncryptCbc(const uint32_t *rk, int rounds, uint8_t *iv, const uint8_t *in, uint8_t *out,
                           size_t blocks)
{
    return withRounds(rounds, [&]<int R>() { encryptCbc<R>(rk, iv, in, out, blocks); });
}

bool aesHardwareDecryptCbc(const uint32_t *rk, int rounds, uint8_t *iv, const uint8_t *in, uint8_t *out,
                           size_t blocks)
{
    return withRounds(rounds, [&]<int R>() { decryptCbc<R>(rk, iv, in, out, blocks); });
}

bool aesHardwareCfb1(const uint32_t *ek, int rounds, uint8_t *iv, const uint8_t *in, uint8_t *out,
                     size_t blocks, bool decrypting)
{
    return withRounds(rounds, [&]<int R>() { cfb1<R>(ek, iv, in, out, blocks, decrypting); });
}

#else // no AES instructions on this architecture: the table code does everything

bool aesHardwareAvailable()
{
    return false;
}

bool aesHardwareActive()
{
    return false;
}

bool aesHardwareAllow(bool)
{
    return false;
}

bool aesHardwareEncryptEcb(const uint32_t *, int, const uint8_t *, uint8_t *, size_t)
{
    return false;
}

bool aesHardwareDecryptEcb(const uint32_t *, int, const uint8_t *, uint8_t *, size_t)
{
    return false;
}

bool aesHardwareEncryptCbc(const uint32_t *, int, uint8_t *, const uint8_t *, uint8_t *, size_t)
{
    return false;
}

bool aesHardwareDecryptCbc(const uint32_t *, int, uint8_t *, const uint8_t *, uint8_t *, size_t)
{
    return false;
}

bool aesHardwareCfb1(const uint32_t *, int, uint8_t *, const uint8_t *, uint8_t *, size_t, bool)
{
    return false;
}

#endif
