// The private temporary directory: where and how it is made, timed deletion, clean-up at quit and
// the removal of leftovers from runs that did not clean up.
#include "base/TemporaryFile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// Runs the event loop until the condition holds; the deadline only keeps a broken build from hanging.
bool runEventsUntil(const std::function<bool()> &condition)
{
    // An elapsed timer measures a span rather than reading the time of day, so a change of the
    // system clock does not stretch or cut the wait.
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        // Reached only after the condition has failed, so one that holds on entry returns true
        // without any event being run.
        if (clock.elapsed() > 20000)
            return false;
        // Each round has a loop of its own, ended after about 5 ms by the single-shot timer.
        // Timers of the code under test fire inside exec(), and without it no time-driven deletion
        // could happen. The condition is looked at again between rounds.
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// The assertion inside ends only this helper, as ASSERT_TRUE returns from the function it stands
// in. The failure is recorded, but the calling test goes on.
void writeFile(const QString &path, const QByteArray &content = "decrypted")
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    // The file is closed, and with that flushed, when f goes out of scope, so the content is on
    // disk once the helper returns.
    f.write(content);
}

bool exists(const QString &path)
{
    // lstat describes a link itself and does not follow it, so a link counts as existing even when
    // its target is gone. The link tests depend on that difference.
    struct stat st;
    return lstat(QFile::encodeName(path).constData(), &st) == 0;
}

mode_t modeOf(const QString &path)
{
    struct stat st;
    // EXPECT rather than ASSERT, because a fatal assertion needs a function that returns void.
    EXPECT_EQ(lstat(QFile::encodeName(path).constData(), &st), 0);
    return st.st_mode;
}

// Gives each test two fresh directories: base, where the instances make their private directory,
// and outside, which holds things no deletion may reach. An instance that is local to a test body
// is destroyed before these members, so its clean-up still finds base in place.
class TemporaryFileTest : public ::testing::Test
{
  protected:
    void SetUp() override { ASSERT_TRUE(base.isValid()); }

