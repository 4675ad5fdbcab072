// Deleting the program's items from a real Secret Service (a private gnome-keyring): only items of
// the creator go, whatever their label, account or service; and the in-memory backend agrees.
#include "platform/keychain/Keychain.h"

#include <gtest/gtest.h>

using platform::keychain::codeFromString;
using platform::keychain::codeToString;
using platform::keychain::Item;
using platform::keychain::MemoryBackend;
using platform::keychain::SecretServiceBackend;

namespace
{

constexpr std::uint32_t kOurs = 0x516D5267;  // 'QmRg'
constexpr std::uint32_t kOther = 0x41424344; // 'ABCD'

const Item kItems[] = {
    {kOurs, "notes.qmrg", "notes.qmrg", "/home/a", "pw1"},
    {kOurs, "work.qmrg", "work.qmrg", "/home/a/docs", "pw2"},
    {kOther, "notes.qmrg", "notes.qmrg", "/home/a", "other program, same label"},
    {kOurs, "closed document.qmrg", "closed document.qmrg", "/media/stick", "pw3"},
};

} // namespace

TEST(KeychainCodes, FourCharacterCodesAsText)
{
    EXPECT_EQ(codeToString(kOurs), "QmRg");
    EXPECT_EQ(codeFromString("QmRg"), kOurs);
    EXPECT_EQ(codeFromString("QmR"), 0u);
    EXPECT_EQ(codeFromString("QmRgg"), 0u);
    EXPECT_EQ(codeFromString(QString::fromUtf8("Qm\xE2\x82\xAC"
                                               "g")),
              0u);
}

TEST(KeychainMemory, DeletesOnlyTheCreatorsItems)
{
    MemoryBackend memory;
    for (const Item &item : kItems)
        memory.items.append(item);
    EXPECT_EQ(memory.deleteItemsOfCreator(kOurs), 3u);
    ASSERT_EQ(memory.items.size(), 1);
    EXPECT_EQ(memory.items.first().creator, kOther);
    EXPECT_EQ(memory.deleteItemsOfCreator(kOurs), 0u);
}

TEST(KeychainSecretService, DeletesOnlyTheCreatorsItems)
{
    for (const Item &item : kItems)
        ASSERT_TRUE(SecretServiceBackend().storeItem(item));
    ASSERT_EQ(SecretServiceBackend::countItemsOfCreator(kOurs), 3);
    ASSERT_EQ(SecretServiceBackend::countItemsOfCreator(kOther), 1);

    SecretServiceBackend service;
    EXPECT_EQ(service.deleteItemsOfCreator(kOurs), 3u);
    EXPECT_EQ(SecretServiceBackend::countItemsOfCreator(kOurs), 0);
    EXPECT_EQ(SecretServiceBackend::countItemsOfCreator(kOther), 1);
    EXPECT_EQ(service.deleteItemsOfCreator(kOurs), 0u);
}
