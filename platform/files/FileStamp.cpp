/*
 * Path and descriptor lookups fill the stamp through one shared conversion, so both give equal
 * stamps for the same unchanged file.
 */
#include "platform/files/FileStamp.h"

#include <QFile>

#include <sys/stat.h>

namespace platform::files
{

namespace
{

FileStamp fromStat(const struct stat &status)
{
    FileStamp stamp;
    stamp.device = static_cast<std::uint64_t>(status.st_dev);
    stamp.inode = static_cast<std::uint64_t>(status.st_ino);
    stamp.size = static_cast<std::int64_t>(status.st_size);
    stamp.modifiedSeconds = static_cast<std::int64_t>(status.st_mtim.tv_sec);
    // Two in-place writes of equal length within one second differ only here.
    stamp.modifiedNanoseconds = static_cast<std::int64_t>(status.st_mtim.tv_nsec);
    return stamp;
}

} // namespace

std::optional<FileStamp> FileStamp::ofPath(const QString &path)
{
    struct stat status;
    // Any stat failure, such as a folder that may not be searched, gives the same empty answer as
    // a missing file.
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    return fromStat(status);
}

std::optional<FileStamp> FileStamp::ofDescriptor(int fd)
{
    struct stat status;
    if (fd < 0 || ::fstat(fd, &status) != 0)
        return std::nullopt;
    return fromStat(status);
}

} // namespace platform::files