    QStringList entriesOfBase() const
    {
        // Hidden and System bring in dot files and broken links, so that an empty list really
        // means nothing was left. Without NoDotAndDotDot the list would not become empty.
        return QDir(base.path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }

    QTemporaryDir base;
    QTemporaryDir outside;
};

TEST_F(TemporaryFileTest, PrivateDirectoryIsMadeOnceWithMode0700)
{
    TemporaryFile temp(base.path());
    const QString dir = temp.getTemporaryDirectory();
    ASSERT_FALSE(dir.isEmpty());
    // absolutePath() gives the parent, so this demands a direct child of the base and not
    // something deeper.
    EXPECT_EQ(QFileInfo(dir).absolutePath(), QFileInfo(base.path()).absoluteFilePath());
    EXPECT_TRUE(QFileInfo(dir).fileName().startsWith("oxel"));
    // The four letters of "oxel" and six more characters make ten. The stale "oxelAb12Cd" in the
    // leftovers test has the same shape.
    EXPECT_EQ(QFileInfo(dir).fileName().size(), 10);
    EXPECT_TRUE(S_ISDIR(modeOf(dir)));
    // The mask drops the file type bits that st_mode also carries, leaving the permissions to
    // compare.
    EXPECT_EQ(modeOf(dir) & 0777, 0700u);
    EXPECT_EQ(temp.getTemporaryDirectory(), dir);
}

TEST_F(TemporaryFileTest, DirectoryGoneOrReplacedIsMadeAnewUnderANewName)
{
    TemporaryFile temp(base.path());
    const QString first = temp.getTemporaryDirectory();
    // Removed behind the instance's back. The next call has to look at the disk and may not simply
    // answer with the path it remembers.
    ASSERT_TRUE(QDir(first).removeRecursively());
    const QString second = temp.getTemporaryDirectory();
    ASSERT_FALSE(second.isEmpty());
    EXPECT_NE(second, first);
    EXPECT_TRUE(exists(second));

    // Someone swaps the directory for a link to a place of theirs: it is not ours any more.
    ASSERT_TRUE(QDir(second).removeRecursively());
    // The link sits at the remembered path and leads to a real directory, so a check that follows
    // links would still accept it. modeOf uses lstat and tells the two apart.
    ASSERT_EQ(symlink(QFile::encodeName(outside.path()).constData(), QFile::encodeName(second).constData()),
              0);
    const QString third = temp.getTemporaryDirectory();
    EXPECT_NE(third, second);
    EXPECT_TRUE(S_ISDIR(modeOf(third)));
}

TEST_F(TemporaryFileTest, MissingBaseAnswersEmptyAndTheNextCallTriesAgain)
{
    const QString later = base.filePath("later");
    TemporaryFile temp(later);
    // The failure may not be remembered: the same instance has to succeed once its base exists.
    EXPECT_TRUE(temp.getTemporaryDirectory().isEmpty());
    ASSERT_TRUE(QDir().mkdir(later));
    EXPECT_FALSE(temp.getTemporaryDirectory().isEmpty());
}

TEST_F(TemporaryFileTest, TrackedFilesAndDirectoriesGoWhenTheirTimeComes)
{
    TemporaryFile temp(base.path());
    const QString dir = temp.getTemporaryDirectory();
    const QString file = dir + "/attachment.pdf";
    const QString package = dir + "/Notes.rtfd";
    const QString keptLonger = dir + "/later.txt";
    const QString precious = outside.filePath("precious.txt");
    writeFile(file);
    writeFile(keptLonger);
    writeFile(precious);
    ASSERT_TRUE(QDir().mkpath(package + "/inner/deeper"));
    writeFile(package + "/TXT.rtf");
    writeFile(package + "/inner/deeper/image.png");
    // A link inside a tracked package must go without taking what it points to along.
    ASSERT_EQ(symlink(QFile::encodeName(outside.path()).constData(),
                      QFile::encodeName(package + "/inner/link").constData()),
              0);

    temp.track(file, 0.02);
    temp.track(package, 0.03);
    temp.track(keptLonger, 600);
    // No event loop has run since the three calls to track, so a file missing here would have been
    // deleted by track itself.
    EXPECT_TRUE(exists(file)) << "nothing is deleted at once";
    EXPECT_EQ(temp.pendingDeletions(), 3);

    // Waits for the two short delays only. The entry tracked for 600 must still be pending
    // afterwards, which takes the count from 3 to 1.
    ASSERT_TRUE(runEventsUntil([&] { return !exists(file) && !exists(package); }));
    EXPECT_TRUE(exists(keptLonger));
    EXPECT_TRUE(exists(precious));
    EXPECT_EQ(temp.pendingDeletions(), 1);
}

TEST_F(TemporaryFileTest, LinksThemselvesAreTrackedNotTheirTargets)
{
    TemporaryFile temp(base.path());
    const QString dir = temp.getTemporaryDirectory();
    const QString precious = outside.filePath("precious.txt");
    writeFile(precious);
    ASSERT_EQ(
        symlink(QFile::encodeName(outside.path()).constData(), QFile::encodeName(dir + "/toDir").constData()),
        0);
    ASSERT_EQ(
        symlink(QFile::encodeName(precious).constData(), QFile::encodeName(dir + "/toFile").constData()), 0);
    temp.track(dir + "/toDir", 0);
    temp.track(dir + "/toFile", 0);
    // A path with nothing at it must leave the pending list as well, or the wait for zero below
    // would run into its deadline.
    temp.track(dir + "/neverExisted", 0);
    ASSERT_TRUE(runEventsUntil([&] { return temp.pendingDeletions() == 0; }));
    EXPECT_FALSE(exists(dir + "/toDir"));
    EXPECT_FALSE(exists(dir + "/toFile"));
    EXPECT_TRUE(exists(precious));
}

TEST_F(TemporaryFileTest, ReadOnlyFoldersInATrackedPackageAreDeletedToo)
{
    // The super-user can delete from a folder without write permission, so the test would pass
    // there without proving anything.
    if (geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind the super-user";
    TemporaryFile temp(base.path());
    const QString package = temp.getTemporaryDirectory() + "/Locked.rtfd";
    ASSERT_TRUE(QDir().mkpath(package + "/sealed"));
    writeFile(package + "/sealed/TXT.rtf");
    // Mode 0500 allows reading and entering but no removal of entries. Deleting the package
    // therefore means giving the owner write permission again, in the outer folder and in the
    // inner one. The modes change after the files are written, since nothing could be created
    // later.
    ASSERT_EQ(chmod(QFile::encodeName(package + "/sealed").constData(), 0500), 0);
    ASSERT_EQ(chmod(QFile::encodeName(package).constData(), 0500), 0);
    temp.track(package, 0);
    ASSERT_TRUE(runEventsUntil([&] { return temp.pendingDeletions() == 0; }));
    EXPECT_FALSE(exists(package));
}

TEST_F(TemporaryFileTest, CleanupDeletesEverythingAtOnceAndTheDirectoryWithIt)
{
    TemporaryFile temp(base.path());
    const QString dir = temp.getTemporaryDirectory();
    writeFile(dir + "/a.txt");
    writeFile(dir + "/b.txt");
    // Never handed to track, so it goes only if the clean-up removes the whole directory and not
    // just the tracked paths.
    writeFile(dir + "/untracked.txt");
    temp.track(dir + "/a.txt", 60);
    temp.track(dir + "/b.txt", 120);

    temp.cleanup();
    EXPECT_EQ(temp.pendingDeletions(), 0);
    EXPECT_FALSE(exists(dir));
    EXPECT_TRUE(entriesOfBase().isEmpty());

    // The instance stays usable after a clean-up.
    const QString again = temp.getTemporaryDirectory();
    EXPECT_FALSE(again.isEmpty());
    EXPECT_TRUE(exists(again));
}

TEST_F(TemporaryFileTest, DestroyingTheInstanceCleansUp)
{
    // Declared outside the block so that the path is still known after the instance is gone.
    QString dir;
    {
        TemporaryFile temp(base.path());
        dir = temp.getTemporaryDirectory();
        writeFile(dir + "/a.txt");
        temp.track(dir + "/a.txt", 60);
    }
    EXPECT_FALSE(exists(dir));
}

TEST_F(TemporaryFileTest, LeftoversOfEndedRunsAreRemovedButLiveDirectoriesStay)
{
    TemporaryFile live(base.path());
    const QString liveDir = live.getTemporaryDirectory();
    writeFile(liveDir + "/in-use.txt");

    // Has the same kind of name as the live directory, so the name alone cannot decide which of
    // the two is removed.
    const QString stale = base.filePath("oxelAb12Cd");
    ASSERT_TRUE(QDir().mkpath(stale + "/package.rtfd"));
    writeFile(stale + "/package.rtfd/TXT.rtf");
    // Starts with the prefix but is thirteen characters long instead of ten, so matching the
    // prefix alone would wrongly take it.
    const QString notOurs = base.filePath("oxelish-other");
    ASSERT_TRUE(QDir().mkdir(notOurs));
    const QString precious = outside.filePath("precious.txt");
    writeFile(precious);
    // The name has the right shape but belongs to a link. Neither the link nor the directory it
    // leads to may be touched.
    const QString linkNamedLikeOurs = base.filePath("oxelZZZZZZ");
    ASSERT_EQ(symlink(QFile::encodeName(outside.path()).constData(),
                      QFile::encodeName(linkNamedLikeOurs).constData()),
              0);

    // A new instance clears the leftovers before it makes its own directory.
    TemporaryFile next(base.path());
    const QString nextDir = next.getTemporaryDirectory();
    EXPECT_FALSE(exists(stale));
    EXPECT_TRUE(exists(liveDir + "/in-use.txt"));
    EXPECT_TRUE(exists(nextDir));
    EXPECT_TRUE(exists(notOurs));
    EXPECT_TRUE(exists(linkNamedLikeOurs));
    EXPECT_TRUE(exists(precious));

    // The explicit form, as at start-up, keeps both live directories.
    TemporaryFile::removeStaleDirectories(base.path());
    EXPECT_TRUE(exists(liveDir));
    EXPECT_TRUE(exists(nextDir));
}

// The program's own instance, reached through the class forms, lives in the runtime directory.
TEST_F(TemporaryFileTest, ClassFormsUseTheSharedInstance)
{
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    // qgetenv gives an empty array both for an unset variable and for an empty one. The flag keeps
    // them apart so that the end of the test can restore the right state.
    const bool hadValue = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
    ASSERT_EQ(chmod(QFile::encodeName(base.path()).constData(), 0700), 0);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(base.path()));

    TemporaryFile *shared = TemporaryFile::sharedInstance();
    EXPECT_EQ(TemporaryFile::sharedInstance(), shared);
    // If the shared instance settled on its base before this test set the variable, the two paths
    // differ and the part that writes files is left out.
    if (shared->baseDirectory() == base.path()) {
        const QString dir = TemporaryFile::sharedTemporaryDirectory();
        ASSERT_FALSE(dir.isEmpty());
        EXPECT_EQ(QFileInfo(dir).absolutePath(), QFileInfo(base.path()).absoluteFilePath());
        writeFile(dir + "/dragged.pdf");
        TemporaryFile::trackShared(dir + "/dragged.pdf", 60);
        EXPECT_EQ(shared->pendingDeletions(), 1);
        // The test does not own the shared instance, so it has to empty it by hand before base is
        // removed.
        TemporaryFile::cleanupShared();
        EXPECT_EQ(shared->pendingDeletions(), 0);
        EXPECT_FALSE(exists(dir));
    }

    if (hadValue)
        qputenv("XDG_RUNTIME_DIR", saved);
    else
        qunsetenv("XDG_RUNTIME_DIR");
}

// Saves and restores the environment variable around each test, because the environment belongs to
// the whole process. TearDown runs even when an ASSERT ends the body early.
class BaseDirectoryChoice : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // Saved before the assertion below, since TearDown also runs after a failed SetUp and
        // would otherwise restore values that were never read.
        saved = qgetenv("XDG_RUNTIME_DIR");
        hadValue = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
        ASSERT_TRUE(runtime.isValid());
    }
    void TearDown() override
    {
        if (hadValue)
            qputenv("XDG_RUNTIME_DIR", saved);
        else
            qunsetenv("XDG_RUNTIME_DIR");
    }
    QByteArray saved;
    bool hadValue = false;
    QTemporaryDir runtime;
};

TEST_F(BaseDirectoryChoice, RuntimeDirectoryWhenItIsPrivateElseSystemTemporary)
{
    ASSERT_EQ(chmod(QFile::encodeName(runtime.path()).constData(), 0700), 0);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    EXPECT_EQ(TemporaryFile::defaultBaseDirectory(), runtime.path());

    // Mode 0755 lets other users list the directory. It is then no longer private, and the choice
    // falls back to the system's temporary directory.
    ASSERT_EQ(chmod(QFile::encodeName(runtime.path()).constData(), 0755), 0);
    EXPECT_EQ(TemporaryFile::defaultBaseDirectory(), QDir::tempPath());

    // An empty value, a relative path and an absolute path to nothing each have to fall back in
    // the same way.
    for (const QByteArray &value :
         {QByteArray(), QByteArray("relative/dir"), QFile::encodeName(runtime.filePath("missing"))}) {
        qputenv("XDG_RUNTIME_DIR", value);
        EXPECT_EQ(TemporaryFile::defaultBaseDirectory(), QDir::tempPath()) << value.constData();
    }
    // Unset is a case of its own, distinct from the empty value in the loop.
    qunsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(TemporaryFile::defaultBaseDirectory(), QDir::tempPath());
}

} // namespace
