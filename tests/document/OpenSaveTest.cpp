// The open and save roads of a document, on real files: the input files are made by an independent
// writer (OpenSSL and zlib), the saved files are checked by decrypting them with OpenSSL, and the
// keychain is the in-memory backend. The password sheet is driven through its own fields.
#include "DocumentTestSupport.h"
#include "store/DocumentFileSupport.h"

#include "document/CipherRegistryProvider.h"
#include "document/KeychainItems.h"
#include "document/PasswordPanel.h"
#include "platform/files/SaveFile.h"
#include "platform/keychain/Keychain.h"
#include "platform/ui/Alert.h"
#include "platform/ui/MenuValidation.h"
#include "platform/ui/RunLoop.h"
#include "support/MenuCommands.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace doctest;
using platform::ui::Alert;
using platform::ui::DocumentController;
using platform::ui::SaveOperation;
using Command = DocumentMenus::Command;

namespace
{

// The controller's default type and the type passed to each saveToFile and dataOfType call below.
const QString kType = QStringLiteral("QuillMarigold Document");

// Every row of the tables below has a name.
struct RowName {
    // A template, so one functor serves each row struct that has a name member. GoogleTest accepts
    // only letters, digits and underscores in these names.
    template <class T> std::string operator()(const testing::TestParamInfo<T> &info) const
    {
        return info.param.name;
    }
};

// A file that cannot be opened answers the same empty array as an empty file. archiveDecryptedWith
// turns both away by their size.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// QFile buffers what it is given, so a full disk may show up no earlier than flush; its result
// counts as much as the number of bytes written.
bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
}

// The file decrypts under password with OpenSSL: its check block reads the same both ways and the
// tree's bytes inflate with zlib. Answers the inflated archive (empty when it does not).
QByteArray archiveDecryptedWith(const QByteArray &file, const QString &password)
{
    // The size is checked before any field is read: the fixed fields used here end at byte 34, and
    // anything under 60 bytes is turned away with them.
    if (file.size() < 60 || !file.startsWith("*QuillMarigold!*"))
        return {};
    // After the 16 bytes of the opening mark come the version at 16 and the cipher at 18. The
    // tree's size at 26 and the payload's at 30 are separate numbers, and both are needed below.
    const quint16 version = be16(file, 16);
    const quint32 cipher = be32(file, 18);
    const quint32 treeSize = be32(file, 26);
    const quint32 payloadSize = be32(file, 30);
    // Where the check block begins depends on the file's version, so the offset cannot be a
    // constant.
    const int offset = checkBlockOffset(version);
    // The check block and the payload are decrypted in one call because they form one CBC chain:
    // the payload's first block needs the encrypted check block before it.
    const QByteArray plain =
        opensslCbc(cipher, password, file.mid(offset, 16 + qsizetype(payloadSize)), false);
    // Byte i must equal byte 15 - i, eight pairs in all. A wrong password gives bytes that look
    // random, and these would pass about once in 2^64 tries. The size is tested before the
    // indexing, so a failed decryption answers empty.
    for (int i = 0; i < 8; ++i)
        if (plain.size() < 16 || plain[i] != plain[15 - i])
            return {};
    // The tree starts after the 16 check bytes. Only treeSize bytes go to zlib, since the payload
    // may be longer than the compressed tree.
    return zlibUncompressed(plain.mid(16, treeSize));
}

// The tests lean on these contents: the password "secret", a lock delay of 300 seconds, and a tree
// with Bank and Mail at the top and 3 items in the recursive count. A change here has to be
// followed in their expectations.
QByteArray sampleFile(const QString &password = QStringLiteral("secret"), quint16 lockSeconds = 300)
{
    FileSpec spec;
    spec.password = password;
    spec.tree = versionedTree(336);
    spec.lockSeconds = lockSeconds;
    return buildFile(spec);
}

class OpenSaveTest : public DocumentFixture
{
  protected:
    void SetUp() override
    {
        DocumentFixture::SetUp();
        ASSERT_TRUE(m_dir.isValid());
        cipherregistryprovider::setCipherDictionary(standardCipherDictionary());
        platform::keychain::setBackendForTesting(&keychain);
        // The controller makes the documents that open() asks for, so it needs the type and the
        // factory before the first file is opened.
        DocumentController::shared().setDefaultType(kType);
        DocumentController::shared().setDocumentFactory([] { return new QuillMarigoldDocument; });
        // An alert is answered with its first button at once, so no test waits for a click, and
        // its texts are kept as "message|details|button". Alerts attached to a window as a sheet
        // do not end here: the tests of failed saves find them still up.
        Alert::setAnswererForTesting([this](const Alert &alert) {
            alerts.append(alert.messageText + QLatin1Char('|') + alert.informativeText + QLatin1Char('|') +
                          alert.buttonTitle(0));
            return Alert::FirstButtonReturn;
        });
        // Only the base name is kept, so the expectations do not depend on where the sounds are
        // installed.
        platform::ui::setSoundPlayerForTesting(
            [this](const QString &path) { sounds.append(QFileInfo(path).baseName()); });
        platform::ui::setBeepHandlerForTesting([] {});
    }

    void TearDown() override
    {
        // Save faults and the scheduler go first. A ManualScheduler lives in the test's body and
        // is already destroyed when TearDown runs, so nothing may be scheduled on it while the
        // base class cleans up.
        platform::files::setSaveFaultForTesting({});
        platform::ui::setSchedulerForTesting(nullptr);
        DocumentFixture::TearDown();
        // The others stay until the base class is done, so whatever it closes still meets them.
        // They must go before the fixture does: the lambdas hold this, and the keychain backend is
        // a member.
        DocumentController::shared().setDocumentFactory({});
        Alert::setAnswererForTesting({});
        platform::ui::setSoundPlayerForTesting({});
        platform::ui::setBeepHandlerForTesting({});
        platform::keychain::setBackendForTesting(nullptr);
        cipherregistryprovider::setCipherDictionary({});
    }

    QString path(const QString &name) const { return m_dir.filePath(name); }

    QString writeSample(const QString &name, const QByteArray &bytes = sampleFile())
    {
        const QString file = path(name);
        // Names may contain folders, such as "home/notes.quillmarigold", which are made here. The
        // checks are EXPECT since GoogleTest's ASSERT cannot be used in a function that returns a
        // value.
        EXPECT_TRUE(QDir().mkpath(QFileInfo(file).path()));
        EXPECT_TRUE(writeAll(file, bytes));
        return file;
    }

