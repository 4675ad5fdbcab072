// AES: the FIPS-197 examples, the core's result codes, OpenSSL's CBC and CFB1 as oracles, and the
// attribute words and directions of RijndaelCipher.
#include "CipherTestSupport.h"

#include "store/RijndaelCipher.h"
#include "store/RijndaelCore.h"
#include "support/ParamNames.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cstring>
#include <memory>

using namespace ciphertest;

namespace
{

// Each example brings a key, its length in bits and the expected ciphertext; the plaintext
// fipsPlain is shared by all of them.
class Fips197 : public ::testing::TestWithParam<FipsExample>
{
};

// Works on the key schedule and the rounds alone, with raw bytes. The next test runs the same
// examples through the records, so a failure only there points to the record layer.
TEST_P(Fips197, RoundFunctionsBothDirections)
{
    const FipsExample &e = GetParam();
    const Bytes key = fromHex(e.key);
    const Bytes plain = fromHex(fipsPlain);
    // 60 words hold the longest schedule: a 256-bit key has 14 rounds, and 14 + 1 round keys of 4
    // words make 60.
    uint32_t rk[60];
    const int rounds = aesKeyScheduleEncrypt(rk, key.data(), e.bits);
    // The number of rounds follows from the key length: 128 / 32 + 6 = 10, then 12 for 192 bits
    // and 14 for 256.
    ASSERT_EQ(rounds, e.bits / 32 + 6);
    uint8_t out[16];
    aesEncryptRounds(rk, rounds, plain.data(), out);
    EXPECT_EQ(toHex(out, 16), e.cipher);

    uint32_t dk[60];
    // Decryption needs a schedule of its own, kept in a second array, but the number of rounds is
    // the same.
    ASSERT_EQ(aesKeyScheduleDecrypt(dk, key.data(), e.bits), rounds);
    uint8_t back[16];
    aesDecryptRounds(dk, rounds, out, back);
    EXPECT_EQ(toHex(back, 16), fipsPlain);
}

// Here the key comes as hex digits and the mode from a cipher record. The direction is fixed when
// a key record is made, so a round trip takes two of them.
TEST_P(Fips197, RecordsInEcbModeBothDirections)
{
    const FipsExample &e = GetParam();
    AesCipherRecord cipher;
    ASSERT_EQ(aesModeInit(&cipher, aesModeECB, nullptr), aesResultSuccess);
    AesKeyRecord encryptKey, decryptKey;
    ASSERT_EQ(aesKeyFromHex(&encryptKey, aesDirectionEncrypt, e.bits, e.key), aesResultSuccess);
    ASSERT_EQ(aesKeyFromHex(&decryptKey, aesDirectionDecrypt, e.bits, e.key), aesResultSuccess);
    EXPECT_EQ(encryptKey.Nr, e.bits / 32 + 6);

    const Bytes plain = fromHex(fipsPlain);
    uint8_t out[16];
    // Lengths are given in bits, and a successful call answers the number of bits it processed:
    // 128 is one block.
    ASSERT_EQ(aesEncryptBlocks(&cipher, &encryptKey, plain.data(), 128, out), 128);
    EXPECT_EQ(toHex(out, 16), e.cipher);
    uint8_t back[16];
    ASSERT_EQ(aesDecryptBlocks(&cipher, &decryptKey, out, 128, back), 128);
    EXPECT_EQ(toHex(back, 16), fipsPlain);
}

INSTANTIATE_TEST_SUITE_P(Appendix, Fips197, ::testing::ValuesIn(fipsExamples),
                         [](const auto &info) { return "Key" + std::to_string(info.param.bits); });

// The key is in lower case and the plaintext in upper case, so this also shows that key digits are
// accepted in either case; toHex answers upper case.
TEST(RijndaelCore, FipsAppendixBAndLowerCaseMaterial)
{
    AesCipherRecord cipher;
    ASSERT_EQ(aesModeInit(&cipher, aesModeECB, nullptr), aesResultSuccess);
    AesKeyRecord key;
    ASSERT_EQ(aesKeyFromHex(&key, aesDirectionEncrypt, 128, "2b3f4c92420bce57e3989dce43c2c7c5"),
              aesResultSuccess);
    const Bytes plain = fromHex("3243F6A8885A308D313198A2E0370734");
    uint8_t out[16];
    ASSERT_EQ(aesEncryptBlocks(&cipher, &key, plain.data(), 128, out), 128);
    EXPECT_EQ(toHex(out, 16), "3925841D02DC09FBDC118597196A0B32");
}

TEST(RijndaelCore, ResultCodes)
{
    AesKeyRecord key;
    EXPECT_EQ(aesKeyFromHex(nullptr, 0, 128, "00"), aesResultNoKeyRecord);
    // Directions are 0 for encryption and 1 for decryption, so 2 is the first value outside the
    // range.
    EXPECT_EQ(aesKeyFromHex(&key, 2, 128, fipsPlain), aesResultBadDirection);
    // 129 shows that the length has to match exactly and isn't rounded down to 128.
    for (int bits : {0, 64, 129, 320, 512})
        EXPECT_EQ(aesKeyFromHex(&key, 0, bits, fipsPlain), aesResultBadKeyMaterial) << bits;
    // The bad digit is the last of 32, so it is found only if the material is checked to its end.
    EXPECT_EQ(aesKeyFromHex(&key, 0, 128, "00112233445566778899AABBCCDDEEFG"), aesResultBadKeyMaterial);
    EXPECT_EQ(aesKeyFromHex(&key, 0, 128, "0011"), aesResultBadKeyMaterial) << "too few digits";
    // This success has to come right before the next case, because it leaves valid digits in the
    // record for the null material to reuse.
    EXPECT_EQ(aesKeyFromHex(&key, 0, 128, fipsPlain), aesResultSuccess);
    // Null material reuses the digits already in the record.
    EXPECT_EQ(aesKeyFromHex(&key, 1, 128, nullptr), aesResultSuccess);

    AesCipherRecord cipher;
    EXPECT_EQ(aesModeInit(&cipher, 0, nullptr), aesResultBadMode);
    EXPECT_EQ(aesModeInit(&cipher, 4, nullptr), aesResultBadMode);
    // As with the key, the bad digit stands last, which shows that the whole vector is checked.
    EXPECT_EQ(aesModeInit(&cipher, aesModeCBC, "000102030405060708090A0B0C0D0E0X"), aesResultBadIV);
    EXPECT_EQ(aesModeInit(&cipher, aesModeCBC, "0001"), aesResultBadIV) << "too few digits";
    // Lower-case digits are accepted, and the record keeps the vector as 16 binary bytes, not as
    // text.
    EXPECT_EQ(aesModeInit(&cipher, aesModeCBC, "000102030405060708090a0b0c0d0e0f"), aesResultSuccess);
    EXPECT_EQ(toHex(cipher.IV, 16), "000102030405060708090A0B0C0D0E0F");
}

TEST(RijndaelCore, BlockFunctionStatesAndLengths)
{
    // The two records hold the same key for opposite directions, so the refusals below depend on
    // the direction alone.
    AesKeyRecord encryptKey, decryptKey;
    ASSERT_EQ(aesKeyFromHex(&encryptKey, 0, 128, fipsPlain), aesResultSuccess);
    ASSERT_EQ(aesKeyFromHex(&decryptKey, 1, 128, fipsPlain), aesResultSuccess);
    AesCipherRecord ecb, cbc, cfb1;
    aesModeInit(&ecb, aesModeECB, nullptr);
    aesModeInit(&cbc, aesModeCBC, nullptr);
    aesModeInit(&cfb1, aesModeCFB1, nullptr);
    uint8_t in[48] = {};
    uint8_t out[48];

    EXPECT_EQ(aesEncryptBlocks(nullptr, &encryptKey, in, 128, out), aesResultBadState);
    EXPECT_EQ(aesEncryptBlocks(&ecb, nullptr, in, 128, out), aesResultBadState);
    EXPECT_EQ(aesDecryptBlocks(nullptr, &decryptKey, in, 128, out), aesResultBadState);
    // Encrypting with a decryption key is refused in each of the three modes, CFB1 included.
    for (AesCipherRecord *record : {&ecb, &cbc, &cfb1})
        EXPECT_EQ(aesEncryptBlocks(record, &decryptKey, in, 128, out), aesResultBadState);
    EXPECT_EQ(aesDecryptBlocks(&ecb, &encryptKey, in, 128, out), aesResultBadState);
    EXPECT_EQ(aesDecryptBlocks(&cbc, &encryptKey, in, 128, out), aesResultBadState);
    // CFB makes its key stream by encrypting the shift register in both directions, so decrypting
    // needs the forward schedule and the encryption key is right here.
    EXPECT_EQ(aesDecryptBlocks(&cfb1, &encryptKey, in, 128, out), 128)
        << "CFB1 decrypts with the encryption key";

    // The mode is set directly because aesModeInit would refuse it. The block functions therefore
    // have to check the mode themselves.
    AesCipherRecord broken;
    broken.mode = 9;
    EXPECT_EQ(aesEncryptBlocks(&broken, &encryptKey, in, 128, out), aesResultBadState);
    EXPECT_EQ(aesDecryptBlocks(&broken, &decryptKey, in, 128, out), aesResultBadState);

    // Null input, a zero length and a negative length all give the same answer and aren't treated
    // as a bad state.
    EXPECT_EQ(aesEncryptBlocks(&ecb, &encryptKey, nullptr, 128, out), aesResultNothingToDo);
    EXPECT_EQ(aesEncryptBlocks(&ecb, &encryptKey, in, 0, out), aesResultNothingToDo);
    EXPECT_EQ(aesEncryptBlocks(&ecb, &encryptKey, in, -128, out), aesResultNothingToDo);

    // The filler shows which bytes were written. 200 bits hold one whole block and 72 bits over,
    // so only the first 16 bytes of the output change.
    std::memset(out, 0xEE, sizeof out);
    EXPECT_EQ(aesEncryptBlocks(&ecb, &encryptKey, in, 200, out), 128);
    EXPECT_NE(out[0], 0xEE);
    EXPECT_EQ(out[16], 0xEE) << "trailing bits are ignored";
    std::memset(out, 0xEE, sizeof out);
    // 100 bits are less than one block: the answer is 0 processed bits, and the whole buffer keeps
    // its filler.
    EXPECT_EQ(aesEncryptBlocks(&ecb, &encryptKey, in, 100, out), 0);
    EXPECT_EQ(Bytes(out, out + 48), Bytes(48, 0xEE));
    EXPECT_EQ(aesDecryptBlocks(&ecb, &decryptKey, in, 100, out), 0);
    EXPECT_EQ(aesEncryptBlocks(&ecb, &encryptKey, in, 384, out), 384);
}

struct CbcCase {
    int bits;
    const char *ivHex; // null: the zero vector
    // The size must be a multiple of 16, since no padding is added, and at least 32, because the
    // test splits the data into two calls that each need a block.
    size_t size;
};

// GoogleTest finds this overload by argument type and uses it to print the parameter instead of
// dumping its bytes.
void PrintTo(const CbcCase &c, std::ostream *os)
{
    *os << c.bits << "-bit key, " << (c.ivHex ? c.ivHex : "zero vector") << ", " << c.size << " bytes";
}

class RijndaelCbcOracle : public ::testing::TestWithParam<CbcCase>
{
};

// The lengths used are 128, 192 and 256, so the default stands for 256. OpenSSL owns the returned
// objects, and unlike fetched ciphers they must not be freed.
const EVP_CIPHER *opensslAes(int bits, bool cfb1)
{
    switch (bits) {
    case 128:
        return cfb1 ? EVP_aes_128_cfb1() : EVP_aes_128_cbc();
    case 192:
        return cfb1 ? EVP_aes_192_cfb1() : EVP_aes_192_cbc();
    default:
        return cfb1 ? EVP_aes_256_cfb1() : EVP_aes_256_cbc();
    }
}

TEST_P(RijndaelCbcOracle, CoreEqualsOpenSslAndChainsAcrossCalls)
{
    const CbcCase &c = GetParam();
    // The key length also seeds the pattern, so the three key sizes don't merely use longer or
    // shorter pieces of one key.
    const Bytes key = patternBytes(size_t(c.bits / 8), uint32_t(c.bits));
    const std::string keyHex = toHex(key);
    const Bytes iv = c.ivHex ? fromHex(c.ivHex) : Bytes(16, 0);
    const Bytes plain = patternBytes(c.size, 99);
    // OpenSSL encrypts everything in one call, while the core takes two below. Equal output
    // therefore also proves that the split leaves no trace.
    const Bytes expected = opensslCrypt(opensslAes(c.bits, false), key, iv, plain, true);
    ASSERT_EQ(expected.size(), c.size);

    AesKeyRecord encryptKey, decryptKey;
    ASSERT_EQ(aesKeyFromHex(&encryptKey, 0, c.bits, keyHex.c_str()), aesResultSuccess);
    ASSERT_EQ(aesKeyFromHex(&decryptKey, 1, c.bits, keyHex.c_str()), aesResultSuccess);
    AesCipherRecord encryptor, decryptor;
    ASSERT_EQ(aesModeInit(&encryptor, aesModeCBC, c.ivHex), aesResultSuccess);
    ASSERT_EQ(aesModeInit(&decryptor, aesModeCBC, c.ivHex), aesResultSuccess);

    // Split into two calls: the chain carries over in the record.
    const int firstBits = int(c.size / 32 * 128);
    // The first part is half the blocks, rounded down. 48 bytes give 48 / 32 * 128 = 128 bits and
    // leave 256; 160 bytes give 640 and 640.
    const int secondBits = int(c.size * 8) - firstBits;
    Bytes out(c.size);
    ASSERT_EQ(aesEncryptBlocks(&encryptor, &encryptKey, plain.data(), firstBits, out.data()), firstBits);
    ASSERT_EQ(aesEncryptBlocks(&encryptor, &encryptKey, plain.data() + firstBits / 8, secondBits,
                               out.data() + firstBits / 8),
              secondBits);
    EXPECT_EQ(toHex(out), toHex(expected));
    // After encryption the record's vector is the last ciphertext block, the one a further call
    // would chain on.
    EXPECT_EQ(toHex(encryptor.IV, 16), toHex(expected.data() + c.size - 16, 16));

    // In place, as a reader may do.
    Bytes back = expected;
    // In CBC each ciphertext block is still needed to decrypt the one after it. With input and
    // output the same buffer, the core has to keep it before overwriting it.
    ASSERT_EQ(aesDecryptBlocks(&decryptor, &decryptKey, back.data(), int(c.size * 8), back.data()),
              int(c.size * 8));
    EXPECT_EQ(back, plain);
}

// The cases cover each key length with the zero vector and two given vectors, one in upper case
// and one in lower case.
INSTANTIATE_TEST_SUITE_P(Cases, RijndaelCbcOracle,
                         ::testing::Values(CbcCase{128, nullptr, 64}, CbcCase{192, nullptr, 160},
                                           CbcCase{256, nullptr, 4096},
                                           CbcCase{128, "F0E1D2C3B4A5968778695A4B3C2D1E0F", 48},
                                           CbcCase{256, "000102030405060708090a0b0c0d0e0f", 32}),
                         qmtest::PrintedName());

// The parameter is the key length in bits.
class RijndaelCfb1Oracle : public ::testing::TestWithParam<int>
{
};

TEST_P(RijndaelCfb1Oracle, CoreEqualsOpenSslBothWays)
{
    const int bits = GetParam();
    const Bytes key = patternBytes(size_t(bits / 8), 5);
    const std::string keyHex = toHex(key);
    const char ivHex[] = "0F0E0D0C0B0A09080706050403020100";
    const Bytes plain = patternBytes(48, 6);
    const Bytes expected = opensslCrypt(opensslAes(bits, true), key, fromHex(ivHex), plain, true);
    ASSERT_EQ(expected.size(), plain.size());

    AesKeyRecord encryptKey, decryptKey;
    ASSERT_EQ(aesKeyFromHex(&encryptKey, 0, bits, keyHex.c_str()), aesResultSuccess);
    ASSERT_EQ(aesKeyFromHex(&decryptKey, 1, bits, keyHex.c_str()), aesResultSuccess);
    // Each run needs its own cipher record, because the vector in it moves on with the data. A
    // second decryption with a used record would start from the wrong state.
    AesCipherRecord encryptor, decryptor, decryptorWithEncryptKey;
    ASSERT_EQ(aesModeInit(&encryptor, aesModeCFB1, ivHex), aesResultSuccess);
    ASSERT_EQ(aesModeInit(&decryptor, aesModeCFB1, ivHex), aesResultSuccess);
    ASSERT_EQ(aesModeInit(&decryptorWithEncryptKey, aesModeCFB1, ivHex), aesResultSuccess);

    Bytes out(48);
    ASSERT_EQ(aesEncryptBlocks(&encryptor, &encryptKey, plain.data(), 128, out.data()), 128);
    // The second call goes on where the first stopped, so the shift register has to carry over in
    // the record just as the CBC chain does.
    ASSERT_EQ(aesEncryptBlocks(&encryptor, &encryptKey, plain.data() + 16, 256, out.data() + 16), 256);
    EXPECT_EQ(toHex(out), toHex(expected));

    Bytes back = expected;
    // Decrypts in place with the decryption key. The run after it uses the encryption key on a
    // separate buffer, and both must give the plaintext.
    ASSERT_EQ(aesDecryptBlocks(&decryptor, &decryptKey, back.data(), 384, back.data()), 384);
    EXPECT_EQ(back, plain);
    Bytes again(48);
    ASSERT_EQ(aesDecryptBlocks(&decryptorWithEncryptKey, &encryptKey, expected.data(), 384, again.data()),
              384);
    EXPECT_EQ(again, plain);
}

INSTANTIATE_TEST_SUITE_P(KeySizes, RijndaelCfb1Oracle, ::testing::Values(128, 192, 256),
                         qmtest::PrintedName());

// For a refused word, keyBits and mode are only fillers, since the test returns before it reads
// them.
struct AttributeCase {
    uint32_t word;
    bool accepted;
    int keyBits;
    const char *mode; // "ECB", "CBC", "CFB1"
};

// The low 12 bits are the key length in bits and the next four the mode: 0 for ECB, 1 for CBC, 2
// for CFB1. 0x10C0 is thus CBC with 0x0C0 = 192 bits, while 0x1081 asks for 129 bits and is
// refused.
const AttributeCase attributeCases[] = {
    {0x00001080, true, 128, "CBC"}, {0x000010C0, true, 192, "CBC"},
    {0x00001100, true, 256, "CBC"}, {0x00002100, true, 256, "CFB1"},
    {0x00000080, true, 128, "ECB"}, {0xABCD1100, true, 256, "CBC"}, // bits 16-31 ignored
    {0x00001040, false, 0, ""},                                     // 64 bits
    {0x00001140, false, 0, ""},                                     // 320 bits
    {0x00001081, false, 0, ""},     {0x00003080, false, 0, ""},     // mode 3
    {0x0000F100, false, 0, ""},     {0x000011C0, false, 0, ""},     // the Blowfish writer's word
};

void PrintTo(const AttributeCase &c, std::ostream *os)
{
    *os << "attribute word 0x" << std::hex << c.word;
}

class RijndaelAttributes : public ::testing::TestWithParam<AttributeCase>
{
};

// An accepted word must do more than yield an object: its output is compared with OpenSSL using
// the key length and mode that the table gives for it.
TEST_P(RijndaelAttributes, AcceptsExactlyTheValidWords)
{
    const AttributeCase &c = GetParam();
    const QString password = QStringLiteral("rijndael attributes");
    auto encryptor = RijndaelCipher::initEncrypt(true, c.word, password);
    auto decryptor = RijndaelCipher::initEncrypt(false, c.word, password);
    // A refused word gives a null pointer. Both directions have to agree with the table, and the
    // assertions protect the calls further down.
    ASSERT_EQ(encryptor != nullptr, c.accepted);
    ASSERT_EQ(decryptor != nullptr, c.accepted);
    if (!c.accepted)
        return;

    // The key is derived here apart from RijndaelCipher, at the length the word asks for: 192 bits
    // take 24 bytes.
    const Bytes key = passwordKey(password, size_t(c.keyBits / 8));
    const Bytes plain = patternBytes(64, c.word);
    const std::string mode = c.mode;
    const EVP_CIPHER *reference = mode == "CFB1"     ? opensslAes(c.keyBits, true)
                                  : mode == "CBC"    ? opensslAes(c.keyBits, false)
                                  : c.keyBits == 128 ? EVP_aes_128_ecb()
                                  : c.keyBits == 192 ? EVP_aes_192_ecb()
                                                     : EVP_aes_256_ecb();
    // ECB has no chaining value, so an empty vector is passed. The other two modes start from one
    // zero block, as RijndaelCipher is expected to do.
    const Bytes expected = opensslCrypt(reference, key, mode == "ECB" ? Bytes{} : Bytes(16, 0), plain, true);
    Bytes out(64);
    ASSERT_TRUE(encryptor->encryptData(plain.data(), 64, out.data()));
    EXPECT_EQ(toHex(out), toHex(expected));
    Bytes back(64);
    // The arguments are ordered differently from encryptData: here the output comes before the
    // size.
    ASSERT_TRUE(decryptor->decryptData(expected.data(), back.data(), 64));
    EXPECT_EQ(back, plain);
}

INSTANTIATE_TEST_SUITE_P(Words, RijndaelAttributes, ::testing::ValuesIn(attributeCases),
                         qmtest::PrintedName());

TEST(RijndaelCipher, WorksOnlyInItsDirection)
{
    const QString password = QStringLiteral("direction");
    uint8_t block[16] = {1, 2, 3};
    uint8_t out[16];
    // The words select ECB and CBC with a 128-bit key, the two modes in which the direction binds
    // both ways.
    for (uint32_t word : {0x0080u, 0x1080u}) {
        SCOPED_TRACE(word);
        auto decryptor = RijndaelCipher::initEncrypt(false, word, password);
        auto encryptor = RijndaelCipher::initEncrypt(true, word, password);
        // Use in the wrong direction is reported with false, for the single-block call as well as
        // for the one that takes a length.
        EXPECT_FALSE(decryptor->encryptBlock(block, out));
        EXPECT_FALSE(decryptor->encryptData(block, 16, out));
        EXPECT_FALSE(encryptor->decryptBlock(block, out));
        EXPECT_FALSE(encryptor->decryptData(block, out, 16));
    }
    // In CFB1 an encrypting object still decrypts, and a decrypting one never encrypts.
    auto encryptor = RijndaelCipher::initEncrypt(true, 0x2080, password);
    // 0x2080 is CFB1 with a 128-bit key. Its decryption runs on the encryption key, which is why
    // the encrypting object can do both.
    auto decryptor = RijndaelCipher::initEncrypt(false, 0x2080, password);
    EXPECT_TRUE(encryptor->decryptBlock(block, out));
    EXPECT_FALSE(decryptor->encryptBlock(block, out));
}

TEST(RijndaelCipher, TwoOneBlockCallsEqualOneTwoBlockCall)
{
    const QString password = QStringLiteral("two blocks");
    const Bytes plain = patternBytes(32, 3);
    // Two objects are needed because the chain lives in the object: a shared one would start the
    // second run from the end of the first.
    auto split = RijndaelCipher::initEncrypt(true, 0x1100, password);
    auto whole = RijndaelCipher::initEncrypt(true, 0x1100, password);
    Bytes a(32), b(32);
    ASSERT_TRUE(split->encryptData(plain.data(), 16, a.data()));
    // This block has to chain on the ciphertext of the first call. Were the chain reset between
    // calls, the second half would differ from the whole run.
    ASSERT_TRUE(split->encryptData(plain.data() + 16, 16, a.data() + 16));
    ASSERT_TRUE(whole->encryptData(plain.data(), 32, b.data()));
    EXPECT_EQ(a, b);
}

TEST(RijndaelCipher, SeventeenBytesTakeTwoBlocks)
{
    const QString password = QStringLiteral("seventeen");
    auto encryptor = RijndaelCipher::initEncrypt(true, 0x1080, password);
    auto decryptor = RijndaelCipher::initEncrypt(false, 0x1080, password);
    // The ciphertext size is rounded up to whole blocks of 16, so a caller has to provide 32 bytes
    // for 17.
    ASSERT_EQ(encryptor->cipherSizeForPlainSize(17), 32);
    const Bytes plain = patternBytes(17);
    // The buffer is 8 bytes longer than the ciphertext, and these must keep their filler, which
    // shows that nothing is written past the second block.
    Bytes cipherText(40, 0xEE);
    ASSERT_TRUE(encryptor->encryptData(plain.data(), 17, cipherText.data()));
    EXPECT_EQ(Bytes(cipherText.begin() + 32, cipherText.end()), Bytes(8, 0xEE));
    Bytes back(20, 0xEE);
    // The size given is that of the plaintext. Both cipher blocks are needed to recover byte 17,
    // yet only 17 bytes may be written, so the last 3 of the 20 keep their filler.
    ASSERT_TRUE(decryptor->decryptData(cipherText.data(), back.data(), 17));
    EXPECT_EQ(Bytes(back.begin(), back.begin() + 17), plain);
    EXPECT_EQ(Bytes(back.begin() + 17, back.end()), Bytes(3, 0xEE));
}

} // namespace
