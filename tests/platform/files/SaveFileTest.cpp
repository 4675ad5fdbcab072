// The save policy: mode before data, backups, creator and type codes, and a failed save that
// leaves the previous file exactly as it was.
#include "platform/files/SaveFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <functional>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

using namespace platform::files;

namespace
{

// Runs real saves in temporary folders and looks at what is left on disk: contents, modes,
// backups, attributes and the list of entries. Failures are brought about by a fault hook that
// fails a chosen stage, by a lowered file-size limit or a tiny mounted file system, and by paths
// the save cannot use. The listings include hidden entries, because a save's temporary file starts
// with a dot. The hook, the limit, the signal handler and the fsync watch belong to the whole
// process, so a test that sets one must undo it before the next test runs.
QByteArray contents(const QString &path)
{
    QFile file(path);
    // The marker keeps a file that is absent or unreadable apart from one that is empty.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

unsigned modeOf(const QString &path)
{
    struct stat st {
    };
    // The mask keeps the permission bits with setuid, setgid and sticky. No masked mode can exceed
    // 07777, so the failure value never equals an expected mode.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0xFFFFFFFFu;
}

bool writePlain(const QString &path, const QByteArray &data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// Whether the folder's file system keeps user attributes at all (tmpfs on older kernels does not).
bool supportsUserAttributes(const QString &dir)
{
    const QString probe = dir + QStringLiteral("/probe");
    writePlain(probe, "x");
    // Tried on a real file in the same folder, since support depends on the file system there.
    // Flag 0 lets the call create the attribute or replace it.
    const bool ok = ::setxattr(QFile::encodeName(probe).constData(), "user.probe", "1", 1, 0) == 0;
    QFile::remove(probe);
    return ok;
}

// With std::nullopt no mode is asked for, and a save over an existing file then keeps that file's
// mode.
SaveOptions options(std::optional<unsigned> mode, bool backup = false)
{
    SaveOptions o;
    o.posixPermissions = mode;
    o.keepBackup = backup;
    return o;
}

// Clears the hook from a destructor, so it also happens when a failed ASSERT leaves the test
// early. A hook left in place would make saves in later tests fail.
struct FaultReset {
    ~FaultReset() { setSaveFaultForTesting({}); }
};

// While it lives, the process writes no file beyond `bytes` (and is not killed for trying).
struct FileSizeLimit {
    // A write beyond the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored, the write fails with EFBIG instead, and that is the error the save has to report.
    explicit FileSizeLimit(rlim_t bytes) : handler(std::signal(SIGXFSZ, SIG_IGN))
    {
        EXPECT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
        struct rlimit limit = previous;
        // Only the soft limit is lowered. The hard limit stays, so the destructor may raise the
        // soft one again without privileges.
        limit.rlim_cur = bytes;
        EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &previous);
        // Put back after the limit, so the signal is still ignored for as long as the limit is in
        // force.
        std::signal(SIGXFSZ, handler);
    }
    // A copy would restore the limit and the handler a second time, possibly in the middle of
    // another object's life.
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;
    struct rlimit previous {
    };
    void (*handler)(int);
};

// While set, told of every folder the process syncs.
std::function<void(const struct stat &folder)> &folderSyncWatch()
{
    // Created at first use, so a call to fsync finds a constructed, empty watch however early it
    // comes.
    static std::function<void(const struct stat &)> watch;
    return watch;
}

} // namespace

// Stands in front of the C library's fsync for this test program, so that a test can see which
// folders a save syncs and when.
extern "C" int fsync(int fd)
{
    using Fsync = int (*)(int);
    // RTLD_NEXT looks for the next definition after this one, which is the C library's. Calling
    // fsync by name here would only call this function again. The lookup is done once.
    static const auto real = reinterpret_cast<Fsync>(::dlsym(RTLD_NEXT, "fsync"));
    struct stat st {
    };
    // The watch runs before the real sync and sees folders only; the sync of a data file passes
    // straight through. While the watch is empty, fstat is not called at all.
    if (folderSyncWatch() && ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode))
        folderSyncWatch()(st);
    return real(fd);
}