    // Opens as the application does (a path on the command line, File ▸ Open, a file manager).
    QuillMarigoldDocument *open(const QString &file)
    {
        QString error;
        // Null when nothing was opened or the document is of another class. That is recorded as a
        // failure but does not stop the test, so callers that go on to use the document check it
        // themselves.
        auto *document = qobject_cast<QuillMarigoldDocument *>(
            DocumentController::shared().openDocument(file, true, &error));
        EXPECT_NE(document, nullptr) << error.toStdString();
        // The password sheet is not up when openDocument returns; it comes with the posted events.
        settle();
        return document;
    }

    // Posted events delivered, and every save that runs on its worker seen to its end.
    static void settle()
    {
        // An event that is handled may post another, so one round is not enough for a chain such
        // as a sheet closing and the next one opening.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        // Waits for saves still running on their worker, so a test can look at the file and the
        // callback's result straight after settle(). It reaches only documents the controller
        // knows.
        for (platform::ui::Document *document : platform::ui::DocumentController::shared().documents())
            document->finishRunningSave();
    }

    static PasswordPanel *sheetOf(QuillMarigoldDocument *document)
    {
        // The cast gives null for an alert as well, so a null answer means no password sheet, not
        // that the window is free. Tests that need the latter ask attachedSheet() directly.
        return document && document->window()
                   ? qobject_cast<PasswordPanel *>(document->window()->attachedSheet())
                   : nullptr;
    }

    // Types into the attached password sheet and presses OK (or Cancel).
    static void answer(QuillMarigoldDocument *document, const QString &password,
                       const std::optional<QString> &confirm = std::nullopt, bool keychain = false,
                       bool ok = true)
    {
        // This ASSERT leaves answer() only; the calling test goes on with the failure recorded.
        PasswordPanel *panel = sheetOf(document);
        ASSERT_NE(panel, nullptr) << "no password sheet is up";
        panel->findChild<QLineEdit *>(QStringLiteral("passwordField"))->setText(password);
        // Without a value the second field is left as it is, which suits the opening sheet. An
        // empty string is different: it is typed in and takes part in the comparison.
        if (confirm)
            panel->findChild<QLineEdit *>(QStringLiteral("confirmField"))->setText(*confirm);
        if (keychain) {
            auto *box = panel->findChild<QCheckBox *>(QStringLiteral("addToKeychainButton"));
            // The box has to be enabled before it is ticked, because setChecked would tick a
            // disabled one too, which a user cannot do. Each test that asks for this has turned
            // UseKeychain on.
            ASSERT_TRUE(box->isEnabled());
            box->setChecked(true);
        }
        panel->findChild<QPushButton *>(ok ? QStringLiteral("okButton") : QStringLiteral("cancelButton"))
            ->click();
        // A click runs its handlers at once, but a sheet that comes back, a document that closes
        // or a save that starts is seen only after the events and the worker are done.
        settle();
    }

    // A new document with a tree, a window and a password sheet of its own.
    QuillMarigoldDocument *makeUntitled()
    {
        QuillMarigoldDocument *document = makeDocument();
        // Without this settle() would not find the document and its saves would not be waited for.
        DocumentController::shared().addDocument(document);
        m_document = nullptr; // the controller's now
        return document;
    }

    // In alphabetical order, whatever the document's sort mode.
    static QStringList topLevelNames(QuillMarigoldDocument *document)
    {
        QStringList names;
        for (const Secret::Ptr &child : document->rootSecret()->childrenEnumerator())
            names.append(child->name());
        names.sort();
        return names;
    }

    static QString lastOpened() { return oxel::prefsGetString(oxel::keys::LastOpenedDocument).toNSString(); }

    // Names the item as the program itself does for this path, so a lookup matches it unless the
    // creator is changed. The password is raw bytes, which lets a test store something that is not
    // valid UTF-8.
    platform::keychain::Item itemFor(const QString &file, const QByteArray &password,
                                     std::uint32_t creator = keychainitems::kCreatorCode)
    {
        const keychainitems::ItemNames names = keychainitems::itemNamesForPath(file);
        return {creator, names.label, names.account, names.service, password, keychainitems::kScriptCode};
    }

    // Starts empty for each test. items is the stored list in order; handedOut and leftUnwiped
    // count the passwords given out and those not wiped afterwards.
    platform::keychain::MemoryBackend keychain;
    QStringList alerts;
    QStringList sounds;
    QTemporaryDir m_dir;
};

// --- opening

TEST_F(OpenSaveTest, TheRightPasswordOpensTheFileAsTheSheetLeavesIt)
{
    const QString file = writeSample("notes.quillmarigold");
    QuillMarigoldDocument *document = open(file);
    ASSERT_NE(document, nullptr);
    EXPECT_TRUE(document->isLocked());
    EXPECT_EQ(document->outlineView()->model()->rowCount(), 0) << "a locked window shows no rows";
    EXPECT_EQ(lastOpened(), file) << "recorded before the password is known";
    EXPECT_EQ(document->getLockSeconds(), 300) << "the header was read";
    // No password has been proved right yet, so a save without questions is not allowed. The same
    // call answers true once the file is read.
    EXPECT_FALSE(document->canSaveSilently());
    ASSERT_NE(sheetOf(document), nullptr);

    // The header said 300 seconds. The value in the sheet wins when OK is pressed, which is why
    // the delay is 120 further down.
    sheetOf(document)->setSeconds(120, true, false);
    answer(document, "secret");
    EXPECT_FALSE(document->isLocked());
    EXPECT_EQ(sheetOf(document), nullptr);
    EXPECT_EQ(topLevelNames(document), QStringList({"Bank", "Mail"}));
    EXPECT_EQ(document->outlineView()->model()->rowCount(), 2);
    EXPECT_EQ(document->infoField()->text(), "Entries: 2");
    // Filling the tree from the file and taking another delay from the sheet do not count as
    // edits.
    EXPECT_FALSE(document->isDocumentEdited());
    EXPECT_EQ(document->getLockSeconds(), 120) << "the sheet's delay";
    EXPECT_TRUE(document->canSaveSilently());
    EXPECT_TRUE(alerts.isEmpty());
}

struct BadFileRow {
    const char *name;
    QByteArray bytes;
};

// Takes WithParamInterface beside the fixture. TestWithParam would bring in a second testing::Test
// base.
class OpenBadFileTest : public OpenSaveTest, public testing::WithParamInterface<BadFileRow>
{
};

