#include "platform/files/SaveFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace platform::files
{

namespace
{

// The file's name goes into the text first, so that a reason holding "%1" stays as it is.
SaveResult failure(SaveStatus status, const QString &what, const QString &path, const QString &reason)
{
    return {status, what.arg(QFileInfo(path).fileName()) + QStringLiteral(": ") + reason};
}

SaveResult failure(SaveStatus status, const QString &what, const QString &path, int error)
{
    return failure(status, what, path, QString::fromLocal8Bit(std::strerror(error)));
}

std::function<bool(SaveStatus)> &saveFault()
{
    static std::function<bool(SaveStatus)> fault;
    return fault;
}

bool injected(SaveStatus stage)
{
    return saveFault() && saveFault()(stage);
}

bool unsupported(int error)
{
    return error == ENOTSUP || error == EOPNOTSUPP;
}

// Writes one code; a file system without extended attributes is no failure.
bool writeCode(int fd, const char *name, std::uint32_t code, int *error)
{
    const unsigned char bytes[4] = {static_cast<unsigned char>(code >> 24),
                                    static_cast<unsigned char>(code >> 16),
                                    static_cast<unsigned char>(code >> 8), static_cast<unsigned char>(code)};
    if (::fsetxattr(fd, name, bytes, sizeof bytes, 0) == 0 || unsupported(errno))
        return true;
    *error = errno;
    return false;
}

// Writes every byte, resuming after short writes; answers 0 or the system's error.
int writeAll(int fd, QByteArrayView data)
{
    const char *next = data.data();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, next, static_cast<size_t>(std::min<qsizetype>(left, 1 << 30)));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (written == 0)
            return EIO;
        next += written;
        left -= written;
    }
    return 0;
}

// The rename lives in the folder's entries: until they reach the disk, a power cut can leave the
// folder without the new file. By then the old file is gone, so a folder that cannot be synced
// (some file systems refuse directories) does not make the save a failure.
void syncFolderOf(const QString &path)
{
    QString resolved = QFileInfo(path).canonicalFilePath();
    if (resolved.isEmpty())
        resolved = QFileInfo(path).absoluteFilePath();
    const int dir = ::open(QFile::encodeName(QFileInfo(resolved).absolutePath()).constData(),
                           O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return;
    ::fsync(dir);
    ::close(dir);
}

QString parentOf(const QString &path)
{
    const QString dir = QFileInfo(path).path();
    return dir.isEmpty() ? QStringLiteral(".") : dir;
}

// The file that path names, through any chain of symbolic links (also one that names nothing yet).
QString followedLinks(const QString &path)
{
    QString file = path;
    for (int depth = 0; depth < 40; ++depth) {
        const QFileInfo info(file);
        if (!info.isSymLink())
            break;
        file = info.symLinkTarget();
    }
    return file;
}

// Copies a file's bytes into a new file of the given mode at to, through a temporary file, so that
// a copy cut short never stands under that name.
bool copyFile(const QString &from, const QString &to, unsigned mode, int *error)
{
    const int in = ::open(QFile::encodeName(from).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        *error = errno;
        return false;
    }
    QByteArray temporary;
    const int out = createTemporaryFile(to, &temporary, 0600);
    bool ok = out >= 0 && ::fchmod(out, static_cast<mode_t>(mode)) == 0;
    char buffer[1 << 16];
    while (ok) {
        const ssize_t got = ::read(in, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        const int failed = writeAll(out, QByteArray::fromRawData(buffer, got));
        if (failed != 0) {
            errno = failed;
            ok = false;
        }
    }
    ok = ok && ::fsync(out) == 0 && ::rename(temporary.constData(), QFile::encodeName(to).constData()) == 0;
    if (!ok) {
        *error = errno != 0 ? errno : EIO;
        if (out >= 0)
            ::unlink(temporary.constData());
    }
    if (out >= 0)
        ::close(out);
    ::close(in);
    return ok;
}

// Keeps the file about to be replaced. A hard link costs nothing and keeps mode and attributes, but
// a file more open than the mode the new one gets is copied into a backup of that mode, so that
// the backup is never more readable than the document; so is one where the file system has no
// hard links. A link at target (when links are replaced) is kept as the link.
bool makeBackup(const QString &target, std::optional<unsigned> mode, int *error)
{
    const QByteArray from = QFile::encodeName(target);
    const QString backup = backupPathFor(target);
    const QByteArray to = QFile::encodeName(backup);
    struct stat existing {
    };
    if (::lstat(from.constData(), &existing) != 0 || (::unlink(to.constData()) != 0 && errno != ENOENT)) {
        *error = errno;
        return false;
    }
    const bool wider = mode && !S_ISLNK(existing.st_mode) && (existing.st_mode & 07777 & ~*mode) != 0;
    if (!wider && ::linkat(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), 0) == 0)
        return true;
    if (S_ISLNK(existing.st_mode)) {
        *error = errno;
        return false;
    }
    return copyFile(target, backup, wider ? *mode : existing.st_mode & 07777, error);
}

// Every file and folder below (and including) path; links are left alone, never followed.
bool applyModes(const QString &path, unsigned fileMode, unsigned folderMode)
{
    struct stat status;
    const QByteArray name = QFile::encodeName(path);
    if (::lstat(name.constData(), &status) != 0)
        return false;
    if (S_ISLNK(status.st_mode))
        return true;
    if (!S_ISDIR(status.st_mode))
        return ::chmod(name.constData(), static_cast<mode_t>(fileMode)) == 0;
    const QStringList children =
        QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &child : children)
        if (!applyModes(path + QLatin1Char('/') + child, fileMode, folderMode))
            return false;
    return ::chmod(name.constData(), static_cast<mode_t>(folderMode)) == 0;
}