// The tilde goes before the last dot of the file name: a.b.c becomes a.b~.c. A dot that starts the
// name does not count, nor does one in a folder's name, so .hidden and /d.x/name get the tilde at
// the end.
TEST(BackupPath, FollowsTheTildeBeforeTheExtensionRule)
{
    struct Row {
        const char *path, *backup;
    };
    const Row rows[] = {
        {"/d/notes.qmdoc", "/d/notes~.qmdoc"}, {"/d/a.b.c", "/d/a.b~.c"}, {"/d/plain", "/d/plain~"},
        {"/d/.hidden", "/d/.hidden~"},         {"rel.txt", "rel~.txt"},   {"/d.x/name", "/d.x/name~"},
    };
    for (const Row &row : rows)
        EXPECT_EQ(backupPathFor(QString::fromUtf8(row.path)), QString::fromUtf8(row.backup)) << row.path;
}

TEST(SaveFile, WritesNewFileWithTheAskedMode)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("new.qmdoc"));
    const SaveResult result = saveFile(path, "payload", options(0600));
    ASSERT_TRUE(result.ok()) << result.errorText.toStdString();
    EXPECT_EQ(contents(path), "payload");
    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_FALSE(QFile::exists(backupPathFor(path))) << "no backup unless asked";
}

TEST(SaveFile, ModeIsTightenedOnAFileThatWasReadableByAll)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("doc"));
    ASSERT_TRUE(writePlain(path, "old"));
    // Set explicitly, because the mode of a newly created file depends on the umask of whoever
    // runs the test.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0644), 0);
    ASSERT_TRUE(saveFile(path, "new", options(0600)).ok());
    EXPECT_EQ(modeOf(path), 0600u);

    // Without a mode asked for, the replaced file's mode stays.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
    ASSERT_TRUE(saveFile(path, "newer").ok());
    EXPECT_EQ(modeOf(path), 0640u);
    EXPECT_EQ(contents(path), "newer");
}

TEST(SaveFile, KeepsThePreviousFileAsBackupWhenAsked)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("notes.qmdoc"));
    ASSERT_TRUE(saveFile(path, "first", options(0600, true)).ok());
    EXPECT_FALSE(QFile::exists(backupPathFor(path))) << "nothing to back up on a first save";

    ASSERT_TRUE(saveFile(path, "second", options(0600, true)).ok());
    EXPECT_EQ(contents(path), "second");
    EXPECT_EQ(contents(dir.filePath(QStringLiteral("notes~.qmdoc"))), "first");
    EXPECT_EQ(modeOf(backupPathFor(path)), 0600u) << "the backup is as private as the document";

    // Only one generation is kept: this save replaces the backup "first" with "second".
    ASSERT_TRUE(saveFile(path, "third", options(std::nullopt, true)).ok());
    EXPECT_EQ(contents(backupPathFor(path)), "second") << "the backup follows the last replaced file";
}

TEST(SaveFile, StoresCreatorAndTypeCodesBigEndian)
{
    QTemporaryDir dir;
    if (!supportsUserAttributes(dir.path()))
        GTEST_SKIP() << "the temporary folder's file system keeps no user attributes";
    const QString path = dir.filePath(QStringLiteral("coded"));
    // Read back below as raw bytes, so the order is checked independently of the machine: 51 6D 52
    // 67 must be stored in that order, where a plain memory copy on a little-endian machine would
    // store 67 52 6D 51.
    const std::uint32_t code = 0x516D5267; // the bytes 'Q' 'm' 'R' 'g'
    SaveOptions coded;
    coded.creatorCode = code;
    coded.typeCode = 0x41424344;
    ASSERT_TRUE(saveFile(path, "x", coded).ok());

    // Larger than a code, so a value stored with extra bytes gives a length other than 4 and fails
    // the check.
    char raw[8] = {};
    ASSERT_EQ(::getxattr(QFile::encodeName(path).constData(), creatorAttributeName, raw, sizeof raw), 4);
    EXPECT_EQ(QByteArray(raw, 4), "QmRg");
    ASSERT_EQ(::getxattr(QFile::encodeName(path).constData(), typeAttributeName, raw, sizeof raw), 4);
    EXPECT_EQ(QByteArray(raw, 4), "ABCD");
    EXPECT_EQ(readCodeAttribute(path, creatorAttributeName), code);
    EXPECT_EQ(readCodeAttribute(path, "user.absent"), std::nullopt);
}

