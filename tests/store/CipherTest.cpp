// Behaviour shared by every cipher: key material, the size rule, and whole-buffer edge cases.
#include "CipherTestSupport.h"

#include "store/BlowfishCipher.h"
#include "store/RijndaelCipher.h"
#include "support/ParamNames.h"

#include <gtest/gtest.h>

#include <ostream>
#include <type_traits>

#include <cerrno>
#include <climits>
#include <cstring>

using namespace ciphertest;

namespace
{

struct MaterialCase {
    const char *name;
    QString password;
    // The key length to fill. The password's UTF-8 bytes and one zero byte repeat until it is
    // reached: abc with 10 bytes gives 61 62 63 00 61 62 63 00 61 62. An empty password leaves
    // only the zero byte to repeat.
    int bytes;
    const char *expectedHex;
};

// Independent of the code under test: every row is spelled out by hand.
const MaterialCase materialCases[] = {
    {"shorter password repeats after one zero byte", QStringLiteral("abc"), 10, "61626300616263006162"},
    {"longer password is cut", QStringLiteral("password"), 4, "70617373"},
    {"password exactly the key length", QStringLiteral("abcd"), 4, "61626364"},
    {"zero byte then the password again", QStringLiteral("abcd"), 6, "616263640061"},
    {"empty password gives zero bytes", QString(), 5, "0000000000"},
    {"two-byte UTF-8 character", QString::fromUtf8("\xC3\xA9"), 7, "C3A900C3A900C3"},
    {"three-byte UTF-8 character",
     QString::fromUtf8("\xE2\x82\xAC"
                       "1"),
     6, "E282AC3100E2"},
    {"four-byte UTF-8 character", QString::fromUtf8("\xF0\x9F\x94\x91"), 5, "F09F949100"},
    {"upper-case hex digits", QString::fromLatin1("\xAB\xCD"), 4, "C2ABC38D"},
};

class KeyMaterial : public ::testing::TestWithParam<MaterialCase>
{
};

TEST_P(KeyMaterial, BinaryFormWritesExactlyTheSequence)
{
    const MaterialCase &c = GetParam();
    // Four guard bytes follow the key; they must still read EE afterwards.
    Bytes out(size_t(c.bytes) + 4, 0xEE);
    Cipher::makeMaterialFromPasswordToBinary(c.password, out.data(), uint16_t(c.bytes));
    EXPECT_EQ(toHex(out.data(), size_t(c.bytes)), c.expectedHex);
    for (size_t i = size_t(c.bytes); i < out.size(); ++i)
        EXPECT_EQ(out[i], 0xEE) << "written past the size at " << i;
}

TEST_P(KeyMaterial, HexFormSpellsTheSameBytes)
{
    const MaterialCase &c = GetParam();
    // The length passed counts hex digits and leaves out the terminating zero, so the buffer must
    // hold at least one byte more. The x filling makes a missing terminator show up in
    // EXPECT_STREQ.
    std::string buffer(size_t(2 * c.bytes) + 4, 'x');
    Cipher::makeMaterialFromPasswordToHexCString(c.password, buffer.data(), int16_t(2 * c.bytes));
    EXPECT_STREQ(buffer.c_str(), c.expectedHex);
    // An odd length rounds down to whole bytes.
    std::string odd(size_t(2 * c.bytes) + 4, 'x');
    Cipher::makeMaterialFromPasswordToHexCString(c.password, odd.data(), int16_t(2 * c.bytes + 1));
    EXPECT_STREQ(odd.c_str(), c.expectedHex);
}

// GoogleTest accepts only letters, digits and underscores in a parameter name, so spaces and
// hyphens in the row names are replaced. The results must also stay distinct from each other.
INSTANTIATE_TEST_SUITE_P(Cases, KeyMaterial, ::testing::ValuesIn(materialCases), [](const auto &info) {
    std::string name = info.param.name;
    for (char &ch : name)
        if (!isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return name;
});

TEST(KeyMaterialLimits, HexLengthsAtTheEdges)
{
    char buffer[70];
    std::memset(buffer, 'x', sizeof buffer);
    // The 64 digits fill indexes 0 to 63 and the terminator goes to 64, so index 65 must stay
    // untouched. The digits begin with 6B 00 6B 00, the letter k and the zero byte in turn.
    Cipher::makeMaterialFromPasswordToHexCString(QStringLiteral("k"), buffer, 64);
    EXPECT_EQ(std::strlen(buffer), 64u);
    EXPECT_EQ(std::string(buffer, 8), "6B006B00");
    EXPECT_EQ(buffer[65], 'x');

    std::memset(buffer, 'x', sizeof buffer);
    // One digit is less than a whole byte, so nothing but the terminator is written.
    Cipher::makeMaterialFromPasswordToHexCString(QStringLiteral("k"), buffer, 1);
    EXPECT_EQ(buffer[0], '\0');
    EXPECT_EQ(buffer[1], 'x');

    std::memset(buffer, 'x', sizeof buffer);
    Cipher::makeMaterialFromPasswordToHexCString(QStringLiteral("k"), buffer, 0);
    EXPECT_EQ(buffer[0], '\0');

    // A negative length has no room even for the terminator.
    std::memset(buffer, 'x', sizeof buffer);
    Cipher::makeMaterialFromPasswordToHexCString(QStringLiteral("k"), buffer, -1);
    EXPECT_EQ(buffer[0], 'x');
}

TEST(KeyMaterialLimits, BinarySizeZeroWritesNothing)
{
    uint8_t buffer[2] = {0xEE, 0xEE};
    Cipher::makeMaterialFromPasswordToBinary(QStringLiteral("k"), buffer, 0);
    EXPECT_EQ(buffer[0], 0xEE);
}

// Expected cipher sizes for a plain size, with blocks of 8 bytes for Blowfish and 16 for Rijndael.
// A 0 means nothing to encrypt, a negative size, or a result that does not fit in int32_t.
struct SizeCase {
    int32_t plain;
    int32_t blowfish;
    int32_t rijndael;
};

void PrintTo(const SizeCase &c, std::ostream *os)
{
    *os << "plain size " << c.plain;
}

// A plain size of 17 needs three blocks of 8, which is 24, but two of 16, which is 32. 2^31 - 8 is
// already whole for Blowfish, while the next multiple of 16 is 2^31, one past INT_MAX, so Rijndael
// answers 0.
const SizeCase sizeCases[] = {
    {1, 8, 16},
    {7, 8, 16},
    {8, 8, 16},
    {9, 16, 16},
    {16, 16, 16},
    {17, 24, 32},
    {0, 0, 0},
    {-1, 0, 0},
    {-9, 0, 0},
    {INT_MIN, 0, 0},
    {INT_MAX - 15, INT_MAX - 15, INT_MAX - 15}, // 2^31 - 16: the largest Rijndael size
    {INT_MAX - 7, INT_MAX - 7, 0},              // 2^31 - 8: the largest Blowfish size
    {INT_MAX - 6, 0, 0},                        // would round past the signed range
    {INT_MAX, 0, 0},
};

class SizeRule : public ::testing::TestWithParam<SizeCase>
{
};

TEST_P(SizeRule, RoundsUpToWholeBlocksWithinRange)
{
    const SizeCase &c = GetParam();
    auto blowfish = BlowfishCipher::initEncrypt(true, 0x11C0, QStringLiteral("pw"));
    auto rijndael = RijndaelCipher::initEncrypt(true, 0x1080, QStringLiteral("pw"));
    ASSERT_TRUE(blowfish && rijndael);
    EXPECT_EQ(blowfish->cipherSizeForPlainSize(c.plain), c.blowfish);
    EXPECT_EQ(rijndael->cipherSizeForPlainSize(c.plain), c.rijndael);
}

INSTANTIATE_TEST_SUITE_P(Cases, SizeRule, ::testing::ValuesIn(sizeCases), qmtest::PrintedName());

// Has the shape of getrandom() and fails as it does: -1 with the reason in errno.
ssize_t failingSource(void *, size_t, unsigned int)
{
    errno = EIO;
    return -1;
}

TEST(WholeBuffer, SizeZeroOrBelowTouchesNothing)
{
    for (int32_t size : {0, -1, -8, -16, INT_MIN}) {
        SCOPED_TRACE(size);
        auto cipher = BlowfishCipher::initEncrypt(true, 0x11C0, QStringLiteral("pw"));
        const Bytes input(32, 0x11);
        Bytes output(32, 0xEE);
        // Zero bytes count as success and a negative size as failure; neither may write to output.
        EXPECT_EQ(cipher->encryptData(input.data(), size, output.data()), size == 0);
        EXPECT_EQ(cipher->decryptData(input.data(), output.data(), size), size == 0);
        EXPECT_EQ(output, Bytes(32, 0xEE));
    }
    // Nothing was chained in: a fresh object and the used one agree on the next block.
    auto used = BlowfishCipher::initEncrypt(true, 0x11C0, QStringLiteral("pw"));
    auto fresh = BlowfishCipher::initEncrypt(true, 0x11C0, QStringLiteral("pw"));
    Bytes scratch(8);
    // An empty call must leave the CBC chaining value alone, or a would differ from b.
    used->encryptData(scratch.data(), 0, scratch.data());
    Bytes a(8), b(8);
    const Bytes block(8, 0x42);
    ASSERT_TRUE(used->encryptData(block.data(), 8, a.data()));
    ASSERT_TRUE(fresh->encryptData(block.data(), 8, b.data()));
    EXPECT_EQ(a, b);
}

TEST(WholeBuffer, SizeBeyondTheRangeFailsWithoutReading)
{
    // The buffers are tiny: any attempt to use the size would be caught by the sanitizers.
    const uint8_t input[16] = {};
    uint8_t output[16] = {};
    auto blowfish = BlowfishCipher::initEncrypt(true, 0x11C0, QStringLiteral("pw"));
    auto rijndael = RijndaelCipher::initEncrypt(false, 0x1080, QStringLiteral("pw"));
    // Rounding up to a whole block would pass INT_MAX in each case: INT_MAX - 6 is 2^31 - 7, which
    // rounds to 2^31 in steps of 8, and INT_MAX - 14 is 2^31 - 15, which does so in steps of 16.
    EXPECT_FALSE(blowfish->encryptData(input, INT_MAX, output));
    EXPECT_FALSE(blowfish->decryptData(input, output, INT_MAX - 6));
    EXPECT_FALSE(rijndael->decryptData(input, output, INT_MAX - 14));
}

// The interface cannot be made by itself: every block operation belongs to a real cipher.
static_assert(std::is_abstract_v<Cipher>);
static_assert(Cipher::cipherID() == 0);

TEST(WholeBuffer, HelpBlockHoldsNoPlaintextAfterwards)
{
    // 13 is a multiple of neither block size, so both ciphers end in a partial block: Blowfish
    // takes 8 + 5 bytes and Rijndael 13 of 16. Both give 16 bytes of cipher text.
    const Bytes secret(13, 0x5A);
    for (bool useRijndael : {false, true}) {
        SCOPED_TRACE(useRijndael ? "Rijndael" : "Blowfish");
        std::unique_ptr<Cipher> encryptor, decryptor;
        if (useRijndael) {
            encryptor = RijndaelCipher::initEncrypt(true, 0x1100, QStringLiteral("pw"));
            decryptor = RijndaelCipher::initEncrypt(false, 0x1100, QStringLiteral("pw"));
        } else {
            encryptor = BlowfishCipher::initEncrypt(true, 0x11C0, QStringLiteral("pw"));
            decryptor = BlowfishCipher::initEncrypt(false, 0x11C0, QStringLiteral("pw"));
        }
        const size_t block = size_t(encryptor->blockSize());
        Bytes cipherText(size_t(encryptor->cipherSizeForPlainSize(13)));
        Bytes plain(13);
        ASSERT_TRUE(encryptor->encryptData(secret.data(), 13, cipherText.data()));
        ASSERT_TRUE(decryptor->decryptData(cipherText.data(), plain.data(), 13));
        EXPECT_EQ(plain, secret);
        // Both directions are checked, since each handles the tail of 5 or 13 bytes as plaintext,
        // and the whole block must read zero, not just the tail.
        EXPECT_EQ(Bytes(encryptor->singleHelpBlock(), encryptor->singleHelpBlock() + block), Bytes(block, 0));
        EXPECT_EQ(Bytes(decryptor->singleHelpBlock(), decryptor->singleHelpBlock() + block), Bytes(block, 0));
    }
}

TEST(WholeBuffer, FailingRandomSourceFailsAPartialLastBlock)
{
    const ScopedRandomSource source(failingSource);
    auto cipher = BlowfishCipher::initEncrypt(true, 0x11C0, QStringLiteral("pw"));
    const Bytes plain = patternBytes(20);
    Bytes out(24, 0xEE);
    // 20 bytes are two whole blocks and 4 bytes that need filler. The whole blocks must not be
    // written either, so the filler has to be had before the first block goes into out.
    EXPECT_FALSE(cipher->encryptData(plain.data(), 20, out.data()));
    EXPECT_EQ(out, Bytes(24, 0xEE)) << "nothing is written when the filler cannot be had";

    // The chain did not move either: the object still encrypts like a fresh one.
    auto fresh = BlowfishCipher::initEncrypt(true, 0x11C0, QStringLiteral("pw"));
    Bytes a(16), b(16);
    // 16 bytes are whole blocks, so this succeeds although the failing source is still in place.
    ASSERT_TRUE(cipher->encryptData(plain.data(), 16, a.data()));
    ASSERT_TRUE(fresh->encryptData(plain.data(), 16, b.data()));
    EXPECT_EQ(a, b);
}

TEST(WholeBuffer, WholeBlocksNeedNoRandomBytes)
{
    const ScopedRandomSource source(failingSource);
    for (int32_t size : {8, 16, 48}) {
        auto blowfish = BlowfishCipher::initEncrypt(true, 0x11C0, QStringLiteral("pw"));
        const Bytes plain = patternBytes(size_t(size));
        Bytes out(static_cast<size_t>(size));
        EXPECT_TRUE(blowfish->encryptData(plain.data(), size, out.data())) << size;
    }
    auto rijndael = RijndaelCipher::initEncrypt(true, 0x1080, QStringLiteral("pw"));
    const Bytes plain = patternBytes(32);
    Bytes out(32);
    EXPECT_TRUE(rijndael->encryptData(plain.data(), 32, out.data()));
}

// Reports the full length as filled, and the fixed byte makes the filler recognisable in the
// decrypted block.
ssize_t fillerSource(void *buffer, size_t length, unsigned int)
{
    std::memset(buffer, 0xA5, length);
    return ssize_t(length);
}

TEST(WholeBuffer, LastBlockIsPlaintextTailThenRandomFiller)
{
    const ScopedRandomSource source(fillerSource);
    // ECB keeps blocks independent, so the last block can be opened on its own.
    auto encryptor = BlowfishCipher::initEncrypt(true, 0x00C0, QStringLiteral("pw"));
    auto opener = BlowfishCipher::initEncrypt(false, 0x00C0, QStringLiteral("pw"));
    // 11 bytes are one whole block and a tail of 3, brought to 16 with 5 bytes of filler. The
    // second block starts at out + 8 and opens to plain[8] to plain[10], then five times A5.
    const Bytes plain = patternBytes(11);
    Bytes out(16);
    ASSERT_TRUE(encryptor->encryptData(plain.data(), 11, out.data()));
    uint8_t last[8];
    ASSERT_TRUE(opener->decryptBlock(out.data() + 8, last));
    EXPECT_EQ(Bytes(last, last + 3), Bytes(plain.begin() + 8, plain.end()));
    EXPECT_EQ(Bytes(last + 3, last + 8), Bytes(5, 0xA5));
}

} // namespace