// Removes what is at path, whatever it is; a folder goes with its content, links are not followed.
void removeEntry(const QString &path)
{
    const QFileInfo info(path);
    if (info.isDir() && !info.isSymLink())
        QDir(path).removeRecursively();
    else
        QFile::remove(path);
}

} // namespace

SaveResult saveDirectory(const QString &path, const std::function<bool(const QString &directory)> &fill,
                         unsigned fileMode, unsigned folderMode)
{
    QByteArray holder = QFile::encodeName(parentOf(path) + QStringLiteral("/.") + QFileInfo(path).fileName() +
                                          QStringLiteral(".XXXXXX"));
    if (!::mkdtemp(holder.data()))
        return failure(SaveStatus::OpenFailed, QStringLiteral("“%1” could not be written"), path, errno);
    const QString holderPath = QFile::decodeName(holder);
    const QString built = holderPath + QLatin1Char('/') + QFileInfo(path).fileName();
    const QByteArray builtName = QFile::encodeName(built);
    const QByteArray target = QFile::encodeName(path);
    const auto fail = [&](SaveStatus status, const QString &what, int error) {
        QDir(holderPath).removeRecursively();
        return failure(status, what, path, error);
    };
    if (injected(SaveStatus::WriteFailed) || !fill(built))
        return fail(SaveStatus::WriteFailed, QStringLiteral("“%1” could not be written"), EIO);
    if (!applyModes(built, fileMode, folderMode))
        return fail(SaveStatus::PermissionsFailed, QStringLiteral("The permissions of “%1” could not be set"),
                    errno ? errno : EIO);
    if (injected(SaveStatus::CommitFailed))
        return fail(SaveStatus::CommitFailed, QStringLiteral("“%1” could not be replaced"), EIO);
    struct stat existing;
    if (::lstat(target.constData(), &existing) == 0) {
        // Exchanged in one step, so that the former content stays whole until the new one is there.
        if (::renameat2(AT_FDCWD, builtName.constData(), AT_FDCWD, target.constData(), RENAME_EXCHANGE) != 0)
            return fail(SaveStatus::CommitFailed, QStringLiteral("“%1” could not be replaced"), errno);
        removeEntry(built);
    } else if (::renameat2(AT_FDCWD, builtName.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) !=
               0) {
        return fail(SaveStatus::CommitFailed, QStringLiteral("“%1” could not be replaced"), errno);
    }
    ::rmdir(holder.constData());
    syncFolderOf(path);
    return {};
}

