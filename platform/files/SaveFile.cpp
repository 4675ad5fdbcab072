#include "platform/files/SaveFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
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

// Keeps the file about to be replaced. A hard link costs nothing and keeps mode and attributes;
// where the file system has no hard links, a copy does.
bool makeBackup(const QString &target, int *error)
{
    const QByteArray from = QFile::encodeName(target);
    const QByteArray to = QFile::encodeName(backupPathFor(target));
    if (::unlink(to.constData()) != 0 && errno != ENOENT) {
        *error = errno;
        return false;
    }
    if (::linkat(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), AT_SYMLINK_FOLLOW) == 0)
        return true;
    if (!QFile::copy(target, backupPathFor(target))) {
        *error = errno != 0 ? errno : EIO;
        return false;
    }
    return true;
}

// Writes every byte, resuming after short writes; answers 0 or the system's error.
int writeAll(int fd, const QByteArray &data)
{
    const char *next = data.constData();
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

// A temporary file beside the target, renamed over it: rename(2) replaces a symbolic link itself.
SaveResult saveReplacingLink(const QString &path, const QByteArray &data, const SaveOptions &options)
{
    const QByteArray target = QFile::encodeName(path);
    QByteArray temporary = QFile::encodeName(parentOf(path) + QStringLiteral("/.") +
                                             QFileInfo(path).fileName() + QStringLiteral(".XXXXXX"));
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return failure(SaveStatus::OpenFailed, QStringLiteral("“%1” could not be written"), path, errno);
    const auto fail = [&](SaveStatus status, const QString &what, int error) {
        ::close(fd);
        ::unlink(temporary.constData());
        return failure(status, what, path, error);
    };
    // mkostemp made the file 0600; a wider mode is set before any byte is in it.
    if (options.posixPermissions && ::fchmod(fd, static_cast<mode_t>(*options.posixPermissions)) != 0)
        return fail(SaveStatus::PermissionsFailed, QStringLiteral("The permissions of “%1” could not be set"),
                    errno);
    int error = injected(SaveStatus::WriteFailed) ? EIO : writeAll(fd, data);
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
    if (options.keepBackup) {
        struct stat existing;
        const QByteArray backup = QFile::encodeName(backupPathFor(path));
        if (::lstat(target.constData(), &existing) == 0 &&
            (injected(SaveStatus::BackupFailed) || (::unlink(backup.constData()) != 0 && errno != ENOENT) ||
             ::linkat(AT_FDCWD, target.constData(), AT_FDCWD, backup.constData(), 0) != 0))
            return fail(SaveStatus::BackupFailed, QStringLiteral("No backup of “%1” could be kept"),
                        errno ? errno : EIO);
    }
    // A rename keeps the inode, size and modification time: this is what the target will be.
    const std::optional<FileStamp> written = FileStamp::ofDescriptor(fd);
    if (injected(SaveStatus::CommitFailed) || ::rename(temporary.constData(), target.constData()) != 0)
        return fail(SaveStatus::CommitFailed, QStringLiteral("“%1” could not be replaced"),
                    errno ? errno : EIO);
    ::close(fd);
    syncFolderOf(path);
    return {SaveStatus::Saved, {}, written};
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
    if (options.replaceSymbolicLink)
        return saveReplacingLink(path, data, options);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return failure(SaveStatus::OpenFailed, QStringLiteral("“%1” could not be written"), path,
                       file.errorString());
    const int fd = file.handle();

    // The mode comes first, so that not even a partial file is readable by others.
    if (options.posixPermissions && ::fchmod(fd, static_cast<mode_t>(*options.posixPermissions)) != 0) {
        const int error = errno;
        file.cancelWriting();
        return failure(SaveStatus::PermissionsFailed,
                       QStringLiteral("The permissions of “%1” could not be set"), path, error);
    }

    // Written and synced here rather than through the device: a full disk shows as a short write
    // or a failing sync, which the device reports with no reason (or not at all, for the sync).
    int error = injected(SaveStatus::WriteFailed) ? EIO : writeAll(fd, data);
    if (error == 0 && ::fsync(fd) != 0)
        error = errno;
    if (error != 0) {
        file.cancelWriting();
        return failure(SaveStatus::WriteFailed, QStringLiteral("“%1” could not be written"), path, error);
    }

    if (injected(SaveStatus::AttributesFailed) ||
        (options.creatorCode && !writeCode(fd, creatorAttributeName, *options.creatorCode, &error)) ||
        (options.typeCode && !writeCode(fd, typeAttributeName, *options.typeCode, &error))) {
        file.cancelWriting();
        return failure(SaveStatus::AttributesFailed,
                       QStringLiteral("The attributes of “%1” could not be set"), path, error);
    }

    if (options.keepBackup && QFileInfo::exists(path) &&
        (injected(SaveStatus::BackupFailed) || !makeBackup(path, &error))) {
        file.cancelWriting();
        return failure(SaveStatus::BackupFailed, QStringLiteral("No backup of “%1” could be kept"), path,
                       error);
    }

    if (injected(SaveStatus::CommitFailed)) {
        file.cancelWriting();
        return failure(SaveStatus::CommitFailed, QStringLiteral("“%1” could not be replaced"), path, EIO);
    }
    const std::optional<FileStamp> written = FileStamp::ofDescriptor(fd);
    if (!file.commit())
        return failure(SaveStatus::CommitFailed, QStringLiteral("“%1” could not be replaced"), path,
                       file.errorString());
    syncFolderOf(path);
    return {SaveStatus::Saved, {}, written};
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