TEST_P(OpenBadFileTest, OpensLockedAndAfterThePasswordAlertsAndCloses)
{
    const QString file = writeSample("bad.quillmarigold", GetParam().bytes);
    // A QPointer, because the document may be deleted while the test still holds it; it then turns
    // null and does not dangle.
    QPointer<QuillMarigoldDocument> document = open(file);
    ASSERT_TRUE(document);
    // Even an empty file gets a locked window and a sheet. The damage is reported after the
    // password has been entered, not before.
    EXPECT_TRUE(document->isLocked());
    answer(document, "secret");
    // Closing may leave the deletion for later, so both outcomes are accepted below: already gone,
    // or closed and waiting.
    flushDeletes();
    EXPECT_TRUE(!document || document->isClosed());
    // Exactly one alert: the failure is not reported a second time on the way to closing.
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts.first(),
              "The document could not be opened.|\"bad.quillmarigold\" is damaged, of an unknown kind "
              "or made by a newer version of QuillMarigold.|Abort");
    EXPECT_EQ(lastOpened(), file) << "a failed open leaves the path recorded";
    EXPECT_EQ(readAll(file), GetParam().bytes);
}

// The three rows fail at different points: no bytes at all, no opening mark, and a good header
// whose payload stops short. The first 90 bytes keep both size fields, so the last file still
// claims more than it has.
INSTANTIATE_TEST_SUITE_P(Files, OpenBadFileTest,
                         testing::Values(BadFileRow{"Empty", QByteArray()},
                                         BadFileRow{"OtherKind",
                                                    QByteArray("%PDF-1.4 not a notes file at all, "
                                                               "just some other document")},
                                         BadFileRow{"CutInsideThePayload", sampleFile().left(90)}),
                         RowName());

TEST_F(OpenSaveTest, FileOpenTakesTheSameRoad)
{
    const QString file = writeSample("notes.quillmarigold");
    // Stands for the user's choice in the file panel. It is taken away right after use, as the
    // controller is shared by all tests.
    DocumentController::shared().setOpenPanel([file] { return QStringList{file}; });
    DocumentController::shared().openDocument();
    DocumentController::shared().setOpenPanel({});
    settle();
    auto *document =
        qobject_cast<QuillMarigoldDocument *>(DocumentController::shared().documentForFile(file));
    ASSERT_NE(document, nullptr);
    EXPECT_TRUE(document->isLocked());
    answer(document, "secret");
    EXPECT_FALSE(document->isLocked());
}

TEST_F(OpenSaveTest, OpeningTheSameFileAgainWhileItsSheetIsUpAsksOnce)
{
    const QString file = writeSample("notes.quillmarigold");
    QuillMarigoldDocument *document = open(file);
    PasswordPanel *sheet = sheetOf(document);
    ASSERT_NE(sheet, nullptr);
    // The controller hands back the document it has, and the comparison of pointers shows that its
    // sheet was neither replaced nor started afresh.
    EXPECT_EQ(open(file), document);
    EXPECT_EQ(sheetOf(document), sheet);
    answer(document, "secret");
    EXPECT_FALSE(document->isLocked());
    // A second request could have been queued behind the first sheet and would appear only now, so
    // this is checked after the answer and for any kind of sheet.
    EXPECT_EQ(document->window()->attachedSheet(), nullptr) << "no second sheet follows";
}

TEST_F(OpenSaveTest, CancelClosesWithoutAnAlert)
{
    QPointer<QuillMarigoldDocument> document = open(writeSample("notes.quillmarigold"));
    // The last argument presses Cancel. Giving up is the user's choice and not a failure, hence no
    // alert.
    answer(document, "", std::nullopt, false, false);
    flushDeletes();
    EXPECT_TRUE(!document || document->isClosed());
    EXPECT_TRUE(alerts.isEmpty());
}

TEST_F(OpenSaveTest, WrongPasswordsShakeAndAskAgainUntilTheRightOne)
{
    const QString file = writeSample("notes.quillmarigold");
    QuillMarigoldDocument *document = open(file);
    EXPECT_FALSE(document->openSave().passwordPanel()->isMessageShown()) << "nothing is wrong yet";
    // "Secret" differs from the right password in one capital. The empty password is tested
    // against the file like any other, while a first save refuses it.
    for (const QString &wrong : {QStringLiteral("Secret"), QString()}) { // the empty one is tried too
        answer(document, wrong);
        EXPECT_TRUE(document->isLocked()) << wrong.toStdString();
        EXPECT_NE(sheetOf(document), nullptr) << "the sheet again";
        EXPECT_FALSE(document->openSave().isReadWithRightPassword());
        EXPECT_EQ(document->openSave().passwordPanel()->message(),
                  platform::ui::localizedString(QStringLiteral("WrongPasswordMessage")))
            << "the sheet says why it is back";
    }
    EXPECT_EQ(sounds, QStringList({"nah", "nah"}));
    answer(document, "secret");
    EXPECT_FALSE(document->isLocked());
    // The whole tree is there, nested entries included, so the failed attempts left nothing behind
    // that spoils the read.
    EXPECT_EQ(document->rootSecret()->recursiveCount(true, false), 3);
    EXPECT_TRUE(alerts.isEmpty());
}

// --- the keychain road

TEST_F(OpenSaveTest, AStoredPasswordOpensWithoutTheSheetCleanWithTheFilesLockDelay)
{
    setBool(oxel::keys::UseKeychain, true);
    setBool(oxel::keys::MetaMarkAsUnsaved, true); // the read's selection and expansion are no edit either
    const QString file = writeSample("notes.quillmarigold", sampleFile("secret", 600));
    // The items are tried in their order: a password that does not fit, bytes that are no text,
    // then the right one. handedOut reaching 3 shows that the first two did not end the search.
    keychain.items = {itemFor(file, "stale"), itemFor(file, "\xff\xfe not UTF-8"), itemFor(file, "secret")};
    QuillMarigoldDocument *document = open(file);
    EXPECT_EQ(sheetOf(document), nullptr);
    EXPECT_FALSE(document->isLocked());
    EXPECT_FALSE(document->isDocumentEdited());
    // No sheet was shown that could change the delay, so the header's 600 seconds stay.
    EXPECT_EQ(document->getLockSeconds(), 600);
    EXPECT_EQ(document->password(), QStringLiteral("secret"));
    EXPECT_EQ(keychain.handedOut, 3);
    EXPECT_EQ(keychain.leftUnwiped, 0) << "every copy read from the keyring is wiped";
    EXPECT_EQ(keychain.items.size(), 3) << "the road stores nothing";
}