QString backupPathFor(const QString &path)
{
    const QFileInfo info(path);
    const QString base = info.completeBaseName();
    const QString suffix = info.suffix();
    QString name;
    if (base.isEmpty() || suffix.isEmpty())
        name = info.fileName() + QLatin1Char('~');
    else
        name = base + QStringLiteral("~.") + suffix;
    const QString dir = path.left(path.size() - info.fileName().size());
    return dir + name;
}

SaveResult saveFile(const QString &path, const QByteArray &data, const SaveOptions &options)
{
    return saveFile(
        path, [&data](const ByteSink &write, QString *) { return write(data); }, options);
}

SaveResult saveFile(const QString &path, const Producer &produce, const SaveOptions &options)
{
    // A link is followed to the file it names, which is replaced, unless the link itself is to go.
    const QString target = options.replaceSymbolicLink ? path : followedLinks(path);
    const QByteArray targetName = QFile::encodeName(target);
    struct stat existing {
    };
    const bool exists = (options.replaceSymbolicLink ? ::lstat(targetName.constData(), &existing)
                                                     : ::stat(targetName.constData(), &existing)) == 0;
    if (exists && S_ISDIR(existing.st_mode))
        return failure(SaveStatus::OpenFailed, QStringLiteral("“%1” could not be written"), path, EISDIR);
    if (exists && !S_ISLNK(existing.st_mode) && ::access(targetName.constData(), W_OK) != 0)
        return failure(SaveStatus::OpenFailed, QStringLiteral("“%1” could not be written"), path, errno);

    // A file with no mode asked for keeps the replaced file's, or gets the umask's default.
    const bool keepsMode = !options.posixPermissions && exists && !S_ISLNK(existing.st_mode);
    QByteArray temporary;
    const int fd =
        createTemporaryFile(target, &temporary, options.posixPermissions || keepsMode ? 0600 : 0666);
    if (fd < 0)
        return failure(SaveStatus::OpenFailed, QStringLiteral("“%1” could not be written"), path, errno);
    const auto fail = [&](SaveStatus status, const QString &what, int error) {
        ::unlink(temporary.constData());
        ::close(fd);
        return failure(status, what, path, error);
    };

    // The mode comes first, so that not even a partial file is readable by others.
    const std::optional<unsigned> mode =
        options.posixPermissions
            ? options.posixPermissions
            : (keepsMode ? std::optional<unsigned>(existing.st_mode & 07777) : std::nullopt);
    if (mode && ::fchmod(fd, static_cast<mode_t>(*mode)) != 0)
        return fail(SaveStatus::PermissionsFailed, QStringLiteral("The permissions of “%1” could not be set"),
                    errno);

    int error = injected(SaveStatus::WriteFailed) ? EIO : 0;
    QString reason;
    const ByteSink write = [fd, &error](QByteArrayView bytes) {
        if (error == 0)
            error = writeAll(fd, bytes);
        return error == 0;
    };
    const bool produced = error == 0 && produce(write, &reason);
    if (error == 0 && !produced) {
        ::unlink(temporary.constData());
        ::close(fd);
        return {SaveStatus::ProduceFailed,
                reason.isEmpty() ? QStringLiteral("“%1” could not be written").arg(QFileInfo(path).fileName())
                                 : reason};
    }
    if (error == 0 && ::fsync(fd) != 0)
        error = errno;
    if (error != 0)
        return fail(SaveStatus::WriteFailed, QStringLiteral("“%1” could not be written"), error);

    error = EIO;
    if (injected(SaveStatus::AttributesFailed) ||
        (options.creatorCode && !writeCode(fd, creatorAttributeName, *options.creatorCode, &error)) ||
        (options.typeCode && !writeCode(fd, typeAttributeName, *options.typeCode, &error)))
        return fail(SaveStatus::AttributesFailed, QStringLiteral("The attributes of “%1” could not be set"),
                    error);

    if (options.keepBackup && exists) {
        error = EIO;
        if (injected(SaveStatus::BackupFailed) || !makeBackup(target, options.posixPermissions, &error))
            return fail(SaveStatus::BackupFailed, QStringLiteral("No backup of “%1” could be kept"), error);
    }

    // A rename keeps the inode, size and modification time: this is what the target will be.
    const std::optional<FileStamp> written = FileStamp::ofDescriptor(fd);
    if (injected(SaveStatus::CommitFailed))
        return fail(SaveStatus::CommitFailed, QStringLiteral("“%1” could not be replaced"), EIO);
    if (::rename(temporary.constData(), targetName.constData()) != 0)
        return fail(SaveStatus::CommitFailed, QStringLiteral("“%1” could not be replaced"), errno);
    ::close(fd);
    syncFolderOf(path);
    return {SaveStatus::Saved, {}, written};
}

