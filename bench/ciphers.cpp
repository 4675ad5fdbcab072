// Blowfish-CBC and Rijndael-CBC whole-buffer encryption and decryption, side by side with OpenSSL's
// EVP in the same run; prints each of ours as a ratio of OpenSSL's throughput, one line per figure:
//   ratio AES-128-CBC/decrypt/16MiB ours/openssl throughput 0.97
// OpenSSL runs as it chooses for this processor (with its AES instructions where there are any);
// our AES runs once on the path it chooses and once forced onto its table code ("tables").
// OPENSSL_ia32cap in the environment masks OpenSSL's instruction sets as usual.
#include "store/BlowfishCipher.h"
#include "store/RijndaelCipher.h"
#include "store/RijndaelHardware.h"

#include "RatioReporter.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{

// Both sides start from this one password: our ciphers take it directly, OpenSSL gets the key that
// keyFor makes of it.
const QString password = QStringLiteral("benchmark password");
// Both sizes are multiples of 16, hence whole blocks for AES (16 bytes) and Blowfish (8 bytes);
// the OpenSSL side runs without padding and depends on that.
const std::vector<size_t> sizes = {16 * 1024, 16 * 1024 * 1024};

// One cipher as both libraries name it: attributes selects it on our side, opensslName on
// OpenSSL's. blowfish picks our class and also rules out a "tables" run.
struct Algorithm {
    const char *name;
    uint32_t attributes;
    const char *opensslName;
    int keyBytes;
    bool blowfish;
};

// keyBytes times 8 is the key size in bits: 56 gives the 448 in the first label, 16 gives 128 and
// 32 gives 256.
const Algorithm algorithms[] = {
    {"BF-CBC-448", 0x11C0, "BF-CBC", 56, true},
    {"AES-128-CBC", 0x1080, "AES-128-CBC", 16, false},
    {"AES-256-CBC", 0x1100, "AES-256-CBC", 32, false},
};

std::vector<uint8_t> keyFor(const Algorithm &a)
{
    std::vector<uint8_t> key(size_t(a.keyBytes));
    Cipher::makeMaterialFromPasswordToBinary(password, key.data(), uint16_t(key.size()));
    return key;
}

std::unique_ptr<Cipher> ourCipher(const Algorithm &a, bool encrypt)
{
    if (a.blowfish)
        return BlowfishCipher::initEncrypt(encrypt, a.attributes, password);
    return RijndaelCipher::initEncrypt(encrypt, a.attributes, password);
}

// Null when no loaded provider offers the cipher. The caller owns the returned reference and must
// free it.
EVP_CIPHER *opensslCipher(const Algorithm &a)
{
    return EVP_CIPHER_fetch(nullptr, a.opensslName, nullptr);
}

// Returns a context ready for EVP_CipherUpdate, which the caller frees, or null when the cipher
// cannot be fetched.
EVP_CIPHER_CTX *opensslContext(const Algorithm &a, bool encrypt)
{
    EVP_CIPHER *cipher = opensslCipher(a);
    if (cipher == nullptr)
        return nullptr;
    const std::vector<uint8_t> key = keyFor(a);
    // Sixteen bytes serve both block sizes; Blowfish reads just the first 8.
    const uint8_t iv[16] = {};
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    // The cipher is set first without a key, because the key length must be known before the key
    // is read. Blowfish defaults to 16 bytes in OpenSSL and would otherwise use only the start of
    // the 56-byte key.
    EVP_CipherInit_ex(ctx, cipher, nullptr, nullptr, nullptr, encrypt);
    EVP_CIPHER_CTX_set_key_length(ctx, a.keyBytes);
    EVP_CipherInit_ex(ctx, nullptr, nullptr, key.data(), iv, encrypt);
    // With padding on, a decrypting update holds back the last block until the final call, which
    // is not made here.
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    // The context keeps its own reference to the cipher, so this one can go.
    EVP_CIPHER_free(cipher);
    return ctx;
}

// A fixed pattern that repeats after 256 bytes, the same for both libraries: it starts 7, 138, 13,
// the last being 2 * 131 + 7 = 269 less 256.
std::vector<uint8_t> filled(size_t size)
{
    std::vector<uint8_t> data(size);
    for (size_t i = 0; i < size; ++i)
        data[i] = uint8_t(i * 131 + 7);
    return data;
}