// Each row spoils one condition and keeps the other: the setting is off with an item that would
// fit, or the setting is on with another creator code.
struct KeychainMissRow {
    const char *name;
    bool useKeychain;
    std::uint32_t creator;
};

class KeychainMissTest : public OpenSaveTest, public testing::WithParamInterface<KeychainMissRow>
{
};

TEST_P(KeychainMissTest, FallsBackToTheSheet)
{
    setBool(oxel::keys::UseKeychain, GetParam().useKeychain);
    const QString file = writeSample("notes.quillmarigold");
    // The stored password is the right one, so the sheet can only come from the condition the row
    // breaks.
    keychain.items = {itemFor(file, "secret", GetParam().creator)};
    QuillMarigoldDocument *document = open(file);
    EXPECT_TRUE(document->isLocked());
    EXPECT_NE(sheetOf(document), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Cases, KeychainMissTest,
                         testing::Values(KeychainMissRow{"KeychainUseOff", false,
                                                         keychainitems::kCreatorCode},
                                         // Another program's item with the same label is none of ours.
                                         KeychainMissRow{"AnotherProgramsItem", true, 0x41424344}),
                         RowName());

TEST_F(OpenSaveTest, APasswordOverTwoHundredFiftyFiveBytesComesFromTheKeychainToo)
{
    setBool(oxel::keys::UseKeychain, true);
    // The letter takes one byte in UTF-8, so the stored password is 300 bytes long, past 255.
    const QString longPassword = QString(300, QLatin1Char('k'));
    const QString file = writeSample("long.quillmarigold", sampleFile(longPassword));
    keychain.items = {itemFor(file, longPassword.toUtf8())};
    QuillMarigoldDocument *document = open(file);
    EXPECT_FALSE(document->isLocked());
    EXPECT_EQ(sheetOf(document), nullptr);
}

TEST_F(OpenSaveTest, SameNamedDocumentsInTwoFoldersKeepTheirOwnItems)
{
    setBool(oxel::keys::UseKeychain, true);
    // Both files have the same name, so their items share label and account and differ by service,
    // which holds the folder with a slash at its end.
    const QString first = writeSample("home/notes.quillmarigold", sampleFile("one"));
    const QString second = writeSample("work/notes.quillmarigold", sampleFile("two"));
    EXPECT_TRUE(keychainitems::storePasswordInKeychain(first, "one"));
    EXPECT_TRUE(keychainitems::storePasswordInKeychain(second, "two"));
    ASSERT_EQ(keychain.items.size(), 2);
    EXPECT_EQ(keychain.items[0].service, QFileInfo(first).path() + "/");
    EXPECT_EQ(keychain.items[0].label, "notes.quillmarigold");
    EXPECT_EQ(keychain.items[0].scriptCode, 126);

    // Replacing the first file's item leaves the other folder's alone.
    EXPECT_TRUE(keychainitems::storePasswordInKeychain(first, "one again"));
    ASSERT_EQ(keychain.items.size(), 2);
    // The new password takes the old item's place in the list, so index 0 still belongs to the
    // first file and no third item appears.
    EXPECT_EQ(keychain.items[0].password, "one again");
    EXPECT_EQ(keychain.items[1].password, "two");

    QuillMarigoldDocument *document = open(second);
    EXPECT_FALSE(document->isLocked()) << "both items are tried; the second reads the file";
    EXPECT_EQ(document->password(), QStringLiteral("two"));
}

TEST(KeychainItemNames, LabelAccountAndServiceFromThePath)
{
    // The path is split after its last slash: the label, also used as the account, is what
    // follows, and the service is everything up to and including the slash. Without a slash the
    // whole path serves as both. With nothing after the slash the label is empty.
    const struct {
        const char *path, *label, *service;
    } rows[] = {
        {"/home/ann/notes.quillmarigold", "notes.quillmarigold", "/home/ann/"},
        {"/notes", "notes", "/"},
        {"notes.quillmarigold", "notes.quillmarigold", "notes.quillmarigold"},
        {"/home/ann/", "", "/home/ann/"},
    };
    for (const auto &row : rows) {
        const keychainitems::ItemNames names = keychainitems::itemNamesForPath(QString::fromUtf8(row.path));
        EXPECT_EQ(names.label, row.label) << row.path;
        EXPECT_EQ(names.account, row.label) << row.path;
        EXPECT_EQ(names.service, row.service) << row.path;
    }
}

// --- saving

TEST_F(OpenSaveTest, FirstSaveAsksTwiceThenWritesAndOnlyThenStoresTheKeychainItem)
{
    setBool(oxel::keys::UseKeychain, true);
    QuillMarigoldDocument *document = makeUntitled();
    const QString file = path("new.quillmarigold");
    // Three states: no value while the callback has not been called, then its true or false. A
    // plain bool could not tell a save still waiting from one that failed.
    std::optional<bool> saved;
    document->saveToFile(file, kType, SaveOperation::SaveAs, [&saved](bool ok) { saved = ok; });
    settle();
    EXPECT_FALSE(saved.has_value());
    // An empty password is refused even though both fields agree, and "pw" against "pW" because
    // case counts. After each refusal the save is still waiting, so the next answer goes to the
    // same request.
    for (const auto &[password, confirm] : {std::pair<QString, QString>{"", ""}, {"pw", "pW"}}) {
        answer(document, password, confirm);
        EXPECT_NE(sheetOf(document), nullptr) << "refused with a shake: \"" << password.toStdString() << "\"";
        EXPECT_FALSE(QFileInfo::exists(file));
    }
    EXPECT_EQ(sounds.size(), 2);
    EXPECT_TRUE(keychain.items.isEmpty());

    // The letter outside ASCII shows that the password reaches the cipher as UTF-8. The check with
    // a plain "a" makes sure it is not simplified on the way.
    answer(document, "n3w pässword", QStringLiteral("n3w pässword"), true);
    ASSERT_EQ(saved, true);
    EXPECT_EQ(document->fileName(), file);
    EXPECT_EQ(lastOpened(), file);
    EXPECT_FALSE(document->isDocumentEdited());
    EXPECT_FALSE(archiveDecryptedWith(readAll(file), "n3w pässword").isEmpty()) << "OpenSSL reads it back";
    EXPECT_TRUE(archiveDecryptedWith(readAll(file), "n3w password").isEmpty());
    ASSERT_EQ(keychain.items.size(), 1);
    EXPECT_EQ(keychain.items[0].password, QStringLiteral("n3w pässword").toUtf8());
    EXPECT_EQ(keychain.items[0].service, m_dir.path() + "/");
}

TEST_F(OpenSaveTest, CancellingTheFirstSaveWritesNothingAndTellsTheCaller)
{
    QuillMarigoldDocument *document = makeUntitled();
    const QString file = path("never.quillmarigold");
    std::optional<bool> saved;
    document->saveToFile(file, kType, SaveOperation::Save, [&saved](bool ok) { saved = ok; });
    settle();
    // Both fields agree and would be accepted, so it is Cancel alone that stops the save.
    answer(document, "pw", QStringLiteral("pw"), false, false);
    EXPECT_EQ(saved, false);
    EXPECT_FALSE(QFileInfo::exists(file));
    // The typed password must not stay with the document, or a later save could use it without
    // asking.
    EXPECT_FALSE(document->password().has_value());
    EXPECT_TRUE(lastOpened().isEmpty());
}

TEST_F(OpenSaveTest, AFailedFirstSaveLeavesTheKeychainAlone)
{
    setBool(oxel::keys::UseKeychain, true);
    QuillMarigoldDocument *document = makeUntitled();
    // The function is asked at each stage of a save, and answering true makes that stage fail.
    // Here the save fails while writing.
    platform::files::setSaveFaultForTesting(
        [](platform::files::SaveStatus stage) { return stage == platform::files::SaveStatus::WriteFailed; });
    std::optional<bool> saved;
    document->saveToFile(path("x.quillmarigold"), kType, SaveOperation::SaveAs,
                         [&saved](bool ok) { saved = ok; });
    settle();
    // The keychain box is ticked, so an item would be stored if the save did not have to succeed
    // first.
    answer(document, "pw", QStringLiteral("pw"), true);
    EXPECT_EQ(saved, false);
    EXPECT_TRUE(keychain.items.isEmpty()) << "the file does not have the password";
    EXPECT_TRUE(document->isDocumentEdited());
    ASSERT_NE(document->window()->attachedSheet(), nullptr) << "the failure is shown";
    EXPECT_EQ(document->window()->attachedSheet()->objectName(), "alert");
}

// expectedMode holds for the saved file and, where there is one, for its backup.
struct AttributesRow {
    const char *name;
    bool userReadOnly;
    bool makeBackup;
    unsigned expectedMode;
};

class SavedAttributesTest : public OpenSaveTest, public testing::WithParamInterface<AttributesRow>
{
};

TEST_P(SavedAttributesTest, CodesModeAndBackup)
{
    setBool(oxel::keys::UserReadOnly, GetParam().userReadOnly);
    setBool(oxel::keys::MakeBackup, GetParam().makeBackup);
    const QByteArray before = sampleFile();
    const QString file = writeSample("notes.quillmarigold", before);
    // Starts from a known mode, whatever the umask made of the new file. The 0600 of the first row
    // can then only come from the save.
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0644), 0);
    QuillMarigoldDocument *document = open(file);
    answer(document, "secret");
    document->rootSecret()->addChild(std::make_shared<Secret>(false, QStringLiteral("New")));
    // The entry is put straight into the tree, so the change is announced by hand.
    document->updateChangeCount(platform::ui::ChangeKind::Done);
    std::optional<bool> saved;
    document->saveDocument([&saved](bool ok) { saved = ok; });
    settle();
    ASSERT_EQ(saved, true);

    struct stat info {
    };
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, GetParam().expectedMode);
    const auto creator = platform::files::readCodeAttribute(file, platform::files::creatorAttributeName);
    if (creator) { // where the file system keeps extended attributes
        EXPECT_EQ(*creator, keychainitems::kCreatorCode);
        EXPECT_EQ(platform::files::readCodeAttribute(file, platform::files::typeAttributeName),
                  keychainitems::kCreatorCode);
    }
    const QString backup = platform::files::backupPathFor(file);
    EXPECT_EQ(QFileInfo::exists(backup), GetParam().makeBackup);
    if (GetParam().makeBackup) {
        // The backup is the earlier file byte for byte, not the same notes encrypted again.
        EXPECT_EQ(readAll(backup), before);
        ASSERT_EQ(::stat(QFile::encodeName(backup).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, GetParam().expectedMode) << "the backup is as private as the file";
    }
    // The archive keeps names as readable bytes, so a plain search is enough to see that the new
    // entry was written.
    EXPECT_TRUE(archiveDecryptedWith(readAll(file), "secret").contains("New"));
}