int createTemporaryFile(const QString &path, QByteArray *name, unsigned mode)
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    const QByteArray prefix =
        QFile::encodeName(parentOf(path) + QStringLiteral("/.") + QFileInfo(path).fileName() +
                          QLatin1String(temporaryFileMark));
    for (int attempt = 0; attempt < 100; ++attempt) {
        QByteArray candidate = prefix;
        for (int i = 0; i < 6; ++i)
            candidate += letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))];
        const int fd = ::open(candidate.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                              static_cast<mode_t>(mode));
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return -1;
        }
        // Held until the file is closed: a temporary file that a running save holds is never taken
        // for a stale one. Should a cleaner have taken the file before the lock, the name no longer
        // names it, and another is made.
        while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
        }
        struct stat opened {
        }, named{};
        if (::fstat(fd, &opened) == 0 && ::lstat(candidate.constData(), &named) == 0 &&
            opened.st_dev == named.st_dev && opened.st_ino == named.st_ino) {
            *name = candidate;
            return fd;
        }
        ::close(fd);
    }
    errno = EEXIST;
    return -1;
}

bool isTemporaryFileNameOf(const QString &candidate, const QString &fileName)
{
    const QString prefix = QLatin1Char('.') + fileName + QLatin1String(temporaryFileMark);
    if (candidate.size() != prefix.size() + 6 || !candidate.startsWith(prefix))
        return false;
    for (qsizetype i = prefix.size(); i < candidate.size(); ++i) {
        const char16_t c = candidate.at(i).unicode();
        if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')))
            return false;
    }
    return true;
}

int removeStaleTemporaryFiles(const QString &path)
{
    const QString file = followedLinks(path);
    const QString folder = parentOf(file);
    const QString fileName = QFileInfo(file).fileName();
    if (fileName.isEmpty())
        return 0;
    int removed = 0;
    const QStringList names = QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QString &name : names) {
        if (!isTemporaryFileNameOf(name, fileName))
            continue;
        const QByteArray candidate = QFile::encodeName(folder + QLatin1Char('/') + name);
        const int fd = ::open(candidate.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat opened {
        }, named{};
        // Only a plain file of this user's with no other name, that no running save holds.
        if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_uid == ::geteuid() &&
            opened.st_nlink == 1 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::lstat(candidate.constData(), &named) == 0 && named.st_dev == opened.st_dev &&
            named.st_ino == opened.st_ino && ::unlink(candidate.constData()) == 0)
            ++removed;
        ::close(fd);
    }
    return removed;
}

void setSaveFaultForTesting(std::function<bool(SaveStatus stage)> fault)
{
    saveFault() = std::move(fault);
}

std::optional<std::uint32_t> readCodeAttribute(const QString &path, const char *attributeName)
{
    unsigned char bytes[8];
    const ssize_t size = ::getxattr(QFile::encodeName(path).constData(), attributeName, bytes, sizeof bytes);
    if (size != 4)
        return std::nullopt;
    return (std::uint32_t(bytes[0]) << 24) | (std::uint32_t(bytes[1]) << 16) |
           (std::uint32_t(bytes[2]) << 8) | std::uint32_t(bytes[3]);
}

} // namespace platform::files