void benchOurs(benchmark::State &state, const Algorithm &a, bool encrypt, size_t size, bool tables)
{
    // The switch outlives this function, so the former setting is kept and put back at the end;
    // otherwise a "tables" run would slow the benchmarks after it. It is set before the cipher is
    // made, so that creation and loop run under the same setting.
    const bool previous = aesHardwareAllow(!tables);
    auto cipher = ourCipher(a, encrypt);
    const std::vector<uint8_t> in = filled(size);
    std::vector<uint8_t> out(size);
    for (auto _ : state) {
        // Mind the argument order: the size comes second when encrypting but last when decrypting.
        const bool ok = encrypt ? cipher->encryptData(in.data(), int32_t(size), out.data())
                                : cipher->decryptData(in.data(), out.data(), int32_t(size));
        if (!ok)
            state.SkipWithError("cipher failed");
        benchmark::DoNotOptimize(out.data());
        // Makes the compiler treat the output as read, so it cannot drop the writes of an
        // iteration.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
    aesHardwareAllow(previous);
}

void benchOpenssl(benchmark::State &state, const Algorithm &a, bool encrypt, size_t size)
{
    EVP_CIPHER_CTX *ctx = opensslContext(a, encrypt);
    if (ctx == nullptr) {
        state.SkipWithError("OpenSSL does not offer this cipher here");
        return;
    }
    const std::vector<uint8_t> in = filled(size);
    // An EVP update may need up to a block more room than its input; 32 bytes cover that for both
    // block sizes.
    std::vector<uint8_t> out(size + 32);
    // The context is not reset between iterations, so CBC chaining runs on from the last block.
    // That changes the output but not the amount of work. Decryption gets the plain pattern too:
    // without padding, any whole blocks decrypt without an error.
    for (auto _ : state) {
        int written = 0;
        if (EVP_CipherUpdate(ctx, out.data(), &written, in.data(), int(size)) != 1)
            state.SkipWithError("OpenSSL failed");
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
    EVP_CIPHER_CTX_free(ctx);
}

// Both sides must compute the same thing, or the ratio means nothing.
bool sameOutputAsOpenssl(const Algorithm &a)
{
    // 4096 bytes are 256 AES or 512 Blowfish blocks, enough to show a difference in chaining as
    // well as in the key. Only encryption is compared, and false also stands for a failure on our
    // side or a cipher OpenSSL lacks.
    const std::vector<uint8_t> plain = filled(4096);
    std::vector<uint8_t> ours(plain.size()), theirs(plain.size() + 32);
    if (!ourCipher(a, true)->encryptData(plain.data(), int32_t(plain.size()), ours.data()))
        return false;
    EVP_CIPHER_CTX *ctx = opensslContext(a, true);
    if (ctx == nullptr)
        return false;
    int written = 0;
    EVP_CipherUpdate(ctx, theirs.data(), &written, plain.data(), int(plain.size()));
    EVP_CIPHER_CTX_free(ctx);
    return written == int(plain.size()) && std::memcmp(ours.data(), theirs.data(), plain.size()) == 0;
}

std::string sizeLabel(size_t size)
{
    return size >= 1024 * 1024 ? std::to_string(size / (1024 * 1024)) + "MiB"
                               : std::to_string(size / 1024) + "KiB";
}

} // namespace

int main(int argc, char **argv)
{
    // Blowfish lives in OpenSSL's legacy provider. Loading any provider explicitly stops the
    // automatic loading of the default one, so that must be loaded as well or AES would be gone.
    OSSL_PROVIDER_load(nullptr, "legacy");
    OSSL_PROVIDER_load(nullptr, "default");

    for (const Algorithm &a : algorithms) {
        if (!sameOutputAsOpenssl(a))
            std::fprintf(stderr, "warning: %s output differs from OpenSSL or OpenSSL lacks it\n", a.name);
    }

    // Holds names such as AES-128-CBC/decrypt/16MiB; the figures below append the side to find
    // both timings.
    std::vector<std::string> pairs;
    for (const Algorithm &a : algorithms) {
        for (bool encrypt : {true, false}) {
            for (size_t size : sizes) {
                const std::string base =
                    std::string(a.name) + (encrypt ? "/encrypt/" : "/decrypt/") + sizeLabel(size);
                benchmark::RegisterBenchmark((base + "/ours").c_str(), benchOurs, a, encrypt, size, false)
                    ->Unit(benchmark::kMicrosecond);
                // Without AES instructions "ours" already runs the table code, and a second run
                // would measure the same thing.
                if (!a.blowfish && aesHardwareAvailable())
                    benchmark::RegisterBenchmark((base + "/tables").c_str(), benchOurs, a, encrypt, size,
                                                 true)
                        ->Unit(benchmark::kMicrosecond);
                benchmark::RegisterBenchmark((base + "/openssl").c_str(), benchOpenssl, a, encrypt, size)
                    ->Unit(benchmark::kMicrosecond);
                pairs.push_back(base);
            }
        }
    }

    return bench::runWithRatios(argc, argv, [&](const bench::RatioReporter &r) {
        const char *mask = std::getenv("OPENSSL_ia32cap");
        std::printf("OpenSSL instruction mask: %s; our AES instructions: %s\n", mask ? mask : "none",
                    aesHardwareAvailable() ? "yes" : "no");
        // Throughput over OpenSSL's: the same bytes, so its time over ours. Above 1 is faster.
        for (const std::string &base : pairs) {
            // Blowfish has no "tables" run; its time is NaN and printRatio stays silent. If
            // OpenSSL takes 10 ms and ours 12.5 ms, the line shows 0.800.
            for (const char *side : {"ours", "tables"})
                bench::printRatio(base + " " + side + "/openssl throughput",
                                  r.timeRatio(base + "/openssl", base + "/" + side));
        }
    });
}