INSTANTIATE_TEST_SUITE_P(Settings, SavedAttributesTest,
                         testing::Values(AttributesRow{"Defaults", true, false, 0600},
                                         AttributesRow{"UserReadOnlyOff", false, false, 0644},
                                         AttributesRow{"WithBackup", true, true, 0600},
                                         AttributesRow{"UserReadOnlyOffWithBackup", false, true, 0644}),
                         RowName());

TEST_F(OpenSaveTest, OpeningRemovesTheStaleTemporaryCopyOfThatDocumentOnly)
{
    // The program's own temporary copy is a dot, the document's name, ".qmsave-" and a random
    // ending. The other two files miss this pattern by the document's name and by the form.
    const QString file = writeSample("notes.quillmarigold", sampleFile());
    const QString stale = path(".notes.quillmarigold.qmsave-Ab12Cd");
    const QString ofAnother = path(".other.quillmarigold.qmsave-Ab12Cd");
    const QString ofOldSaves = path("notes.quillmarigold.Ab12Cd");
    for (const QString &leftover : {stale, ofAnother, ofOldSaves}) {
        QFile copy(leftover);
        ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
        // Each leftover has the bytes of a good document, so only the name can decide which one is
        // removed.
        copy.write(sampleFile());
    }
    QuillMarigoldDocument *document = open(file);
    ASSERT_NE(document, nullptr);
    EXPECT_FALSE(QFileInfo::exists(stale));
    EXPECT_TRUE(QFileInfo::exists(ofAnother));
    EXPECT_TRUE(QFileInfo::exists(ofOldSaves)) << "a name the program does not give is not its own";
    EXPECT_TRUE(QFileInfo::exists(file));
}

