// The AES block functions on both of their paths, the table code and the processor's AES
// instructions, each forced in turn: the FIPS-197 examples, and OpenSSL as the oracle for ECB, CBC
// and CFB1 at block counts around the widths the instructions work in, over chained calls, in
// place and on unaligned buffers.
#include "CipherTestSupport.h"

#include "store/RijndaelCipher.h"
#include "store/RijndaelCore.h"
#include "store/RijndaelHardware.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <tuple>

using namespace ciphertest;

namespace
{

// Runs the same AES work with the processor's instructions allowed and then disallowed, and holds
// both results against fixed answers. The choice is a setting that outlives a single call, so a
// ScopedPath object must stay alive across the calls under test and puts the old setting back
// afterwards. The parameterised suites combine a path with key sizes, modes and lengths, and build
// their expected bytes from the FIPS examples or from OpenSSL, not from the other path. A last
// test crosses the paths, writing on one and reading on the other. Where the instructions are
// missing, those cases skip instead of failing.
enum class Path { Tables, Instructions };

const char *pathName(Path path)
{
    return path == Path::Tables ? "Tables" : "Instructions";
}

void PrintTo(Path path, std::ostream *os)
{
    *os << pathName(path);
}

// Forces one path for the life of the object.
class ScopedPath
{
  public:
    // aesHardwareAllow hands back the setting it replaces. Keeping that value, instead of assuming
    // a default, is what lets scopes nest: an inner scope puts back what the outer one had set.
    explicit ScopedPath(Path path) : previous(aesHardwareAllow(path == Path::Instructions)) {}
    ~ScopedPath() { aesHardwareAllow(previous); }
    // A copy would restore the setting a second time when it died, possibly in the middle of
    // another scope, so copying is ruled out.
    ScopedPath(const ScopedPath &) = delete;
    ScopedPath &operator=(const ScopedPath &) = delete;