// Every stage that can fail leaves the previous file, its mode and its backup untouched, and no
// temporary file behind.
class SaveFailure : public ::testing::TestWithParam<SaveStatus>
{
};

TEST_P(SaveFailure, LeavesThePreviousFileIntact)
{
    FaultReset reset;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("keep.qmdoc"));
    ASSERT_TRUE(writePlain(path, "precious"));
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0644), 0);
    ASSERT_TRUE(writePlain(backupPathFor(path), "older"));

    const SaveStatus stage = GetParam();
    // The hook is asked at each stage, and answering true makes that stage fail. The stage is
    // captured by value, since the hook is kept beyond this statement.
    setSaveFaultForTesting([stage](SaveStatus s) { return s == stage; });
    const SaveResult result = saveFile(path, "replacement", options(0600, true));

    EXPECT_EQ(result.status, stage);
    EXPECT_FALSE(result.errorText.isEmpty());
    EXPECT_TRUE(result.errorText.contains(QStringLiteral("keep.qmdoc"))) << result.errorText.toStdString();
    EXPECT_EQ(contents(path), "precious");
    EXPECT_EQ(modeOf(path), 0644u);
    // The commit is the last stage and comes after the backup has been dealt with, so the backup's
    // contents are not checked for it.
    if (stage != SaveStatus::CommitFailed) {
        EXPECT_EQ(contents(backupPathFor(path)), "older");
    }
    // The two entries are the document and its backup. A third would be a temporary file left
    // behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2)
        << QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).join(u' ').toStdString();
}

INSTANTIATE_TEST_SUITE_P(EachStage, SaveFailure,
                         ::testing::Values(SaveStatus::WriteFailed, SaveStatus::AttributesFailed,
                                           SaveStatus::BackupFailed, SaveStatus::CommitFailed),
                         [](const ::testing::TestParamInfo<SaveStatus> &info) {
                             // The returned word becomes part of the test's name, so it must be
                             // unique and made of letters, digits or underscores. The default
                             // branch stands for CommitFailed, the one value of the list without a
                             // case; a stage added to the list needs its own case, or two tests
                             // would share a name.
                             switch (info.param) {
                             case SaveStatus::WriteFailed:
                                 return "Write";
                             case SaveStatus::AttributesFailed:
                                 return "Attributes";
                             case SaveStatus::BackupFailed:
                                 return "Backup";
                             default:
                                 return "Commit";
                             }
                         });

TEST(SaveFile, RealFailuresAreReportedNotSwallowed)
{
    QTemporaryDir dir;
    // A missing folder: the temporary file cannot be made.
    const SaveResult missing = saveFile(dir.filePath(QStringLiteral("no/such/folder/doc")), "x");
    EXPECT_EQ(missing.status, SaveStatus::OpenFailed);

    // A backup name taken by a non-empty folder cannot be replaced: the save stops before the
    // document is touched.
    const QString path = dir.filePath(QStringLiteral("doc.txt"));
    ASSERT_TRUE(writePlain(path, "old"));
    // This is the backup name of doc.txt, with a folder inside it so that it is not empty.
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("doc~.txt/inner")));
    const SaveResult blocked = saveFile(path, "new", options(std::nullopt, true));
    EXPECT_EQ(blocked.status, SaveStatus::BackupFailed);
    EXPECT_EQ(contents(path), "old");
}

// --- bytes written as they are made

// A producer writes its pieces, then answers; `failAfter` pieces in, it stops with its reason.
struct StreamCase {
    const char *name;
    std::vector<QByteArray> pieces;
    int failAfter; // -1: it makes them all
    QString reason;
    SaveStatus status;
    QString errorText; // empty: the file's name and the system's words
};

void PrintTo(const StreamCase &c, std::ostream *os)
{
    *os << c.name;
}

class StreamedSave : public ::testing::TestWithParam<StreamCase>
{
};