// A small file system of its own where the machine lets the test mount one.
class ScratchMount
{
  public:
    explicit ScratchMount(const QString &where, const char *options) : m_where(QFile::encodeName(where))
    {
        // Mounting needs rights that an ordinary user lacks. When it fails the folder stays a
        // plain one and mounted() tells the test to bring the failure about in another way.
        m_mounted = ::mount("tmpfs", m_where.constData(), "tmpfs", 0, options) == 0;
    }
    ~ScratchMount()
    {
        // Detached even if a file on it is still open. This has to happen before the temporary
        // folder is removed, since a mount point cannot be deleted; as a local of the test it goes
        // before the fixture's m_dir.
        if (m_mounted)
            ::umount2(m_where.constData(), MNT_DETACH);
    }
    bool mounted() const { return m_mounted; }
    bool remountReadOnly()
    {
        // Changes the file system already in place, so the files written to it stay there and can
        // still be read and compared.
        return ::mount("tmpfs", m_where.constData(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }

  private:
    QByteArray m_where;
    bool m_mounted = false;
};

// The three ways a save can break. The switch in the test brings them about after the document has
// been opened and edited.
enum class Failure { FullDisk, ReadOnlyFolder, VanishedFolder };

struct SaveFailureRow {
    const char *name;
    Failure failure;
};

class SaveFailureTest : public OpenSaveTest, public testing::WithParamInterface<SaveFailureRow>
{
};

TEST_P(SaveFailureTest, IsReportedTheOldFileStaysWholeAndTheDocumentEdited)
{
    const QString folder = path("disk");
    ASSERT_TRUE(QDir().mkpath(folder));
    // Left empty for VanishedFolder, where the folder itself is removed, which a mount on it would
    // prevent. The others mount before the sample is written, because a later mount would hide it.
    std::optional<ScratchMount> scratch;
    if (GetParam().failure != Failure::VanishedFolder)
        scratch.emplace(folder, "size=64k,mode=0755");
    const QByteArray before = sampleFile();
    const QString file = writeSample("disk/notes.quillmarigold", before);
    QuillMarigoldDocument *document = open(file);
    answer(document, "secret");
    // Enough new notes that the new file cannot fit where the old one lies.
    for (int i = 0; i < 200; ++i) {
        auto entry = std::make_shared<Secret>(false, QStringLiteral("entry %1").arg(i));
        // Repeated text would shrink to almost nothing under zlib. These bytes change with i and
        // j, yet are the same in each run. As hex digits the 256 bytes take 512 characters, about
        // 100 KB over 200 entries, against a disk of 64 KB.
        QByteArray noise(256, '\0');
        for (int j = 0; j < noise.size(); ++j)
            noise[j] = char((i * 131 + j * 71 + j * j) & 0xFF);
        entry->setRTFData("{\\rtf1 " + noise.toHex() + "}");
        document->rootSecret()->addChild(entry);
    }
    document->updateChangeCount(platform::ui::ChangeKind::Done);

    switch (GetParam().failure) {
    case Failure::FullDisk:
        if (scratch->mounted()) {
            QFile filler(folder + "/filler");
            ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
            const QByteArray block(1024, 'f');
            // Writes 1 KB blocks until one fails. Without the flush a block could rest in QFile's
            // buffer and the full disk would be noticed late.
            while (filler.write(block) == block.size() && filler.flush()) {
            }
        } else {
            // Without a small disk to fill, the same stage is made to fail through the fault
            // function.
            platform::files::setSaveFaultForTesting([](platform::files::SaveStatus stage) {
                return stage == platform::files::SaveStatus::WriteFailed;
            });
        }
        break;
    case Failure::ReadOnlyFolder:
        // Root may write whatever the mode bits say, so chmod would not stop the save. Root takes
        // the read-only mount, an ordinary user the mode 0555.
        if (::geteuid() != 0)
            ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0555), 0);
        else if (!scratch->mounted() || !scratch->remountReadOnly())
            GTEST_SKIP() << "no read-only folder can be made here";
        break;
    case Failure::VanishedFolder:
        ASSERT_TRUE(QDir(folder).removeRecursively());
        break;
    }

    std::optional<bool> saved;
    document->saveDocument([&saved](bool ok) { saved = ok; });
    settle();
    // The callback gets its answer although the alert is still on the window; it does not wait for
    // the user to dismiss it.
    EXPECT_EQ(saved, false);
    EXPECT_TRUE(document->isDocumentEdited());
    QDialog *shown = document->window()->attachedSheet();
    ASSERT_NE(shown, nullptr) << "the failure is reported";
    EXPECT_EQ(shown->objectName(), "alert");
    EXPECT_TRUE(shown->findChild<QLabel *>("messageText")->text().contains("could not be saved"));
    EXPECT_FALSE(shown->findChild<QLabel *>("informativeText")->text().isEmpty()) << "with the reason";
    // Takes the alert down so the window is not left with a sheet when the test ends.
    document->window()->endAttachedSheet();
    // In the vanished folder the old file went with it, so there is nothing to compare.
    if (GetParam().failure != Failure::VanishedFolder) {
        EXPECT_EQ(readAll(file), before);
    }
    ::chmod(QFile::encodeName(folder).constData(), 0755);
}

INSTANTIATE_TEST_SUITE_P(Failures, SaveFailureTest,
                         testing::Values(SaveFailureRow{"FullDisk", Failure::FullDisk},
                                         SaveFailureRow{"ReadOnlyFolder", Failure::ReadOnlyFolder},
                                         SaveFailureRow{"VanishedFolder", Failure::VanishedFolder}),
                         RowName());

TEST_F(OpenSaveTest, ADocumentNotReadWithItsPasswordIsNeverSaved)
{
    const QByteArray before = sampleFile();
    const QString file = writeSample("notes.quillmarigold", before);
    QuillMarigoldDocument *document = open(file);
    answer(document, "wrong"); // the wrong password is held, the sheet is up again
    // Holding a password is not the same as having read the file with it; the refusals below
    // depend on the second.
    ASSERT_EQ(document->password(), QStringLiteral("wrong"));
    // Marked as edited, so the saves are not refused just for want of changes.
    document->updateChangeCount(platform::ui::ChangeKind::Done);
    EXPECT_FALSE(document->canSaveSilently());
    EXPECT_FALSE(document->dataOfType(kType).has_value());
    for (const SaveOperation op : {SaveOperation::Save, SaveOperation::SaveAs}) {
        std::optional<bool> saved;
        document->saveToFile(file, kType, op, [&saved](bool ok) { saved = ok; });
        // There is no settle() before this check: the refusal reaches the callback before
        // saveToFile returns. Writing here would put a tree that was never read over the good
        // file, and under a wrong password.
        EXPECT_EQ(saved, false);
    }
    EXPECT_EQ(readAll(file), before);
}

