// A file or directory held in memory, with the platform's serialized form of it (the bytes of
// an RTFD entry: "rtfd", 0, then one node) and its on-disk form (an .rtfd package).
#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QString>

#include <optional>
#include <vector>

namespace platform::text
{

struct FileWrapper {
    QString fileName;
    bool isDirectory = false;
    QByteArray contents;               // regular files
    std::vector<FileWrapper> children; // directories, in stored order

    const FileWrapper *child(const QString &name) const;
    bool operator==(const FileWrapper &other) const = default;
};

// A member name that may become one path component on disk: not empty, not "." or "..", no
// '/' or NUL. Every name read from outside data passes this before it is kept.
bool isSafeFileName(const QString &name);

// Parses serialized wrapper data; nullopt when it is not that form or is damaged. Bookkeeping
// entries are dropped, and so are members whose names are not safe file names.
std::optional<FileWrapper> readSerializedFileWrapper(const QByteArray &data);
QByteArray writeSerializedFileWrapper(const FileWrapper &root);

// A directory on disk (regular files and sub-directories; links are not followed).
std::optional<FileWrapper> readFileWrapperFromDisk(const QString &path);
// Writes a directory wrapper as a new directory at path (which must not exist yet).
bool writeFileWrapperToDisk(const FileWrapper &root, const QString &path);

} // namespace platform::text

Q_DECLARE_METATYPE(platform::text::FileWrapper)
