/*
 * Exercises the application preferences store against a real property list on disk: values set
 * through the API, files rewritten from outside, failed writes and leftovers. The fixture holds
 * private settings for the test, wraps keys and copied values in Owned handles, and reads the file
 * back as text. Warnings reach the shared list once a test installs the collecting handler; the
 * list is cleared before a test and Qt's own handler comes back after it.
 */
#include "platform/plist/Preferences.h"
#include "support/PrivateSettings.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtGlobal>

#include <sys/stat.h>

using namespace platform::cf;
using namespace platform::plist;

namespace
{

// Global because a Qt message handler is a plain function without user data, so the collected text
// has no other place to go.
QStringList g_warnings;

// While installed it replaces Qt's own output: messages of other types are dropped, not printed.
void collectWarnings(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtWarningMsg)
        g_warnings << message;
}

class PreferencesDomain : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs on a settings
        // folder that could not be made.
        ASSERT_TRUE(m_settings.isValid());
        g_warnings.clear();
    }
    // A null handler restores Qt's default. Doing it here also covers a test that leaves early
    // through an ASSERT.
    void TearDown() override { qInstallMessageHandler(nullptr); }

    QString file() const { return m_settings.preferencesFile(); }
    void writeFromOutside(const QByteArray &dictBody) { m_settings.writeFromOutside(dictBody); }
    QByteArray fileText() const { return m_settings.fileText(); }

    // In calls such as key("Size").get() the temporary lives until the end of the full expression,
    // long enough for the call; the raw reference must not be kept beyond it.
    static Owned<StringRef> key(const char *name)
    {
        return Owned<StringRef>(stringCreateWithCString(name, kStringEncodingUTF8));
    }

    // A missing value shows as a handle whose get() is null, which the tests compare against
    // directly.
    static Owned<TypeRef> copy(const char *name)
    {
        return Owned<TypeRef>(preferencesCopyAppValue(key(name).get(), preferencesCurrentApplication()));
    }

    qmtest::PrivateSettings m_settings;
};

} // namespace

TEST_F(PreferencesDomain, SynchroniseWritesAPrivateXmlFile)
{
    EXPECT_EQ(preferencesFilePath(), file());
    Owned<NumberRef> size(numberCreateDouble(13.5));
    preferencesSetAppValue(key("Size").get(), size.get(), preferencesCurrentApplication());
    preferencesSetAppValue(key("Flag").get(), booleanTrue(), preferencesCurrentApplication());
    EXPECT_FALSE(QFile::exists(file())) << "nothing reaches the disk before synchronising";
    ASSERT_TRUE(preferencesAppSynchronize(preferencesCurrentApplication()));
    struct stat st {
    };
    ASSERT_EQ(::stat(QFile::encodeName(file()).constData(), &st), 0);
    // The mask drops the file type bits of st_mode: 0600 is read and write for the owner alone,
    // and the folder's 0700 below adds the right to enter it.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(QFile::encodeName(QFileInfo(file()).path()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    const QByteArray text = fileText();
    // Size was set before Flag, yet Flag comes first here: the file's order does not follow the
    // order of the calls.
    EXPECT_TRUE(text.contains("<key>Flag</key>\n\t<true/>\n\t<key>Size</key>\n\t<real>13.5</real>"))
        << text.constData();
    // No temporary file stays behind.
    EXPECT_EQ(QDir(QFileInfo(file()).path()).entryList(QDir::Files),
              QStringList{QStringLiteral("preferences.plist")});
}

TEST_F(PreferencesDomain, PicksUpAFileReplacedByAnotherProcess)
{
    writeFromOutside("<key>Name</key><string>first</string>\n");
    Owned<TypeRef> first = copy("Name");
    ASSERT_TRUE(isString(first.get()));
    EXPECT_EQ(stringToQString(static_cast<StringRef>(first.get())), QStringLiteral("first"));

    // A change of ours not yet written survives the other program's rewrite, and both end up in the file.
    preferencesSetAppValue(key("Mine").get(), booleanFalse(), preferencesCurrentApplication());
    // This rewrite does not contain Mine, so the pending change has to be laid over the newly read
    // file.
    writeFromOutside("<key>Name</key><string>second</string>\n<key>Theirs</key><integer>7</integer>\n");
    Owned<TypeRef> second = copy("Name");
    EXPECT_EQ(stringToQString(static_cast<StringRef>(second.get())), QStringLiteral("second"));
    // Compared by identity with the shared false object, so a lost value, which would be null,
    // cannot pass for false.
    EXPECT_EQ(copy("Mine").get(), booleanFalse());
    ASSERT_TRUE(preferencesAppSynchronize(preferencesCurrentApplication()));
    const QByteArray text = fileText();
    EXPECT_TRUE(text.contains("<key>Mine</key>\n\t<false/>")) << text.constData();
    EXPECT_TRUE(text.contains("<key>Theirs</key>\n\t<integer>7</integer>")) << text.constData();

    // With an empty dictionary the old value has to vanish instead of being served from memory.
    writeFromOutside("");
    EXPECT_EQ(copy("Name").get(), nullptr);
}