// --- change of password and revert

// The save writes the tree as it stood when the save began, on its worker, while the tree goes on
// changing: the file is whole, holds the snapshot, and the later change keeps the document edited.
TEST_F(OpenSaveTest, ASaveWhileTheTreeChangesWritesTheSnapshotAndStaysEdited)
{
    const QString file = writeSample("notes.quillmarigold");
    QuillMarigoldDocument *document = open(file);
    answer(document, "secret");
    auto saved = std::make_shared<Secret>(false, QStringLiteral("Saved entry"));
    saved->setRTFData(QByteArray("{\\rtf1\\ansi kept}"));
    document->rootSecret()->addChild(saved);
    document->updateChangeCount(platform::ui::ChangeKind::Done);
    std::optional<bool> done;
    document->saveDocument([&done](bool ok) { done = ok; });
    // No events are delivered between the start of the save and settle(), so the save cannot
    // report its end before the changes below are made.
    EXPECT_TRUE(document->isSaving());
    // Meanwhile: a new entry, a renamed one, a note rewritten, an entry removed.
    document->rootSecret()->addChild(std::make_shared<Secret>(false, QStringLiteral("Added later")));
    // The same object the save was started with is changed, not exchanged for another. A snapshot
    // that merely shared the pointers would write the new name and text.
    saved->setName(QStringLiteral("Renamed later"));
    saved->setRTFData(QByteArray("{\\rtf1\\ansi changed}"));
    for (const Secret::Ptr &child : document->rootSecret()->childrenEnumerator())
        if (child->name() == QLatin1String("Mail"))
            document->rootSecret()->removeChild(child);
    // This change is counted after the save began. When the save ends it may settle only the
    // changes made before it, or this one would be lost without a warning.
    document->updateChangeCount(platform::ui::ChangeKind::Done);
    settle();

    ASSERT_EQ(done, true);
    EXPECT_TRUE(document->isDocumentEdited()) << "the changes made meanwhile are not in the file";
    const QByteArray archive = archiveDecryptedWith(readAll(file), "secret");
    ASSERT_FALSE(archive.isEmpty()) << "OpenSSL and zlib read the file whole";
    EXPECT_TRUE(archive.contains("Saved entry"));
    EXPECT_TRUE(archive.contains("kept"));
    EXPECT_FALSE(archive.contains("Added later"));
    EXPECT_FALSE(archive.contains("Renamed later"));
    EXPECT_FALSE(archive.contains("changed"));
    // Mail was removed after the snapshot and so is still in this file; the second save drops it.
    EXPECT_TRUE(archive.contains("Mail"));
    EXPECT_EQ(QDir(QFileInfo(file).path()).entryList(QDir::Files).filter("notes").size(), 1)
        << "no temporary file left beside it";

    // Saved again with nothing changing, the document is clean and the file has the changes.
    done.reset();
    document->saveDocument([&done](bool ok) { done = ok; });
    settle();
    ASSERT_EQ(done, true);
    EXPECT_FALSE(document->isDocumentEdited());
    const QByteArray second = archiveDecryptedWith(readAll(file), "secret");
    EXPECT_TRUE(second.contains("Renamed later"));
    EXPECT_TRUE(second.contains("Added later"));
    EXPECT_FALSE(second.contains("Mail"));
}

TEST_F(OpenSaveTest, ANewPasswordReachesTheKeychainOnlyWithTheSaveThatWritesIt)
{
    setBool(oxel::keys::UseKeychain, true);
    const QString file = writeSample("notes.quillmarigold");
    keychain.items = {itemFor(file, "secret")};
    QuillMarigoldDocument *document = open(file);
    ASSERT_FALSE(document->isLocked());

    document->openSave().changePassword(nullptr);
    settle();
    // The fields differ in the last letter. The keychain box is ticked in both rounds, so a
    // refused round must not store anything either.
    answer(document, "abc", QStringLiteral("abd"), true);
    EXPECT_NE(sheetOf(document), nullptr) << "a mismatch asks again";
    answer(document, "abc", QStringLiteral("abc"), true);
    // From here the document holds the new password while the file still opens with the old one. A
    // keychain item changed now would not open the file if the program ended without saving.
    EXPECT_EQ(document->password(), QStringLiteral("abc"));
    EXPECT_TRUE(document->isDocumentEdited());
    EXPECT_EQ(keychain.items[0].password, "secret") << "the file still has the old password";

    // Fails at another stage than the first-save test does, and the keychain has to stay as it was
    // here too.
    platform::files::setSaveFaultForTesting(
        [](platform::files::SaveStatus stage) { return stage == platform::files::SaveStatus::CommitFailed; });
    document->saveDocument();
    settle();
    // The failure's alert is taken down so the next save finds the window free.
    document->window()->endAttachedSheet();
    EXPECT_EQ(keychain.items[0].password, "secret") << "a failed save changes nothing";

    platform::files::setSaveFaultForTesting({});
    std::optional<bool> saved;
    document->saveDocument([&saved](bool ok) { saved = ok; });
    settle();
    // The wish to store the password outlives the failed save: no sheet asks again, yet this save
    // updates the item.
    ASSERT_EQ(saved, true);
    // Still one item, so the old password was replaced and not kept beside the new one.
    ASSERT_EQ(keychain.items.size(), 1);
    EXPECT_EQ(keychain.items[0].password, "abc");
    EXPECT_FALSE(archiveDecryptedWith(readAll(file), "abc").isEmpty());

    // Saved under another name, the copy becomes the document and the last one opened.
    const QString renamed = path("renamed.quillmarigold");
    saved.reset();
    document->saveToFile(renamed, kType, SaveOperation::SaveAs, [&saved](bool ok) { saved = ok; });
    settle();
    ASSERT_EQ(saved, true);
    EXPECT_EQ(lastOpened(), renamed);
    // Saving under another name goes on with the password the document holds, without a sheet.
    EXPECT_FALSE(archiveDecryptedWith(readAll(renamed), "abc").isEmpty());
}

TEST_F(OpenSaveTest, CancellingTheChangeOfPasswordKeepsTheOldOne)
{
    QuillMarigoldDocument *document = open(writeSample("notes.quillmarigold"));
    answer(document, "secret");
    document->openSave().changePassword(nullptr);
    settle();
    // Both fields agree, so a password was ready to be taken and only Cancel kept it out.
    answer(document, "abc", QStringLiteral("abc"), false, false);
    EXPECT_EQ(document->password(), QStringLiteral("secret"));
    EXPECT_FALSE(document->isDocumentEdited());
}

