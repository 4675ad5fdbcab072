// The registry maps the two cipher ids to makers of fresh, working ciphers.
#include "CipherTestSupport.h"

#include "store/BlowfishCipher.h"
#include "store/CipherRegistry.h"
#include "store/RijndaelCipher.h"

#include <gtest/gtest.h>

using namespace ciphertest;

namespace
{

uint32_t fourCharCode(const char (&code)[5])
{
    return uint32_t(uint8_t(code[0])) << 24 | uint32_t(uint8_t(code[1])) << 16 |
           uint32_t(uint8_t(code[2])) << 8 | uint32_t(uint8_t(code[3]));
}

TEST(CipherRegistry, HoldsExactlyTheTwoCiphersUnderTheirIds)
{
    const CipherDictionary dictionary = standardCipherDictionary();
    EXPECT_EQ(dictionary.size(), 2u);
    EXPECT_EQ(RijndaelCipher::cipherID(), fourCharCode("RIJN"));
    EXPECT_EQ(BlowfishCipher::cipherID(), fourCharCode("BFSH"));
    ASSERT_TRUE(dictionary.count(0x52494A4E));
    ASSERT_TRUE(dictionary.count(0x42465348));
    EXPECT_FALSE(dictionary.count(0));
    EXPECT_FALSE(dictionary.count(fourCharCode("BFSh")));

    auto rijndael = dictionary.at(0x52494A4E)(false, 0x1080, QStringLiteral("pw"));
    auto blowfish = dictionary.at(0x42465348)(false, 0x11C0, QStringLiteral("pw"));
    ASSERT_TRUE(rijndael && blowfish);
    EXPECT_EQ(rijndael->blockSize(), 16);
    EXPECT_EQ(blowfish->blockSize(), 8);
    // Each ciphers' own refusals pass through.
    EXPECT_FALSE(dictionary.at(0x52494A4E)(false, 0x11C0, QStringLiteral("pw")));
    EXPECT_FALSE(dictionary.at(0x42465348)(false, 0x2080, QStringLiteral("pw")));
}

TEST(CipherRegistry, ReaderObjectFromTheRegistryOpensWhatTheWriterMade)
{
    const QString password = QStringLiteral("s\xC3\xA9same");
    const Bytes check = patternBytes(16, 1);
    const Bytes payload = patternBytes(1234, 2);

    // The writer: one Blowfish CBC object for the check block and then the payload.
    auto writer = BlowfishCipher::initEncrypt(true, 0x000011C0, password);
    const int32_t payloadCipherSize = writer->cipherSizeForPlainSize(1234);
    ASSERT_EQ(payloadCipherSize, 1240);
    Bytes file(16 + size_t(payloadCipherSize));
    ASSERT_TRUE(writer->encryptData(check.data(), 16, file.data()));
    ASSERT_TRUE(writer->encryptData(payload.data(), 1234, file.data() + 16));

    // The reader: a fresh object made through the registry from the header's id and word.
    const CipherDictionary dictionary = standardCipherDictionary();
    auto reader = dictionary.at(BlowfishCipher::cipherID())(false, 0x000011C0, password);
    ASSERT_TRUE(reader);
    Bytes checkBack(16), payloadBack(1234);
    ASSERT_TRUE(reader->decryptData(file.data(), checkBack.data(), 16));
    ASSERT_TRUE(reader->decryptData(file.data() + 16, payloadBack.data(), 1234));
    EXPECT_EQ(checkBack, check);
    EXPECT_EQ(payloadBack, payload);

    // A wrong password shows in the check block.
    auto wrong = dictionary.at(BlowfishCipher::cipherID())(false, 0x000011C0, QStringLiteral("sesame"));
    ASSERT_TRUE(wrong->decryptData(file.data(), checkBack.data(), 16));
    EXPECT_NE(checkBack, check);
}

} // namespace