// The producer gets a sink and a place for its reason, and answers whether it made everything. Its
// answer decides the save: true replaces the file with what was written, even when that is
// nothing, and false leaves the old file.
TEST_P(StreamedSave, WritesThePiecesOrLeavesThePreviousFile)
{
    const StreamCase &c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("doc.qmdoc"));
    ASSERT_TRUE(writePlain(path, "precious"));
    int handed = 0;
    const SaveResult result = saveFile(
        path,
        [&](const ByteSink &write, QString *errorText) {
            for (const QByteArray &piece : c.pieces) {
                // Compared before each piece: with failAfter 2, "head" and the long piece are
                // written and the third turn stops; with 0 nothing is written. -1 never matches,
                // as the count starts at 0.
                if (handed == c.failAfter) {
                    *errorText = c.reason;
                    return false;
                }
                ++handed;
                if (!write(piece))
                    return false;
            }
            return true;
        },
        options(0600));
    EXPECT_EQ(result.status, c.status);
    const QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    // The document alone: no backup was asked for, and a temporary file would show up here.
    EXPECT_EQ(left, QStringList{QStringLiteral("doc.qmdoc")}) << left.join(u' ').toStdString();
    if (c.status == SaveStatus::Saved) {
        QByteArray whole;
        for (const QByteArray &piece : c.pieces)
            whole += piece;
        EXPECT_EQ(contents(path), whole);
        ASSERT_TRUE(result.written);
        // The stamp reported by the save must match the file now at the path, so a caller can
        // later tell its own write from someone else's.
        EXPECT_EQ(result.written, FileStamp::ofPath(path));
        return;
    }
    EXPECT_EQ(contents(path), "precious");
    EXPECT_EQ(result.errorText,
              c.errorText.isEmpty() ? QStringLiteral("“doc.qmdoc” could not be written") : c.errorText);
}

// The empty piece between two others must not end the stream or count as a failure. In the last
// case the producer gives no reason, so the user gets the general sentence with the file's name.
INSTANTIATE_TEST_SUITE_P(
    Producers, StreamedSave,
    ::testing::Values(
        StreamCase{"AllPieces", {"head", QByteArray(300000, 'x'), "", "tail"}, -1, {}, SaveStatus::Saved, {}},
        StreamCase{"NoPieces", {}, -1, {}, SaveStatus::Saved, {}},
        StreamCase{"StopsHalfwayWithItsReason",
                   {"head", QByteArray(300000, 'x'), "tail"},
                   2,
                   QStringLiteral("the encryption failed"),
                   SaveStatus::ProduceFailed,
                   QStringLiteral("the encryption failed")},
        StreamCase{"StopsAtOnceWithoutAReason", {"head"}, 0, {}, SaveStatus::ProduceFailed, {}}),
    [](const ::testing::TestParamInfo<StreamCase> &info) { return std::string(info.param.name); });

// A write the system refuses halfway through the stream stops the producer there and says why.
TEST(StreamedSave, AWriteRefusedHalfwayStopsTheProducer)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.qmdoc"));
    ASSERT_TRUE(writePlain(path, "precious"));
    int refused = 0;
    int handed = 0;
    SaveResult result;
    {
        // Two pieces make 8192 bytes and fit; the third would reach 12288 and is refused. The
        // block ends the limit before the checks, so that it does not cut short what the test
        // itself writes.
        const FileSizeLimit limit(10000);
        result = saveFile(path, [&](const ByteSink &write, QString *) {
            for (int i = 0; i < 10; ++i) {
                ++handed;
                if (!write(QByteArray(4096, 'x'))) {
                    ++refused;
                    return false;
                }
            }
            return true;
        });
    }
    EXPECT_EQ(result.status, SaveStatus::WriteFailed);
    EXPECT_EQ(result.errorText, QStringLiteral("“big.qmdoc” could not be written: ") +
                                    QString::fromLocal8Bit(std::strerror(EFBIG)));
    // Three and not ten: the refusal reaches the producer with the piece that caused it, rather
    // than after all pieces were accepted.
    EXPECT_EQ(handed, 3);
    EXPECT_EQ(refused, 1);
    EXPECT_EQ(contents(path), "precious");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"big.qmdoc"});
}

// --- replacing rather than following a link, and directories written in one step

