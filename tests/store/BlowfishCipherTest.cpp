// Blowfish: published known answers, OpenSSL's BF-CBC as an oracle, attribute words and the chain.
#include "CipherTestSupport.h"

#include "store/BlowfishCipher.h"
#include "store/BlowfishCore.h"
#include "support/ParamNames.h"

#include <gtest/gtest.h>

#include <ostream>

#include <memory>

using namespace ciphertest;

namespace
{

// Tests Blowfish from the single block up to whole payloads. The core is held against known
// answers, and the cipher object built from a password and an attribute word is held against
// OpenSSL, with the zero vector as the start of each CBC stream. A cipher object carries its chain
// value from call to call, so the tests make a new one wherever a new stream begins. Comparisons
// with OpenSSL are skipped where its legacy provider is not available, while the other tests run
// regardless.
struct KnownAnswer {
    const char *key;
    const char *plain;
    const char *cipher;
};

// The published Blowfish ECB test vectors (8-byte keys).
const KnownAnswer ecbVectors[] = {
    {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
    {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
    {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
    {"1111111111111111", "1111111111111111", "2466DD878B963C9D"},
    {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
    {"1111111111111111", "0123456789ABCDEF", "7D0CC630AFDA1EC7"},
    {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
    {"7CA110454A1A6E57", "01A1D6D039776742", "59C68245EB05282B"},
    {"0131D9619DC1376E", "5CD54CA83DEF57DA", "B1B8CC0B250F09A0"},
    {"07A1133E4A0B2686", "0248D43806F67172", "1730E5778BEA1DA4"},
    {"3849674C2602319E", "51454B582DDF440A", "A25E7856CF2651EB"},
    {"04B915BA43FEB5B6", "42FD443059577FA2", "353882B109CE8F1A"},
    {"0113B970FD34F2CE", "059B5E0851CF143A", "48F4D0884C379918"},
    {"0170F175468FB5E6", "0756D8E0774761D2", "432193B78951FC98"},
    {"43297FAD38E373FE", "762514B829BF486A", "13F04154D69D1AE5"},
    {"07A7137045DA2A16", "3BDD119049372802", "2EEDDA93FFD39C79"},
    {"04689104C2FD3B2F", "26955F6835AF609A", "D887E0393C2DA6E3"},
    {"37D06BB516CB7546", "164D5E404F275232", "5F99D04F5B163969"},
    {"1F08260D1AC2465E", "6B056E18759F5CCA", "4A057A3B24D3977B"},
    {"584023641ABA6176", "004BD6EF09176062", "452031C1E4FADA8E"},
    {"025816164629B007", "480D39006EE762F2", "7555AE39F59B87BD"},
    {"49793EBC79B3258F", "437540C8698F3CFA", "53C55F9CB49FC019"},
    {"4FB05E1515AB73A7", "072D43A077075292", "7A8E7BFA937E89A3"},
    {"49E95D6D4CA229BF", "02FE55778117F12A", "CF9C5D7A4986ADB5"},
    {"018310DC409B26D6", "1D9D5C5018F728C2", "D1ABB290658BC778"},
    {"1C587F1C13924FEF", "305532286D6F295A", "55CB3774D13EF201"},
    {"0101010101010101", "0123456789ABCDEF", "FA34EC4847B268B2"},
    {"1F1F1F1F0E0E0E0E", "0123456789ABCDEF", "A790795108EA3CAE"},
    {"E0FEE0FEF1FEF1FE", "0123456789ABCDEF", "C39E072D9FAC631D"},
    {"0000000000000000", "FFFFFFFFFFFFFFFF", "014933E0CDAFF6E4"},
    {"FFFFFFFFFFFFFFFF", "0000000000000000", "F21E9A77B71C49BC"},
    {"0123456789ABCDEF", "0000000000000000", "245946885754369A"},
    {"FEDCBA9876543210", "FFFFFFFFFFFFFFFF", "6B5C5A9C5D9E0A5A"},
};

// The published variable-key set: keys 1 to 24 bytes long, each a prefix of one 24-byte key,
// encrypting FEDCBA9876543210.
const char variableKey[] = "F0E1D2C3B4A5968778695A4B3C2D1E0F0011223344556677";
// Entry n - 1 belongs to the key of n bytes, so the first one is for the single byte F0.
const char *const variableKeyCiphers[24] = {
    "F9AD597C49DB005E", "E91D21C1D961A6D6", "E9C2B70A1BC65CF3", "BE1E639408640F05", "B39E44481BDB1E6E",
    "9457AA83B1928C0D", "8BB77032F960629D", "E87A244E2CC85E82", "15750E7A4F4EC577", "122BA70B3AB64AE0",
    "3A833C9AFFC537F6", "9409DA87A90F6BF2", "884F80625060B8B4", "1F85031C19E11968", "79D9373A714CA34F",
    "93142887EE3BE15C", "03429E838CE2D14B", "A4299E27469FF67B", "AFD5AED1C1BC96A8", "10851C0E3858DA9F",
    "E6F51ED79B9DB21F", "64A6E14AFD36B46F", "80C7D7D45A5479AD", "05044B62FA52D080",
};

// Reads four bytes with the highest first: 01 23 45 67 becomes 0x01234567. The caller sees to it
// that i + 3 is inside the buffer. Each byte is widened before the shift, since a byte promoted to
// int could overflow when shifted by 24.
uint32_t wordAt(const Bytes &b, size_t i)
{
    return uint32_t(b[i]) << 24 | uint32_t(b[i + 1]) << 16 | uint32_t(b[i + 2]) << 8 | uint32_t(b[i + 3]);
}

// Takes one block through the schedule and back, then does the same with the run forms. The first
// half works on two words in place, so the decryption starts from the very values that were just
// checked.
void checkKnownAnswer(const Bytes &key, const Bytes &plain, const Bytes &expected)
{
    auto schedule = std::make_unique<BlowfishContext>();
    blowfishKeySchedule(schedule.get(), key.data(), key.size());
    uint32_t left = wordAt(plain, 0), right = wordAt(plain, 4);
    blowfishEncryptBlock(schedule.get(), &left, &right);
    EXPECT_EQ(left, wordAt(expected, 0));
    EXPECT_EQ(right, wordAt(expected, 4));
    blowfishDecryptBlock(schedule.get(), &left, &right);
    EXPECT_EQ(left, wordAt(plain, 0));
    EXPECT_EQ(right, wordAt(plain, 4));

    // The run forms give the same bytes, one block or two at a time.
    Bytes twoPlain = plain;
    // ECB has no chain, so the same block twice must give the same cipher block twice. A result
    // that differs in the second half would point to a fault in stepping from block to block.
    twoPlain.insert(twoPlain.end(), plain.begin(), plain.end());
    Bytes twoOut(16);
    blowfishEncryptEcb(schedule.get(), twoPlain.data(), twoOut.data(), 2);
    EXPECT_EQ(toHex(twoOut), toHex(expected) + toHex(expected));
    // Input and output are the same buffer, so this also holds the decryption to working in place.
    blowfishDecryptEcb(schedule.get(), twoOut.data(), twoOut.data(), 2);
    EXPECT_EQ(twoOut, twoPlain);
}

TEST(BlowfishCore, PublishedEcbVectors)
{
    for (const KnownAnswer &v : ecbVectors) {
        SCOPED_TRACE(v.key);
        checkKnownAnswer(fromHex(v.key), fromHex(v.plain), fromHex(v.cipher));
    }
}

TEST(BlowfishCore, PublishedVariableKeyVectors)
{
    const Bytes fullKey = fromHex(variableKey);
    // The key grows by one byte per round, which also covers lengths that do not fill a 32-bit
    // word, such as 1, 5 or 23.
    for (size_t length = 1; length <= 24; ++length) {
        SCOPED_TRACE(length);
        const Bytes key(fullKey.begin(), fullKey.begin() + long(length));
        checkKnownAnswer(key, fromHex("FEDCBA9876543210"), fromHex(variableKeyCiphers[length - 1]));
    }
}

TEST(BlowfishCipher, EcbBlockReadsBigEndianHalves)
{
    // Password "abc" with a 64-bit key stands for the key bytes 61 62 63 00 61 62 63 00.
    auto cipher = BlowfishCipher::initEncrypt(true, 0x0040, QStringLiteral("abc"));
    ASSERT_TRUE(cipher);
    EVP_CIPHER *ecb = fetchLegacyCipher("BF-ECB");
    // Without the legacy provider there is nothing to compare with, so the test counts as skipped
    // and not as failed.
    if (ecb == nullptr)
        GTEST_SKIP() << "OpenSSL's legacy provider (Blowfish) cannot be loaded";
    const Bytes plain = fromHex("0123456789ABCDEF");
    // The attribute word 0x0040 asks for 64 key bits in ECB mode, so the reference gets the eight
    // bytes spelt out and no start vector.
    const Bytes expected = opensslCrypt(ecb, fromHex("6162630061626300"), {}, plain, true);
    EVP_CIPHER_free(ecb);
    uint8_t out[8];
    ASSERT_TRUE(cipher->encryptBlock(plain.data(), out));
    EXPECT_EQ(toHex(out, 8), toHex(expected));
    uint8_t back[8];
    ASSERT_TRUE(cipher->decryptBlock(out, back));
    EXPECT_EQ(toHex(back, 8), toHex(plain));
}

// One attribute word with what must come of it. The low 12 bits are the key length in bits and the
// next four the mode, 0 for ECB and 1 for CBC: 0x11C0 has 0x1C0 = 448 bits, so 56 bytes, and mode
// 1. Valid lengths run from 32 to 448 bits in steps of 8. For refused words keyBytes and cbc are
// not read.
struct AttributeCase {
    uint32_t word;
    bool accepted;
    int keyBytes;
    bool cbc;
};

const AttributeCase attributeCases[] = {
    {0x000011C0, true, 56, true},                                 // the writer's word
    {0x00001020, true, 4, true},                                  // shortest key
    {0x00001080, true, 16, true},  {0x00000040, true, 8, false},  // ECB
    {0xFFFF00C0, true, 24, false},                                // bits 16-31 ignored
    {0x123411C0, true, 56, true},  {0x00001018, false, 0, false}, // 24 bits: too short
    {0x000011C8, false, 0, false},                                // 456 bits: too long
    {0x00001021, false, 0, false},                                // not a multiple of 8
    {0x00001000, false, 0, false},                                // no key
    {0x00002080, false, 0, false},                                // mode 2
    {0x0000F080, false, 0, false},                                // mode 15
};

// GoogleTest finds this by the type of its argument, so it has to stay in the namespace of the
// struct. Without it a failing case would be shown as raw bytes.
void PrintTo(const AttributeCase &c, std::ostream *os)
{
    *os << "attribute word 0x" << std::hex << c.word;
}

class BlowfishAttributes : public ::testing::TestWithParam<AttributeCase>
{
};

TEST_P(BlowfishAttributes, AcceptsExactlyTheValidWords)
{
    const AttributeCase &c = GetParam();
    const QString password = QStringLiteral("attribute test");
    auto cipher = BlowfishCipher::initEncrypt(true, c.word, password);
    // Stands before the look for the legacy provider, so acceptance is tested even where OpenSSL
    // cannot be used.
    ASSERT_EQ(cipher != nullptr, c.accepted);
    if (!c.accepted)
        return;
    EVP_CIPHER *reference = fetchLegacyCipher(c.cbc ? "BF-CBC" : "BF-ECB");
    if (reference == nullptr)
        GTEST_SKIP() << "OpenSSL's legacy provider (Blowfish) cannot be loaded";
    // The key length and mode show in the output: compare with OpenSSL over three blocks.
    const Bytes plain = patternBytes(24, c.word);
    // CBC starts from eight zero bytes, ECB takes no vector at all. With a wrong key length or
    // mode the 24 bytes would not match.
    const Bytes expected = opensslCrypt(reference, passwordKey(password, size_t(c.keyBytes)),
                                        c.cbc ? Bytes(8, 0) : Bytes{}, plain, true);
    EVP_CIPHER_free(reference);
    Bytes out(24);
    ASSERT_TRUE(cipher->encryptData(plain.data(), 24, out.data()));
    EXPECT_EQ(toHex(out), toHex(expected));
}

INSTANTIATE_TEST_SUITE_P(Words, BlowfishAttributes, ::testing::ValuesIn(attributeCases),
                         qmtest::PrintedName());

// The password is UTF-8 text, and size is a whole number of 8-byte blocks, as the reference is
// compared without any rule for a partial last block.
struct OracleCase {
    const char *password;
    uint32_t word;
    size_t size;
};

// The sizes run from one block to 512 blocks. The literal with the escapes is split because "b"
// and "e" are hex digits too and would otherwise be read as part of \xBC. Its word 0x1080 asks for
// 128 bits, so this case runs with a 16-byte key.
const OracleCase oracleCases[] = {
    {"correct horse battery staple", 0x11C0, 8},
    {"correct horse battery staple", 0x11C0, 4096},
    {"x", 0x11C0, 1000},
    {"", 0x11C0, 64},
    {"\xC3\xBC"
     "ber-geheim \xE2\x9C\x93",
     0x1080, 328},
    {"a password that is longer than the fifty-six bytes of the longest key", 0x11C0, 72},
};

void PrintTo(const OracleCase &c, std::ostream *os)
{
    *os << "password \"" << c.password << "\", " << c.size << " bytes";
}

class BlowfishOracle : public ::testing::TestWithParam<OracleCase>
{
};

TEST_P(BlowfishOracle, WholeBlockCbcEqualsOpenSsl)
{
    const OracleCase &c = GetParam();
    EVP_CIPHER *cbc = fetchLegacyCipher("BF-CBC");
    if (cbc == nullptr)
        GTEST_SKIP() << "OpenSSL's legacy provider (Blowfish) cannot be loaded";
    const QString password = QString::fromUtf8(c.password);
    // Takes the length out of the word in bytes: 0x11C0 & 0xFFF is 448, and 448 / 8 is 56.
    const Bytes key = passwordKey(password, (c.word & 0xFFF) / 8);
    const Bytes plain = patternBytes(c.size, uint32_t(c.size));
    const Bytes expected = opensslCrypt(cbc, key, Bytes(8, 0), plain, true);
    EVP_CIPHER_free(cbc);

    auto encryptor = BlowfishCipher::initEncrypt(true, c.word, password);
    Bytes out(c.size);
    ASSERT_TRUE(encryptor->encryptData(plain.data(), int32_t(c.size), out.data()));
    EXPECT_EQ(toHex(out), toHex(expected));

    // A second object, because the first one's chain has moved on to the end of its output.
    auto decryptor = BlowfishCipher::initEncrypt(false, c.word, password);
    Bytes back(c.size);
    // Mind the order of the arguments: decryptData takes the output before the size, encryptData
    // the size before the output. The input is OpenSSL's text, so decryption is tested apart from
    // our own encryption.
    ASSERT_TRUE(decryptor->decryptData(expected.data(), back.data(), int32_t(c.size)));
    EXPECT_EQ(back, plain);
}

INSTANTIATE_TEST_SUITE_P(Cases, BlowfishOracle, ::testing::ValuesIn(oracleCases), qmtest::PrintedName());

TEST(BlowfishCipher, ChainRunsOnAcrossCalls)
{
    EVP_CIPHER *cbc = fetchLegacyCipher("BF-CBC");
    if (cbc == nullptr)
        GTEST_SKIP() << "OpenSSL's legacy provider (Blowfish) cannot be loaded";
    const QString password = QStringLiteral("chain");
    // A 16-byte check block and a payload behind it form one CBC stream from the zero vector.
    const Bytes check = patternBytes(16, 7);
    const Bytes payload = patternBytes(40, 8);
    Bytes joined = check;
    joined.insert(joined.end(), payload.begin(), payload.end());
    // The reference sees the 16 and 40 bytes as one message of 56, so it matches only if the
    // second call goes on from where the first stopped.
    const Bytes expected = opensslCrypt(cbc, passwordKey(password, 56), Bytes(8, 0), joined, true);
    EVP_CIPHER_free(cbc);

    auto writer = BlowfishCipher::initEncrypt(true, 0x11C0, password);
    Bytes out(56);
    ASSERT_TRUE(writer->encryptData(check.data(), 16, out.data()));
    // The first payload block is combined with the last cipher block of the check, bytes 8 to 15
    // of out. Starting again from zero here would change the output from byte 16 on.
    ASSERT_TRUE(writer->encryptData(payload.data(), 40, out.data() + 16));
    EXPECT_EQ(toHex(out), toHex(expected));

    auto reader = BlowfishCipher::initEncrypt(false, 0x11C0, password);
    Bytes back(56);
    // Reading is split at the same place, so the reader too must keep the last cipher block of the
    // first call for the second.
    ASSERT_TRUE(reader->decryptData(expected.data(), back.data(), 16));
    ASSERT_TRUE(reader->decryptData(expected.data() + 16, back.data() + 16, 40));
    EXPECT_EQ(back, joined);
}

TEST(BlowfishCipher, SecondDecryptionOnOneObjectContinuesTheChain)
{
    const QString password = QStringLiteral("once");
    const Bytes plain = patternBytes(24);
    Bytes cipherText(24);
    ASSERT_TRUE(BlowfishCipher::initEncrypt(true, 0x11C0, password)
                    ->encryptData(plain.data(), 24, cipherText.data()));

    auto reader = BlowfishCipher::initEncrypt(false, 0x11C0, password);
    Bytes first(24), second(24);
    ASSERT_TRUE(reader->decryptData(cipherText.data(), first.data(), 24));
    ASSERT_TRUE(reader->decryptData(cipherText.data(), second.data(), 24));
    EXPECT_EQ(first, plain);
    // After the first call the chain holds the last cipher block and no longer the zero vector, so
    // the first eight bytes come out combined with the wrong value. A caller who wants to read the
    // same data again needs a new object.
    EXPECT_NE(Bytes(second.begin(), second.begin() + 8), Bytes(plain.begin(), plain.begin() + 8));
    // Only the first block depends on the chain value.
    EXPECT_EQ(Bytes(second.begin() + 8, second.end()), Bytes(plain.begin() + 8, plain.end()));
}

// A plaintext size that ends inside a block, and the size of its cipher text, rounded up to the
// next multiple of 8: 9 becomes 16 and 1001 becomes 1008.
struct PartialCase {
    int32_t size;
    size_t cipherSize;
};

void PrintTo(const PartialCase &c, std::ostream *os)
{
    *os << c.size << " bytes";
}

class BlowfishPartial : public ::testing::TestWithParam<PartialCase>
{
};

TEST_P(BlowfishPartial, LastBlockRoundTripWritesExactlyThePlaintext)
{
    const PartialCase &c = GetParam();
    const QString password = QStringLiteral("tail");
    auto writer = BlowfishCipher::initEncrypt(true, 0x11C0, password);
    // The caller allocates by this answer, so it must be exactly what encryptData writes.
    ASSERT_EQ(size_t(writer->cipherSizeForPlainSize(c.size)), c.cipherSize);
    const Bytes plain = patternBytes(size_t(c.size));
    // Eight guard bytes of 0xEE lie behind the cipher text; a write past the end would change
    // them.
    Bytes cipherText(c.cipherSize + 8, 0xEE);
    ASSERT_TRUE(writer->encryptData(plain.data(), c.size, cipherText.data()));
    EXPECT_EQ(Bytes(cipherText.end() - 8, cipherText.end()), Bytes(8, 0xEE))
        << "written past the cipher size";

    auto reader = BlowfishCipher::initEncrypt(false, 0x11C0, password);
    // The guard begins right behind the plaintext, not at the next block border. With 9 bytes the
    // last block yields eight, and only the first of them may be written.
    Bytes back(size_t(c.size) + 8, 0xEE);
    // The size passed is that of the plaintext. The reader still has to take the whole last block
    // from its input, so the cipher text must be there in its rounded length.
    ASSERT_TRUE(reader->decryptData(cipherText.data(), back.data(), c.size));
    EXPECT_EQ(Bytes(back.begin(), back.begin() + c.size), plain);
    EXPECT_EQ(Bytes(back.end() - 8, back.end()), Bytes(8, 0xEE)) << "written past the plaintext size";
}

// Sizes on both sides of a block border are covered: 7 and 9 around 8, 15 just below 16. Whole
// blocks are left to the comparison with OpenSSL.
INSTANTIATE_TEST_SUITE_P(Sizes, BlowfishPartial,
                         ::testing::Values(PartialCase{1, 8}, PartialCase{7, 8}, PartialCase{9, 16},
                                           PartialCase{15, 16}, PartialCase{1001, 1008}),
                         qmtest::PrintedName());

} // namespace
