// What tells one state of a file on disk from another without reading it: the file's identity
// (device and inode), its size and its modification time to the nanosecond. A program that
// replaces the file (atomically or in place) changes at least one of them.
#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace platform::files
{

struct FileStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedSeconds = 0;
    std::int64_t modifiedNanoseconds = 0;

    friend bool operator==(const FileStamp &, const FileStamp &) = default;

    // The file at path (a symbolic link is followed, as opening it does); nothing when it is absent.
    static std::optional<FileStamp> ofPath(const QString &path);
    // The open file behind a descriptor.
    static std::optional<FileStamp> ofDescriptor(int fd);
};

} // namespace platform::files