TEST(SaveFileLinks, ALinkAtTheTargetIsReplacedAndWhatItNamesStaysUntouched)
{
    QTemporaryDir dir;
    const QString victim = dir.filePath(QStringLiteral("victim"));
    const QString target = dir.filePath(QStringLiteral("export.txt"));
    ASSERT_TRUE(writePlain(victim, "keep"));
    // QFile::link takes the existing file first and the link's name second, so `target` is the
    // link here.
    ASSERT_TRUE(QFile::link(victim, target));

    SaveOptions options;
    options.posixPermissions = 0600;
    // Without this option a save need not treat the link itself as the thing to replace. With it,
    // writing through to `victim` would be an error.
    options.replaceSymbolicLink = true;
    ASSERT_TRUE(saveFile(target, "secret", options).ok());
    EXPECT_EQ(contents(victim), QByteArray("keep"));
    EXPECT_FALSE(QFileInfo(target).isSymLink());
    EXPECT_EQ(contents(target), QByteArray("secret"));
    EXPECT_EQ(modeOf(target), 0600u);
    // Nothing of the temporary file stays beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 2);

    // A failing write leaves the target as it was.
    setSaveFaultForTesting([](SaveStatus stage) { return stage == SaveStatus::WriteFailed; });
    EXPECT_EQ(saveFile(target, "other", options).status, SaveStatus::WriteFailed);
    // Cleared by hand. The check in between is an EXPECT, which does not leave the test, so this
    // line is reached even when it fails.
    setSaveFaultForTesting({});
    EXPECT_EQ(contents(target), QByteArray("secret"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 2);
}

TEST(SaveDirectory, WritesWithPrivateModesAndReplacesWhatWasThereWithoutFollowingIt)
{
    QTemporaryDir dir;
    // Makes a callback that builds the package at the path it is given. mkdir fails if that path
    // exists, so the callback also demands a path that is still free. The text is captured by
    // value, because the callback outlives this call.
    const auto fill = [](const QByteArray &text) {
        return [text](const QString &at) {
            return QDir().mkdir(at) && QDir().mkdir(at + QStringLiteral("/sub")) &&
                   writePlain(at + QStringLiteral("/TXT.rtf"), text) &&
                   writePlain(at + QStringLiteral("/sub/a.png"), "png");
        };
    };
    const QString package = dir.filePath(QStringLiteral("note.rtfd"));

    const struct {
        const char *name;
        // Returns void because the ASSERT macros inside need it. A failed one leaves only the
        // callback, not the test.
        std::function<void()> before;
    } rows[] = {
        {"nothing there", [] {}},
        {"a former package", [&] { ASSERT_TRUE(saveDirectory(package, fill("old")).ok()); }},
        {"a file", [&] { ASSERT_TRUE(writePlain(package, "file")); }},
        {"a link to a folder elsewhere",
         [&] {
             QDir().mkdir(dir.filePath(QStringLiteral("elsewhere")));
             ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("elsewhere")), package));
         }},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // Clears what the row before left: this call takes a folder, the next a file or a link.
        QDir(package).removeRecursively();
        QFile::remove(package);
        row.before();
        const SaveResult result = saveDirectory(package, fill("new"));
        ASSERT_TRUE(result.ok()) << result.errorText.toStdString();
        EXPECT_FALSE(QFileInfo(package).isSymLink());
        EXPECT_EQ(contents(package + QStringLiteral("/TXT.rtf")), QByteArray("new"));
        // The callback sets no modes itself and saveDirectory is given none, so 0700 for folders
        // and 0600 for files come from the save, down to the nested ones.
        EXPECT_EQ(modeOf(package), 0700u);
        EXPECT_EQ(modeOf(package + QStringLiteral("/sub")), 0700u);
        EXPECT_EQ(modeOf(package + QStringLiteral("/TXT.rtf")), 0600u);
        EXPECT_EQ(modeOf(package + QStringLiteral("/sub/a.png")), 0600u);
    }
    EXPECT_TRUE(QDir(dir.filePath(QStringLiteral("elsewhere"))).isEmpty()) << "the link was not followed";

    // A fill that fails leaves the package there as it was, and no holder folder behind.
    EXPECT_FALSE(saveDirectory(package, [](const QString &) { return false; }).ok());
    // Still the package from the last row of the table.
    EXPECT_EQ(contents(package + QStringLiteral("/TXT.rtf")), QByteArray("new"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList({QStringLiteral("elsewhere"), QStringLiteral("note.rtfd")}));
}