  private:
    bool previous;
};

// This has to be a macro: GTEST_SKIP returns from the function it stands in, so inside a helper it
// would leave only the helper and the test body would carry on. The do/while wrapper makes it one
// statement. Without the skip, a case labelled Instructions would run the table code and pass
// without testing anything new.
#define SKIP_WITHOUT_INSTRUCTIONS(path)                                                                      \
    do {                                                                                                     \
        if ((path) == Path::Instructions && !aesHardwareAvailable())                                         \
            GTEST_SKIP() << "this processor has no AES instructions";                                        \
    } while (false)

TEST(RijndaelHardware, TheSeamChoosesThePath)
{
    {
        const ScopedPath tables(Path::Tables);
        EXPECT_FALSE(aesHardwareActive());
        // Sixty words are the largest AES schedule: four words for each of 14 rounds plus the
        // initial key, 4 * 15 = 60.
        uint32_t rk[60] = {};
        uint8_t block[16] = {};
        // Ten rounds is a valid count, so the false here can only come from the setting. The
        // return value tells the caller that nothing was done and that the table code has to do
        // the blocks.
        EXPECT_FALSE(aesHardwareEncryptEcb(rk, 10, block, block, 1)) << "turned off, it leaves the work";
        {
            const ScopedPath instructions(Path::Instructions);
            // Allowing the instructions cannot create them: on a processor without them the path
            // stays inactive even in this scope, hence the comparison with availability and not
            // with true.
            EXPECT_EQ(aesHardwareActive(), aesHardwareAvailable());
        }
        EXPECT_FALSE(aesHardwareActive()) << "the inner scope restores the outer setting";
    }
    // With no instructions, the refusals below would come from their absence and prove nothing
    // about the round counts.
    if (!aesHardwareAvailable())
        return;
    // No scope is open here, so this also shows that the instructions are in use by default when
    // the processor has them.
    EXPECT_TRUE(aesHardwareActive());
    uint32_t rk[60] = {};
    uint8_t block[16] = {};
    // AES has 10, 12 or 14 rounds, for 128, 192 and 256-bit keys. The values chosen lie between
    // and outside these, and must be turned down instead of being run with a wrong number of
    // schedule words.
    for (int rounds : {0, 11, 13, 15})
        EXPECT_FALSE(aesHardwareEncryptCbc(rk, rounds, block, block, block, 1)) << rounds << " rounds";
}

// One case is a path paired with a FIPS example, which brings its own key size, key and
// ciphertext; the plaintext is common to the examples.
class RijndaelFipsOnPath : public ::testing::TestWithParam<std::tuple<Path, FipsExample>>
{
};

TEST_P(RijndaelFipsOnPath, RoundFunctionsAndRecordsBothDirections)
{
    const auto &[path, e] = GetParam();
    SKIP_WITHOUT_INSTRUCTIONS(path);
    const ScopedPath forced(path);
    const Bytes key = fromHex(e.key);
    const Bytes plain = fromHex(fipsPlain);

    // The two directions use separate schedules, each with room for the longest key. Both schedule
    // functions return the round count, and the round functions below need that same number.
    uint32_t ek[60], dk[60];
    const int rounds = aesKeyScheduleEncrypt(ek, key.data(), e.bits);
    ASSERT_EQ(aesKeyScheduleDecrypt(dk, key.data(), e.bits), rounds);
    uint8_t out[16], back[16];
    aesEncryptRounds(ek, rounds, plain.data(), out);
    EXPECT_EQ(toHex(out, 16), e.cipher);
    aesDecryptRounds(dk, rounds, out, back);
    EXPECT_EQ(toHex(back, 16), fipsPlain);

    // Nine copies in ECB: the wide and the single-block code both see the example.
    AesKeyRecord encryptKey, decryptKey;
    ASSERT_EQ(aesKeyFromHex(&encryptKey, aesDirectionEncrypt, e.bits, e.key), aesResultSuccess);
    ASSERT_EQ(aesKeyFromHex(&decryptKey, aesDirectionDecrypt, e.bits, e.key), aesResultSuccess);
    AesCipherRecord ecb;
    ASSERT_EQ(aesModeInit(&ecb, aesModeECB, nullptr), aesResultSuccess);
    Bytes plains, expected;
    for (int i = 0; i < 9; ++i) {
        plains.insert(plains.end(), plain.begin(), plain.end());
        const Bytes c = fromHex(e.cipher);
        expected.insert(expected.end(), c.begin(), c.end());
    }
    Bytes ciphered(plains.size());
    // Lengths go in and come back in bits, not bytes: nine blocks are 9 * 128 = 1152 bits in a
    // buffer of 144 bytes.
    ASSERT_EQ(aesEncryptBlocks(&ecb, &encryptKey, plains.data(), 9 * 128, ciphered.data()), 9 * 128);
    EXPECT_EQ(ciphered, expected);
    // Input and output are the same buffer here, so decrypting must not overwrite ciphertext it
    // has yet to read, even when it takes several blocks at once.
    ASSERT_EQ(aesDecryptBlocks(&ecb, &decryptKey, ciphered.data(), 9 * 128, ciphered.data()), 9 * 128);
    EXPECT_EQ(ciphered, plains);
}

INSTANTIATE_TEST_SUITE_P(Appendix, RijndaelFipsOnPath,
                         ::testing::Combine(::testing::Values(Path::Tables, Path::Instructions),
                                            ::testing::ValuesIn(fipsExamples)),
                         [](const auto &info) {
                             // Gives names such as TablesKey128. GoogleTest wants them unique
                             // within the suite and made of letters and digits, so the parts are
                             // joined without separators.
                             return std::string(pathName(std::get<0>(info.param))) + "Key" +
                                    std::to_string(std::get<1>(info.param).bits);
                         });

enum class Mode { ECB, CBC, CFB1 };

const char *modeName(Mode mode)
{
    return mode == Mode::ECB ? "ECB" : mode == Mode::CBC ? "CBC" : "CFB1";
}

void PrintTo(Mode mode, std::ostream *os)
{
    *os << modeName(mode);
}

uint8_t recordMode(Mode mode)
{
    return mode == Mode::ECB ? aesModeECB : mode == Mode::CBC ? aesModeCBC : aesModeCFB1;
}

// Picks the OpenSSL cipher that matches a mode and key size. A size other than 128 or 192 falls
// through to the 256-bit cipher, and the default branch stands for CFB1.
const EVP_CIPHER *opensslAes(Mode mode, int bits)
{
    switch (mode) {
    case Mode::ECB:
        return bits == 128 ? EVP_aes_128_ecb() : bits == 192 ? EVP_aes_192_ecb() : EVP_aes_256_ecb();
    case Mode::CBC:
        return bits == 128 ? EVP_aes_128_cbc() : bits == 192 ? EVP_aes_192_cbc() : EVP_aes_256_cbc();
    default:
        return bits == 128 ? EVP_aes_128_cfb1() : bits == 192 ? EVP_aes_192_cfb1() : EVP_aes_256_cfb1();
    }
}

// Block counts on both sides of the widths of the instruction path (one, eight and sixteen blocks
// at a time), and one long run.
const int blockCounts[] = {1, 7, 8, 9, 15, 16, 17, 31, 33, 257};

using OracleCase = std::tuple<Path, Mode, int /* key bits */, int /* blocks */>;

class RijndaelOracleOnPath : public ::testing::TestWithParam<OracleCase>
{
};

TEST_P(RijndaelOracleOnPath, ChainedCallsEqualOpenSslInPlaceAndUnaligned)
{
    const auto &[path, mode, bits, blocks] = GetParam();
    SKIP_WITHOUT_INSTRUCTIONS(path);
    const ScopedPath forced(path);

    const size_t size = size_t(blocks) * 16;
    // The key, IV and plaintext are generated from the case's own numbers, so a failing case can
    // be repeated exactly.
    const Bytes key = patternBytes(size_t(bits / 8), uint32_t(bits + blocks));
    const std::string keyHex = toHex(key);
    const Bytes iv = patternBytes(16, uint32_t(blocks));
    const std::string ivHex = toHex(iv);
    const Bytes plain = patternBytes(size, uint32_t(7 * blocks));
    // ECB has no chaining value, so OpenSSL gets an empty IV for it.
    const Bytes expected =
        opensslCrypt(opensslAes(mode, bits), key, mode == Mode::ECB ? Bytes{} : iv, plain, true);
    // Padding on the OpenSSL side would add a block and show up here, before the byte comparisons
    // become confusing.
    ASSERT_EQ(expected.size(), size);

    AesKeyRecord encryptKey, decryptKey;
    ASSERT_EQ(aesKeyFromHex(&encryptKey, aesDirectionEncrypt, bits, keyHex.c_str()), aesResultSuccess);
    // CFB runs the block cipher forwards in both directions: decryption makes the same key stream
    // and combines it with the ciphertext. It therefore needs the encryption schedule, and a
    // decryption schedule would give garbage.
    ASSERT_EQ(aesKeyFromHex(&decryptKey, mode == Mode::CFB1 ? aesDirectionEncrypt : aesDirectionDecrypt, bits,
                            keyHex.c_str()),
              aesResultSuccess);
    AesCipherRecord encryptor, decryptor;
    ASSERT_EQ(aesModeInit(&encryptor, recordMode(mode), ivHex.c_str()), aesResultSuccess);
    ASSERT_EQ(aesModeInit(&decryptor, recordMode(mode), ivHex.c_str()), aesResultSuccess);

    // Encrypt from one byte past an aligned address into another, in calls of 1, 2, 3, ... blocks.
    Bytes inBuffer(size + 1), outBuffer(size + 1);
    std::copy(plain.begin(), plain.end(), inBuffer.begin() + 1);
    // Each call must pick up the chain where the last one left it. For 33 blocks the runs are 1 to
    // 7, which make 28, and then 5. For 257 they are 1 to 22, which make 253, and then 4; only
    // this count gives encryption calls wider than sixteen blocks. The last step may carry done
    // past blocks, which simply ends the loop.
    for (int done = 0, step = 1; done < blocks; done += step, ++step) {
        const int run = std::min(step, blocks - done);
        ASSERT_EQ(aesEncryptBlocks(&encryptor, &encryptKey, inBuffer.data() + 1 + 16 * done, 128 * run,
                                   outBuffer.data() + 1 + 16 * done),
                  128 * run);
    }
    EXPECT_EQ(toHex(outBuffer.data() + 1, size), toHex(expected));
    if (mode == Mode::CBC) {
        // In CBC the next block is chained to the last ciphertext block, so the record's IV must
        // equal that block for a later call to continue correctly.
        EXPECT_EQ(toHex(encryptor.IV, 16), toHex(expected.data() + size - 16, 16)) << "the chain goes on";
    }

    // Decrypt in place, in two calls split at an odd block.
    Bytes back = expected;
    // Division binds tighter than the bit-or, so this is half the blocks made odd: 16 gives 8 | 1
    // = 9 and leaves 7, 33 gives 17 and leaves 16, and 1 gives 0 | 1 = 1 and leaves none, so the
    // second call is left out.
    const int first = blocks / 2 | 1;
    const int firstBits = 128 * std::min(first, blocks);
    ASSERT_EQ(aesDecryptBlocks(&decryptor, &decryptKey, back.data(), firstBits, back.data()), firstBits);
    if (blocks > first) {
        const int restBits = 128 * (blocks - first);
        ASSERT_EQ(aesDecryptBlocks(&decryptor, &decryptKey, back.data() + 16 * first, restBits,
                                   back.data() + 16 * first),
                  restBits);
    }
    EXPECT_EQ(toHex(back), toHex(plain));
    if (mode != Mode::ECB) {
        // Both records started from the same IV and went through the same ciphertext, though in
        // differently sized calls, so their chaining values must agree at the end.
        EXPECT_EQ(toHex(decryptor.IV, 16), toHex(encryptor.IV, 16)) << "both ends hold the same chain";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, RijndaelOracleOnPath,
                         ::testing::Combine(::testing::Values(Path::Tables, Path::Instructions),
                                            ::testing::Values(Mode::ECB, Mode::CBC, Mode::CFB1),
                                            ::testing::Values(128, 192, 256),
                                            ::testing::ValuesIn(blockCounts)),
                         [](const auto &info) {
                             return std::string(pathName(std::get<0>(info.param))) +
                                    modeName(std::get<1>(info.param)) +
                                    std::to_string(std::get<2>(info.param)) + "Blocks" +
                                    std::to_string(std::get<3>(info.param));
                         });

// The random source fills the last block with 0xA5, so that OpenSSL can be given the same bytes.
ssize_t fillerSource(void *buffer, size_t length, unsigned int)
{
    // Returning the full length reports that the request was met in one go, so a caller has no
    // reason to ask for more.
    std::memset(buffer, 0xA5, length);
    return ssize_t(length);
}

using WholeBufferCase = std::tuple<Path, int /* key bits */, int /* bytes */>;

class RijndaelWholeBufferOnPath : public ::testing::TestWithParam<WholeBufferCase>
{
};

// Whole-buffer CBC at lengths that end inside a block, as document payloads do: the check block
// and the payload run on one chain, as a file holds them.
TEST_P(RijndaelWholeBufferOnPath, OddLengthsAfterTheCheckBlockEqualOpenSsl)
{
    const auto &[path, bits, length] = GetParam();
    SKIP_WITHOUT_INSTRUCTIONS(path);
    const ScopedPath forced(path);
    const ScopedRandomSource filler(fillerSource);
    const QString password = QStringLiteral("odd lengths");
    // The low bits carry the key size: 0x1000 with 128, 192 or 256 gives 0x1080, 0x10C0 or 0x1100.
    const uint32_t attributes = 0x1000u | uint32_t(bits);

    const Bytes check = patternBytes(16, 3);
    const Bytes payload = patternBytes(size_t(length), uint32_t(length));
    // Rounds up to whole blocks: 17 gives 32 / 16 * 16 = 32, and 65537 gives 65552.
    const size_t cipherSize = (size_t(length) + 15) / 16 * 16;
    Bytes padded = check;
    padded.insert(padded.end(), payload.begin(), payload.end());
    // Fills the last block to its end with the byte that fillerSource supplies. A 17-byte payload
    // gets 15 such bytes; without them OpenSSL's final block would differ.
    padded.resize(16 + cipherSize, 0xA5);
    const Bytes expected = opensslCrypt(opensslAes(Mode::CBC, bits), passwordKey(password, size_t(bits / 8)),
                                        Bytes(16, 0), padded, true);
    ASSERT_EQ(expected.size(), padded.size());

    auto encryptor = RijndaelCipher::initEncrypt(true, attributes, password);
    ASSERT_NE(encryptor, nullptr);
    Bytes file(16 + cipherSize);
    ASSERT_TRUE(encryptor->encryptData(check.data(), 16, file.data()));
    // This must follow the check block on the same object, since the payload's first block is
    // chained to the check block's ciphertext. The output takes whole blocks, so the buffer has
    // the rounded size although the length passed is the unrounded one.
    ASSERT_TRUE(encryptor->encryptData(payload.data(), int32_t(length), file.data() + 16));
    EXPECT_EQ(toHex(file), toHex(expected));

    auto decryptor = RijndaelCipher::initEncrypt(false, attributes, password);
    // The three extra bytes are a guard: decryption has to work on the whole last block, but may
    // hand out only the bytes asked for.
    Bytes checkBack(16), payloadBack(size_t(length) + 3, 0xEE);
    // The argument order differs from encryptData: here the output comes before the length. The
    // check block is again read first, to bring the chain to the payload.
    ASSERT_TRUE(decryptor->decryptData(expected.data(), checkBack.data(), 16));
    ASSERT_TRUE(decryptor->decryptData(expected.data() + 16, payloadBack.data(), int32_t(length)));
    EXPECT_EQ(checkBack, check);
    EXPECT_EQ(Bytes(payloadBack.begin(), payloadBack.begin() + length), payload);
    EXPECT_EQ(Bytes(payloadBack.begin() + length, payloadBack.end()), Bytes(3, 0xEE))
        << "nothing past the length";
}

INSTANTIATE_TEST_SUITE_P(Lengths, RijndaelWholeBufferOnPath,
                         ::testing::Combine(::testing::Values(Path::Tables, Path::Instructions),
                                            ::testing::Values(128, 192, 256),
                                            ::testing::Values(1, 15, 17, 127, 129, 255, 257, 4099, 65537)),
                         [](const auto &info) {
                             return std::string(pathName(std::get<0>(info.param))) + "Key" +
                                    std::to_string(std::get<1>(info.param)) + "Bytes" +
                                    std::to_string(std::get<2>(info.param));
                         });

// A whole file's worth through RijndaelCipher, encrypted on one path and decrypted on the other.
TEST(RijndaelHardware, OnePathReadsWhatTheOtherWrote)
{
    if (!aesHardwareAvailable())
        GTEST_SKIP() << "this processor has no AES instructions";
    const QString password = QStringLiteral("across paths");
    const Bytes plain = patternBytes(100003, 11);
    for (const auto &[writer, reader] :
         {std::pair{Path::Tables, Path::Instructions}, std::pair{Path::Instructions, Path::Tables}}) {
        SCOPED_TRACE(std::string(pathName(writer)) + " to " + pathName(reader));
        // 100003 bytes need 6251 blocks, or 100016 bytes, and 16 spare bytes cover the rounding
        // for any length.
        Bytes cipherText(plain.size() + 16);
        {
            // The inner block ends the writer's scope before the reader's path is forced, so the
            // two settings do not overlap.
            const ScopedPath forced(writer);
            auto encryptor = RijndaelCipher::initEncrypt(true, 0x1100, password);
            ASSERT_TRUE(encryptor->encryptData(plain.data(), int32_t(plain.size()), cipherText.data()));
        }
        const ScopedPath forced(reader);
        auto decryptor = RijndaelCipher::initEncrypt(false, 0x1100, password);
        Bytes back(plain.size());
        ASSERT_TRUE(decryptor->decryptData(cipherText.data(), back.data(), int32_t(plain.size())));
        EXPECT_EQ(back, plain);
    }
}

} // namespace
