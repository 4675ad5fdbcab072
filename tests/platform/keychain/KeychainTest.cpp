// Deleting the program's items from a real Secret Service (a private gnome-keyring): only items of
// the creator go, whatever their label, account or service; and the in-memory backend agrees.
#include "platform/keychain/Keychain.h"

#include <gtest/gtest.h>

#include <algorithm>

using platform::keychain::codeFromString;
using platform::keychain::codeToString;
using platform::keychain::Item;
using platform::keychain::MemoryBackend;
using platform::keychain::SecretServiceBackend;

namespace
{

// Stored high byte first: 0x51 is Q, 0x6D is m, 0x52 is R and 0x67 is g, which is the order in
// which codeToString has to give the letters.
constexpr std::uint32_t kOurs = 0x516D5267;  // 'QmRg'
constexpr std::uint32_t kOther = 0x41424344; // 'ABCD'

// Three items of ours and one of another creator. The third equals the first in everything but
// creator and password, so code that matched by label, account or folder alone would hit the wrong
// one. Tests below rely on positions 0 and 2, so keep the order.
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
    // Text that is not exactly four characters long gives 0, so 0 serves as the answer for "no
    // code".
    EXPECT_EQ(codeFromString("QmR"), 0u);
    EXPECT_EQ(codeFromString("QmRgg"), 0u);
    // Four characters, so the length is right, but the euro sign is U+20AC and does not fit in the
    // one byte each character has in the code.
    EXPECT_EQ(codeFromString(QString::fromUtf8("Qm\xE2\x82\xAC"
                                               "g")),
              0u);
}

TEST(KeychainMemory, DeletesOnlyTheCreatorsItems)
{
    MemoryBackend memory;
    // Appended directly instead of through storeItem, so this case depends on the deletion alone.
    for (const Item &item : kItems)
        memory.items.append(item);
    EXPECT_EQ(memory.deleteItemsOfCreator(kOurs), 3u);
    ASSERT_EQ(memory.items.size(), 1);
    EXPECT_EQ(memory.items.first().creator, kOther);
    EXPECT_EQ(memory.deleteItemsOfCreator(kOurs), 0u);
}

TEST(KeychainSecretService, DeletesOnlyTheCreatorsItems)
{
    // Each item goes in through a new temporary backend and is deleted through yet another one, so
    // the items must live in the service and not in the object.
    for (const Item &item : kItems)
        ASSERT_TRUE(SecretServiceBackend().storeItem(item));
    // Exact counts hold only if the service had no items of these two creators before. This test
    // leaves the kOther item behind.
    ASSERT_EQ(SecretServiceBackend::countItemsOfCreator(kOurs), 3);
    ASSERT_EQ(SecretServiceBackend::countItemsOfCreator(kOther), 1);

    SecretServiceBackend service;
    EXPECT_EQ(service.deleteItemsOfCreator(kOurs), 3u);
    EXPECT_EQ(SecretServiceBackend::countItemsOfCreator(kOurs), 0);
    EXPECT_EQ(SecretServiceBackend::countItemsOfCreator(kOther), 1);
    EXPECT_EQ(service.deleteItemsOfCreator(kOurs), 0u);
}

// The search and the replacement of the document roads, against the real service: a label finds
// only the creator's items of that label, whatever their folder; a store replaces only the item of
// the same file; the data comes back byte for byte, longer than 255 bytes too.
TEST(KeychainSecretService, FindsTheCreatorsItemsOfALabelAndReplacesOnlyTheSameFilesItem)
{
    SecretServiceBackend service;
    // Clears what an earlier test left, such as its kOther item, because the counts below are
    // exact.
    service.deleteItemsOfCreator(kOurs);
    service.deleteItemsOfCreator(kOther);
    // 302 bytes: 300 times x plus the two UTF-8 bytes of é, so both a length above 255 and bytes
    // outside ASCII are tried.
    const QByteArray longData = QByteArray(300, 'x') + "\xC3\xA9";
    // Against the first item, the second differs in folder, the third in creator and the fourth in
    // label, besides their passwords.
    const Item items[] = {
        {kOurs, "notes.qmrg", "notes.qmrg", "/home/a/", "pw a", 126},
        {kOurs, "notes.qmrg", "notes.qmrg", "/home/b/", longData, 126},
        {kOther, "notes.qmrg", "notes.qmrg", "/home/a/", "another program's", 126},
        {kOurs, "work.qmrg", "work.qmrg", "/home/a/", "pw work", 126},
    };
    for (const Item &item : items)
        ASSERT_TRUE(service.storeItem(item));

    const auto found = [&service](const QString &label) {
        QList<QByteArray> passwords;
        // Returning false asks for the next match, so every password is collected. The bytes are
        // copied deeply, so the list does not depend on the buffer passed to the callback.
        service.findPasswords(kOurs, label, [&passwords](const QByteArray &password) {
            passwords.append(QByteArray(password.constData(), password.size()));
            return false;
        });
        // Sorted so that the order in which the service answers does not matter; "pw a" comes
        // before the run of x.
        std::sort(passwords.begin(), passwords.end());
        return passwords;
    };
    EXPECT_EQ(found("notes.qmrg"), QList<QByteArray>({"pw a", longData}));
    EXPECT_EQ(found("missing.qmrg"), QList<QByteArray>());

    // Same creator, label and folder with a new password, so the store must overwrite: the count
    // stays at 3 and the item in /home/b/ keeps its data.
    Item replacement = items[0];
    replacement.password = "pw a, new";
    ASSERT_TRUE(service.storeItem(replacement));
    EXPECT_EQ(found("notes.qmrg"), QList<QByteArray>({"pw a, new", longData}));
    EXPECT_EQ(SecretServiceBackend::countItemsOfCreator(kOurs), 3);
    EXPECT_EQ(SecretServiceBackend::countItemsOfCreator(kOther), 1);

    int trials = 0;
    // Two items carry this label. The callback accepts the first, so a second call would raise
    // trials to 2.
    service.findPasswords(kOurs, "notes.qmrg", [&trials](const QByteArray &) { return ++trials == 1; });
    EXPECT_EQ(trials, 1) << "the search ends at the first password that reads the file";

    service.deleteItemsOfCreator(kOurs);
    service.deleteItemsOfCreator(kOther);
}

TEST(KeychainMemory, ReplacesOnlyTheSameFilesItemAndHonoursARefusal)
{
    MemoryBackend memory;
    for (const Item &item : kItems)
        ASSERT_TRUE(memory.storeItem(item));
    // Items 0 and 2 share label, account and folder, so the replacement must also compare the
    // creator to leave item 2 alone.
    Item replacement = kItems[0];
    replacement.password = "new";
    ASSERT_TRUE(memory.storeItem(replacement));
    ASSERT_EQ(memory.items.size(), 4);
    EXPECT_EQ(memory.items[0].password, "new");
    EXPECT_EQ(memory.items[2].password, "other program, same label");
    // A refused store has to return false and leave the old password in place, not drop it first.
    memory.refuseStores = true;
    replacement.password = "refused";
    EXPECT_FALSE(memory.storeItem(replacement));
    EXPECT_EQ(memory.items[0].password, "new");
}