// The folder holding the file is synced once the new file has replaced the old one, so that the
// replacement survives a power cut.
TEST(SaveFile, SyncsTheFolderAfterTheReplace)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("doc"));
    ASSERT_TRUE(writePlain(path, "old"));
    struct stat folder {
    };
    ASSERT_EQ(::stat(QFile::encodeName(dir.path()).constData(), &folder), 0);
    QList<QByteArray> contentsAtFolderSync;
    folderSyncWatch() = [&](const struct stat &synced) {
        // The watch hears of every folder synced in the process. Device and inode together
        // identify this one, whatever path was used to open it.
        if (synced.st_dev == folder.st_dev && synced.st_ino == folder.st_ino)
            contentsAtFolderSync.append(contents(path));
    };
    const SaveResult result = saveFile(path, "new");
    // Cleared before the ASSERT can leave the test, since the callback refers to local variables
    // and the watch outlives them.
    folderSyncWatch() = nullptr;
    ASSERT_TRUE(result.ok()) << result.errorText.toStdString();
    // One sync of the folder, at a moment when the path already held the new bytes. A sync before
    // the replace would have recorded "old".
    EXPECT_EQ(contentsAtFolderSync, QList<QByteArray>{"new"});
}

// What the system said when the bytes did not fit goes to the user with the file's name, and the
// previous file stays.
void expectRefusedSaveKeepsTheOldFile(const QString &folder, int error)
{
    const QString path = folder + QStringLiteral("/full.qmdoc");
    ASSERT_TRUE(writePlain(path, "precious"));
    // 256 KiB is more than either caller allows (4096 bytes and 64 KiB), while the 8 bytes written
    // before fit in both.
    const SaveResult result = saveFile(path, QByteArray(256 * 1024, 'x'));
    EXPECT_EQ(result.status, SaveStatus::WriteFailed);
    EXPECT_EQ(result.errorText, QStringLiteral("“full.qmdoc” could not be written: ") +
                                    QString::fromLocal8Bit(std::strerror(error)));
    EXPECT_EQ(contents(path), "precious");
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"full.qmdoc"});
}

// A file-size limit refuses part of a write, then the rest, on any machine.
TEST(SaveFile, WriteCutShortBySizeLimitSaysFileTooLarge)
{
    QTemporaryDir dir;
    // Part of the data is accepted up to byte 4096, and the next attempt gives EFBIG. The save
    // must report that error and not take the short write for a success.
    const FileSizeLimit limit(4096);
    expectRefusedSaveKeepsTheOldFile(dir.path(), EFBIG);
}