TEST_F(OpenSaveTest, RevertAsksForThePasswordAgainOnceItsConfirmationIsGone)
{
    // Time moves only when the test calls advance, so the delayed step of a revert runs at a known
    // moment and not by the speed of the machine.
    platform::ui::ManualScheduler scheduler;
    platform::ui::setSchedulerForTesting(&scheduler);
    const QString file = writeSample("notes.quillmarigold");
    QuillMarigoldDocument *document = open(file);
    answer(document, "secret");
    document->rootSecret()->addChild(std::make_shared<Secret>(false, QStringLiteral("unsaved")));
    document->updateChangeCount(platform::ui::ChangeKind::Done);

    // Declined: nothing changes.
    document->revertDocumentToSaved();
    ASSERT_NE(document->window()->attachedSheet(), nullptr);
    // One past the first button's code is the second button, the one that declines.
    platform::ui::Window::endSheet(document->window()->attachedSheet(), Alert::FirstButtonReturn + 1);
    // Time enough for a delayed step to run. Without it the checks below would pass simply because
    // nothing had happened yet.
    scheduler.advance(0.5);
    settle();
    EXPECT_FALSE(document->isLocked());
    EXPECT_TRUE(document->isDocumentEdited());
    EXPECT_EQ(topLevelNames(document), QStringList({"Bank", "Mail", "unsaved"}));

    // Accepted: the file is read, the document locks and the sheet asks again.
    document->revertDocumentToSaved();
    QDialog *confirmation = document->window()->attachedSheet();
    ASSERT_NE(confirmation, nullptr);
    // A password sheet cannot go up while the confirmation holds the window, so the time passing
    // here must change nothing.
    scheduler.advance(0.3);
    EXPECT_EQ(document->window()->attachedSheet(), confirmation) << "waits while the confirmation is up";
    platform::ui::Window::endSheet(confirmation, Alert::FirstButtonReturn);
    // Once the confirmation has ended, a further tenth of a second is enough for the revert to go
    // on.
    scheduler.advance(0.1);
    settle();
    EXPECT_TRUE(document->isLocked());
    ASSERT_NE(sheetOf(document), nullptr);
    answer(document, "secret");
    EXPECT_FALSE(document->isLocked());
    EXPECT_EQ(topLevelNames(document), QStringList({"Bank", "Mail"}));
    // Reading the file again drops the added entry and also the edited mark that came with it.
    EXPECT_FALSE(document->isDocumentEdited());
}

// --- quitting with a sheet up

TEST_F(OpenSaveTest, EndingEachSheetWithCodeZeroKeepsTheData)
{
    // The opening sheet: the document closes.
    QPointer<QuillMarigoldDocument> opening = open(writeSample("notes.quillmarigold"));
    // Ends the sheet from outside, with neither OK nor Cancel pressed, as happens when the program
    // quits. Code zero has to count as giving up.
    opening->window()->endAttachedSheet();
    settle();
    EXPECT_TRUE(!opening || opening->isClosed());

    // The first-save sheet: the save is abandoned and nothing is written.
    QuillMarigoldDocument *untitled = makeUntitled();
    std::optional<bool> saved;
    untitled->saveToFile(path("new.quillmarigold"), kType, SaveOperation::SaveAs,
                         [&saved](bool ok) { saved = ok; });
    settle();
    ASSERT_NE(sheetOf(untitled), nullptr);
    untitled->window()->endAttachedSheet();
    // The callback has run by the time endAttachedSheet returns, so a quit that ends the sheet
    // knows at once that nothing was saved.
    EXPECT_EQ(saved, false);
    EXPECT_FALSE(QFileInfo::exists(path("new.quillmarigold")));

    // The change-of-password sheet: the password stays.
    QuillMarigoldDocument *document = open(writeSample("other.quillmarigold"));
    answer(document, "secret");
    document->openSave().changePassword(nullptr);
    // The sheet is not up until settle(), so looking at the window alone would miss this moment. A
    // silent save must already hold back here.
    EXPECT_FALSE(document->canSaveSilently()) << "a sheet is about to begin";
    settle();
    ASSERT_NE(sheetOf(document), nullptr);
    EXPECT_FALSE(document->canSaveSilently());
    document->window()->endAttachedSheet();
    EXPECT_EQ(document->password(), QStringLiteral("secret"));
    EXPECT_FALSE(document->isDocumentEdited());
    EXPECT_TRUE(alerts.isEmpty());
}

TEST_F(OpenSaveTest, TheDocumentsCommandsWaitForTheOpenedFile)
{
    QuillMarigoldDocument *document = open(writeSample("notes.quillmarigold"));
    QMenu menu;
    // A plain action that marks the place for the document's items. The cast below passes over it,
    // as it does over separators.
    QAction *end = menu.addAction("end");
    document->menus().installDocumentMenuItems(&menu, end);
    std::vector<Command> commands;
    for (QAction *action : menu.actions())
        if (auto *item = qobject_cast<platform::ui::ValidatedAction *>(action))
            commands.push_back(item->command<Command>().value());
    // The order is compared as well as the set, so moving a menu item shows up here.
    EXPECT_EQ(commands, (std::vector<Command>{Command::SaveDocument, Command::SaveDocumentAs,
                                              Command::RevertDocumentToSaved, Command::ChangePassword}));
    // A locked document has nothing of its own to save, revert or encrypt anew, so each of the
    // four is off until the password is right.
    for (Command command : commands)
        EXPECT_FALSE(document->menus().validateDocumentMenuItem(command))
            << "locked: " << qmtest::nameOf(command);
    answer(document, "secret");
    EXPECT_FALSE(document->menus().validateDocumentMenuItem(Command::SaveDocument)) << "nothing to save";
    // Changing the password does not depend on edits, so it is on as soon as the file is read.
    // Save and revert need a change first.
    EXPECT_TRUE(document->menus().validateDocumentMenuItem(Command::ChangePassword));
    EXPECT_FALSE(document->menus().validateDocumentMenuItem(Command::RevertDocumentToSaved))
        << "nothing to revert";
    document->updateChangeCount(platform::ui::ChangeKind::Done);
    EXPECT_TRUE(document->menus().validateDocumentMenuItem(Command::SaveDocument));
    EXPECT_TRUE(document->menus().validateDocumentMenuItem(Command::RevertDocumentToSaved));
}

} // namespace
