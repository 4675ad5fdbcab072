// Helpers shared by the cipher tests: hexadecimal bytes, OpenSSL as an independent oracle, and a
// replaceable random source.
#pragma once

#include "store/DevRandom.h"

#include <openssl/evp.h>
#include <openssl/provider.h>

#include <QString>

#include <cstdint>
#include <string>
#include <vector>

namespace ciphertest
{

using Bytes = std::vector<uint8_t>;

inline Bytes fromHex(const std::string &hex)
{
    Bytes out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(uint8_t(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return out;
}

inline std::string toHex(const uint8_t *bytes, size_t size)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < size; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 0x0F];
    }
    return out;
}

inline std::string toHex(const Bytes &bytes)
{
    return toHex(bytes.data(), bytes.size());
}

// The AES examples of FIPS-197 Appendix C: plaintext 00112233445566778899AABBCCDDEEFF, key
// 000102... of each length.
struct FipsExample {
    int bits;
    const char *key;
    const char *cipher;
};

inline constexpr char fipsPlain[] = "00112233445566778899AABBCCDDEEFF";
inline constexpr FipsExample fipsExamples[] = {
    {128, "000102030405060708090A0B0C0D0E0F", "69C4E0D86A7B0430D8CDB78070B4C55A"},
    {192, "000102030405060708090A0B0C0D0E0F1011121314151617", "DDA97CA4864CDFE06EAF70A0EC0D7191"},
    {256, "000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F",
     "8EA2B7CA516745BFEAFC49904B496089"},
};

// Deterministic, varied plaintext.
inline Bytes patternBytes(size_t size, uint32_t seed = 1)
{
    Bytes out(size);
    uint32_t x = seed * 2654435761u + 12345u;
    for (auto &b : out) {
        x = x * 1103515245u + 12345u;
        b = uint8_t(x >> 23);
    }
    return out;
}

// The key bytes a password stands for, built here by hand from the definition: its UTF-8 bytes and
// one zero byte, repeated.
inline Bytes passwordKey(const QString &password, size_t size)
{
    QByteArray sequence = password.toUtf8();
    sequence.append('\0');
    Bytes out(size);
    for (size_t i = 0; i < size; ++i)
        out[i] = uint8_t(sequence[qsizetype(i % size_t(sequence.size()))]);
    return out;
}

// Blowfish lives in OpenSSL 3's legacy provider; null when it cannot be loaded.
inline EVP_CIPHER *fetchLegacyCipher(const char *name)
{
    static OSSL_PROVIDER *legacy = OSSL_PROVIDER_load(nullptr, "legacy");
    static OSSL_PROVIDER *standard = OSSL_PROVIDER_load(nullptr, "default");
    if (legacy == nullptr || standard == nullptr)
        return nullptr;
    return EVP_CIPHER_fetch(nullptr, name, nullptr);
}

// One whole EVP operation without padding; the key length is set explicitly for variable-key
// ciphers. Answers an empty vector when OpenSSL refuses.
inline Bytes opensslCrypt(const EVP_CIPHER *cipher, const Bytes &key, const Bytes &iv, const Bytes &input,
                          bool encrypt)
{
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    Bytes out(input.size() + 64);
    int written = 0, finalWritten = 0;
    const bool ok = EVP_CipherInit_ex(ctx, cipher, nullptr, nullptr, nullptr, encrypt ? 1 : 0) == 1 &&
                    EVP_CIPHER_CTX_set_key_length(ctx, int(key.size())) == 1 &&
                    EVP_CipherInit_ex(ctx, nullptr, nullptr, key.data(), iv.empty() ? nullptr : iv.data(),
                                      encrypt ? 1 : 0) == 1 &&
                    EVP_CIPHER_CTX_set_padding(ctx, 0) == 1 &&
                    EVP_CipherUpdate(ctx, out.data(), &written, input.data(), int(input.size())) == 1 &&
                    EVP_CipherFinal_ex(ctx, out.data() + written, &finalWritten) == 1;
    EVP_CIPHER_CTX_free(ctx);
    if (!ok)
        return {};
    out.resize(size_t(written + finalWritten));
    return out;
}

// Replaces DevRandom's source for the life of the object.
class ScopedRandomSource
{
  public:
    explicit ScopedRandomSource(DevRandom::ReadFunction function)
        : previous(DevRandom::setReadFunction(function))
    {
    }
    ~ScopedRandomSource() { DevRandom::setReadFunction(previous); }
    ScopedRandomSource(const ScopedRandomSource &) = delete;
    ScopedRandomSource &operator=(const ScopedRandomSource &) = delete;

  private:
    DevRandom::ReadFunction previous;
};

} // namespace ciphertest