TEST(SaveFile, FullFileSystemSaysNoSpaceLeft)
{
    QTemporaryDir dir;
    struct SmallFileSystem {
        QByteArray path;
        bool mounted;
        // `path` must stay declared above `mounted`: members are initialised in order of
        // declaration, and the mount uses the path.
        explicit SmallFileSystem(const QString &at)
            : path(QFile::encodeName(at)),
              mounted(::mount("tmpfs", path.constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k") == 0)
        {
        }
        ~SmallFileSystem()
        {
            // Runs before `dir` is destroyed, as `small` was made after it, so the folder is free
            // of the mount when it is removed. MNT_DETACH unmounts even if something there is
            // still in use.
            if (mounted)
                ::umount2(path.constData(), MNT_DETACH);
        }
    } small(dir.path());
    // Mounting needs privileges that a test run often lacks, so a refusal skips the test.
    if (!small.mounted)
        GTEST_SKIP() << "no small file system can be mounted here: " << std::strerror(errno);
    expectRefusedSaveKeepsTheOldFile(dir.path(), ENOSPC);
}

// --- the temporary files of saves, and those that a killed save left

namespace
{

QStringList entriesOf(const QString &dir)
{
    // QDir::System adds entries that are not plain files or folders, such as broken links. After
    // the sort a name with a leading dot comes before one that starts with a letter, which the use
    // of seen.at(0) below relies on.
    QStringList names =
        QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

bool lockedByOthers(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // A flock belongs to the open file description, so this separate open conflicts with a lock
    // held by the same process. LOCK_NB answers EWOULDBLOCK instead of waiting. If the lock is
    // obtained, closing the descriptor gives it up.
    const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return locked;
}

} // namespace

TEST(SaveTemporaryFile, IsNamedAfterTheFilePrivateAndHeldWhileTheSaveRuns)
{
    FaultReset reset;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("notes.quillmarigold"));
    ASSERT_TRUE(writePlain(path, "old"));
    QStringList seen;
    bool held = false;
    // Starts at -1 so that a hook that never ran cannot pass for "nothing removed", which is 0.
    int removedMeanwhile = -1;
    // Looked at from the last stage before the replace, as a kill there would leave it.
    setSaveFaultForTesting([&](SaveStatus stage) {
        // The hook serves as a probe here: it answers false at every stage, so no failure is
        // caused and the save goes on to the end.
        if (stage != SaveStatus::CommitFailed)
            return false;
        seen = entriesOf(dir.path());
        for (const QString &name : seen)
            if (name != QStringLiteral("notes.quillmarigold")) {
                held = lockedByOthers(dir.filePath(name));
                EXPECT_EQ(modeOf(dir.filePath(name)), 0600u);
                EXPECT_EQ(contents(dir.filePath(name)), "new");
            }
        // Called from inside the save, while its temporary file is complete and locked. Removing
        // it here would leave the save nothing to put in place.
        removedMeanwhile = removeStaleTemporaryFiles(path);
        return false;
    });
    ASSERT_TRUE(saveFile(path, "new", options(0600)).ok());
    // An ASSERT, because the next checks read the first entry.
    ASSERT_EQ(seen.size(), 2) << seen.join(u' ').toStdString();
    EXPECT_TRUE(isTemporaryFileNameOf(seen.at(0), QStringLiteral("notes.quillmarigold")))
        << seen.at(0).toStdString();
    EXPECT_TRUE(seen.at(0).startsWith(QStringLiteral(".notes.quillmarigold.qmsave-")));
    EXPECT_TRUE(held) << "a running save holds its temporary file";
    EXPECT_EQ(removedMeanwhile, 0) << "a running save's temporary file is not stale";
    EXPECT_EQ(entriesOf(dir.path()), QStringList{QStringLiteral("notes.quillmarigold")});
    EXPECT_EQ(contents(path), "new");
}

TEST(SaveTemporaryFile, OnlyTheStaleOnesOfExactlyThatFileAreRemoved)
{
    QTemporaryDir dir;
    const QString document = QStringLiteral("doc.quillmarigold");
    const QString path = dir.filePath(document);
    ASSERT_TRUE(writePlain(path, "the document"));
    const QString victim = dir.filePath(QStringLiteral("victim"));
    ASSERT_TRUE(writePlain(victim, "keep"));

    struct Row {
        const char *name;
        bool removed;
        const char *kind = "file"; // file, link, folder, hardlink, held, stranger
    };
    // A name matches only as a dot, the document's exact name, ".qmsave-" and six letters or
    // digits: Ab12C is too short, Ab12Cd7 too long and Ab-2Cd has a hyphen. The last five rows
    // have matching names but must stay because of what the entry is or who holds it.
    const Row rows[] = {
        {".doc.quillmarigold.qmsave-Ab12Cd", true},
        {".doc.quillmarigold.qmsave-000000", true},
        {".doc.quillmarigold.qmsave-Ab12C", false},
        {".doc.quillmarigold.qmsave-Ab12Cd7", false},
        {".doc.quillmarigold.qmsave-Ab-2Cd", false},
        {".doc.quillmarigold.qmsave-Ab12Cd~", false},
        {"doc.quillmarigold.qmsave-Ab12Cd", false},
        {".doc.quillmarigold.Ab12Cd", false},
        {"doc.quillmarigold.Ab12Cd", false},
        {".other.quillmarigold.qmsave-Ab12Cd", false},
        {".doc.quillmarigold.old.qmsave-Ab12Cd", false},
        {".Doc.quillmarigold.qmsave-Ab12Cd", false},
        {".doc.quillmarigold.qmsave-Link12", false, "link"},
        {".doc.quillmarigold.qmsave-Fold12", false, "folder"},
        {".doc.quillmarigold.qmsave-Hard12", false, "hardlink"},
        {".doc.quillmarigold.qmsave-Held12", false, "held"},
        {".doc.quillmarigold.qmsave-Strang", false, "stranger"},
    };
    int heldFd = -1;
    bool strangerMade = false;
    for (const Row &row : rows) {
        const QString name = dir.filePath(QString::fromUtf8(row.name));
        const QByteArray encoded = QFile::encodeName(name);
        // A std::string, so that == compares the text and not two pointers.
        const std::string kind = row.kind;
        if (kind == "link") {
            ASSERT_TRUE(QFile::link(victim, name));
        } else if (kind == "folder") {
            ASSERT_TRUE(QDir().mkdir(name));
        } else if (kind == "hardlink") {
            // The entry shares its inode with `victim`, so it is a regular file with a second name
            // elsewhere.
            ASSERT_EQ(::link(QFile::encodeName(victim).constData(), encoded.constData()), 0);
        } else {
            ASSERT_TRUE(writePlain(name, "a copy"));
            if (kind == "held") {
                // Kept open until the first removal has been checked, because closing the
                // descriptor releases the lock.
                heldFd = ::open(encoded.constData(), O_RDONLY | O_CLOEXEC);
                ASSERT_EQ(::flock(heldFd, LOCK_EX), 0);
            } else if (kind == "stranger") {
                // Only a privileged user can give a file away. Otherwise the file stays the test's
                // own, and so an ordinary stale one.
                strangerMade = ::geteuid() == 0 && ::chown(encoded.constData(), 4242, 4242) == 0;
            }
        }
    }
    // Two rows are marked as removed. The stranger's file adds one when its owner could not be
    // changed, which makes 3 for an ordinary user and 2 for root.
    const int expected =
        int(std::count_if(std::begin(rows), std::end(rows), [](const Row &r) { return r.removed; })) +
        (strangerMade ? 0 : 1);
    EXPECT_EQ(removeStaleTemporaryFiles(path), expected);
    for (const Row &row : rows) {
        const bool stranger = std::string(row.kind) == "stranger";
        if (stranger && !strangerMade)
            continue; // not able to make another user's file here
        struct stat st {
        };
        const QByteArray name = QFile::encodeName(dir.filePath(QString::fromUtf8(row.name)));
        // lstat looks at the entry itself: for the link row, stat would answer for `victim`
        // instead.
        EXPECT_EQ(::lstat(name.constData(), &st) != 0, row.removed) << row.name;
    }
    EXPECT_EQ(contents(path), "the document");
    EXPECT_EQ(contents(victim), "keep");
    ::close(heldFd);
    // Once nobody holds it, it is stale too.
    EXPECT_EQ(removeStaleTemporaryFiles(path), 1);
    // Through a link to the document, those beside the file it names.
    ASSERT_TRUE(writePlain(dir.filePath(QStringLiteral(".doc.quillmarigold.qmsave-Again1")), "a copy"));
    QTemporaryDir elsewhere;
    const QString link = elsewhere.filePath(QStringLiteral("shortcut.quillmarigold"));
    ASSERT_TRUE(QFile::link(path, link));
    // The link has another name and lies in another folder, so finding this file means that both
    // the folder and the name were taken from the document the link leads to.
    EXPECT_EQ(removeStaleTemporaryFiles(link), 1);
}

TEST(SaveFile, TheBackupIsNeverMoreReadableThanTheNewFile)
{
    struct Row {
        unsigned oldMode;
        std::optional<unsigned> asked;
        unsigned backupMode;
    };
    // In the rows with an asked mode, the backup gets the bits that the old and the asked mode
    // share: 0644 and 0600 give 0600, while 0400 and 0600 give 0400, so the backup gains no
    // permission either. Without an asked mode the old one stays.
    const Row rows[] = {
        {0644, 0600, 0600}, {0666, 0600, 0600},         {0600, 0600, 0600},
        {0400, 0600, 0400}, {0640, std::nullopt, 0640}, {0644, 0644, 0644},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(testing::Message()
                     << std::oct << row.oldMode << " asked " << (row.asked ? int(*row.asked) : -1));
        // A new folder for each row, so no backup from an earlier row can stand in for the one
        // checked here.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("notes.quillmarigold"));
        ASSERT_TRUE(writePlain(path, "old bytes"));
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), row.oldMode), 0);
        ASSERT_TRUE(saveFile(path, "new bytes", options(row.asked, true)).ok());
        EXPECT_EQ(contents(backupPathFor(path)), "old bytes");
        EXPECT_EQ(modeOf(backupPathFor(path)), row.backupMode);
        EXPECT_EQ(modeOf(path), row.asked ? *row.asked : row.oldMode);
        EXPECT_EQ(entriesOf(dir.path()).size(), 2) << entriesOf(dir.path()).join(u' ').toStdString();
    }
}