TEST_F(PreferencesDomain, AFailedWriteIsLoggedAndKeptForTheNextAttempt)
{
    // A plain file where the folder should be: the write must fail, say so, and lose nothing.
    QFile blocker(m_settings.path() + QStringLiteral("/QuillMarigold"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    qInstallMessageHandler(collectWarnings);
    preferencesSetAppValue(key("Kept").get(), booleanTrue(), preferencesCurrentApplication());
    EXPECT_FALSE(preferencesAppSynchronize(preferencesCurrentApplication()));
    ASSERT_FALSE(g_warnings.isEmpty());
    EXPECT_TRUE(g_warnings.first().startsWith(QStringLiteral("Preferences not saved")))
        << g_warnings.first().toStdString();

    // With the blocker gone the folder can be created. Nothing is set again before the second
    // attempt, so Kept can come only from what the failed one held back.
    ASSERT_TRUE(QFile::remove(blocker.fileName()));
    EXPECT_TRUE(preferencesAppSynchronize(preferencesCurrentApplication()));
    EXPECT_TRUE(fileText().contains("<key>Kept</key>"));
}

TEST_F(PreferencesDomain, AnUnreadableFileCountsAsEmptyAndIsReported)
{
    writeFromOutside("<key>Broken</key><string>unterminated");
    // Installed before the copy, because reading the malformed XML is what should produce the
    // warning.
    qInstallMessageHandler(collectWarnings);
    EXPECT_EQ(copy("Broken").get(), nullptr);
    EXPECT_FALSE(g_warnings.isEmpty());
}

TEST_F(PreferencesDomain, OnlyTheApplicationDomainExists)
{
    qInstallMessageHandler(collectWarnings);
    Owned<StringRef> other(stringCreateWithCString("org.example.other", kStringEncodingUTF8));
    preferencesSetAppValue(key("X").get(), booleanTrue(), other.get());
    EXPECT_EQ(preferencesCopyAppValue(key("X").get(), other.get()), nullptr);
    // The value refused for the other domain must not have landed in the application's own domain
    // either.
    EXPECT_EQ(copy("X").get(), nullptr);
    EXPECT_FALSE(preferencesAppSynchronize(other.get()));
}

TEST_F(PreferencesDomain, TheFirstUseRemovesAWriteLeftByAKilledProcess)
{
    writeFromOutside("<key>Name</key><string>kept</string>\n");
    const QString folder = QFileInfo(file()).path();
    const QString stale = folder + QStringLiteral("/.preferences.plist.qmsave-Ab12Cd");
    const QString notOurs = folder + QStringLiteral("/preferences.plist.Ab12Cd");
    for (const QString &name : {stale, notOurs}) {
        QFile out(name);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("<plist/>");
    }
    // Makes the next copy count as a first use, which is when leftovers are cleared; the stale
    // file was put there by hand just before.
    platform::plist::preferencesReset();
    Owned<TypeRef> name = copy("Name");
    ASSERT_TRUE(isString(name.get()));
    EXPECT_FALSE(QFile::exists(stale));
    EXPECT_TRUE(QFile::exists(notOurs)) << "a name the program does not give is not its own";
    // Its own writes go through such a file and leave none.
    preferencesSetAppValue(key("Flag").get(), booleanTrue(), preferencesCurrentApplication());
    ASSERT_TRUE(preferencesAppSynchronize(preferencesCurrentApplication()));
    // QDir::Hidden is needed because a name starting with a dot, as the temporary one does, would
    // otherwise be missing from the list and a leftover would go unnoticed.
    QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    left.sort();
    EXPECT_EQ(left,
              (QStringList{QStringLiteral("preferences.plist"), QStringLiteral("preferences.plist.Ab12Cd")}));
}
