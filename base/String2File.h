// Turning an arbitrary title into a name that can stand as one file or folder name in a directory.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// The file system's longest name in bytes for a directory, as pathconf(_PC_NAME_MAX) answers it
// (-1 when it reports no limit or fails). Tests pass their own to reach limits no real disk has.
using NameMaxQuery = long (*)(const QByteArray &directoryPath);

// The safe name (one path component, not the full path) for the title `name` in `directory`:
// slashes become colons, a leading dot becomes an underscore, and the UTF-8 form is cut at a whole
// character to fit below the file system's name limit. With hasExtension the part after the last dot
// is kept as the extension and the cut falls on what precedes it. With unique, the first of the name,
// then name_1, name_2 ... for which nothing (not even a dangling symbolic link) exists in the directory.
// An empty base becomes "_", never a hidden name or the directory itself. Empty when no base fits
// beside the extension.
QString fileSystemStringForDirectory(const QString &name, const QString &directory, bool unique,
                                     bool hasExtension, NameMaxQuery nameMax = nullptr);

enum class FileSystemEntryKind { File, Directory };

// Picks a name as fileSystemStringForDirectory does with unique set and creates it in the same step
// (an exclusive create of an empty file of mode 0600, or a directory of mode 0700), moving on to the
// next suffix when another process took the name meanwhile. Answers the name created, or no value
// when creating fails for another reason.
std::optional<QString> createUniqueFileSystemEntry(const QString &name, const QString &directory,
                                                   bool hasExtension, FileSystemEntryKind kind,
                                                   NameMaxQuery nameMax = nullptr);

// The lines of a string, by the platform's line rules: a break is a line feed, a carriage return, a
// carriage return and line feed together, U+0085, U+2028 or U+2029. An empty string has no lines, a
// break at the very end opens no empty last line, and two breaks in a row hold an empty one.
QStringList componentsSeparatedByNewline(const QString &text);
