// The update server's answer: a property list whose top level is a dictionary naming the newest
// version, where to download it, and the release notes of each version, newest first. And the order
// of version strings.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

struct ReleaseNotesEntry {
    // Null when the entry names no version (such an entry is skipped).
    QString version;
    // Language code ("en") to the address of an RTF document with this version's notes.
    QHash<QString, QString> addresses;
};

struct UpdateReply {
    // Null when the reply lacks them or holds another type there.
    QString latestVersion;
    QString latestDownloadURL;
    QList<ReleaseNotesEntry> releaseNotes;
};

// Reads the reply; nullopt when the bytes are no property list or its top level is no dictionary.
// Values of other types than the table's count as absent, as do entries of "ReleaseNotes" that are
// not dictionaries.
std::optional<UpdateReply> parseUpdateReply(const QByteArray &bytes);

// Orders two version strings: -1 when a is older than b, 0 when they are the same version, 1 when a
// is newer. Each dot-separated component is compared as runs of digits (by their numeric value, of
// any length) and runs of other characters (as plain text), so 2.10 is newer than 2.9; a component
// that one of them lacks counts as 0, so 2.1 and 2.1.0 are the same version.
int compareVersions(const QString &a, const QString &b);
