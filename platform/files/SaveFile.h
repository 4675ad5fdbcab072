// The one way the program writes a file it must not damage: the new bytes go to a temporary file
// beside the target, which replaces the target only once everything was written and synced; the
// folder is synced after the replace.
#pragma once

#include "platform/files/FileStamp.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace platform::files
{

struct SaveOptions {
    // Mode of the written file, set before any byte is written; unset keeps the mode of the file
    // being replaced (or the umask's default for a new file).
    std::optional<unsigned> posixPermissions;
    // Keep the replaced file under backupPathFor(path), never more readable than posixPermissions.
    bool keepBackup = false;
    // Four-character creator and type codes, stored as extended attributes where the file system
    // has them.
    std::optional<std::uint32_t> creatorCode;
    std::optional<std::uint32_t> typeCode;
    // A symbolic link at path is replaced by the new file, never followed to the file it names.
    bool replaceSymbolicLink = false;
};

enum class SaveStatus {
    Saved,
    OpenFailed,        // the temporary file could not be made (folder missing or not writable)
    PermissionsFailed, // the mode could not be set
    WriteFailed,       // the data could not be written (disk full, I/O error)
    AttributesFailed,  // the file system refused the codes for a reason other than lacking support
    BackupFailed,      // the replaced file could not be kept as a backup
    CommitFailed,      // the temporary file could not replace the target
    ProduceFailed,     // the bytes to write could not be made (a producer's refusal)
};

struct SaveResult {
    SaveStatus status = SaveStatus::Saved;
    QString errorText; // empty when saved; otherwise what went wrong, for the user
    // The written file as it stood when it took the target's place (saveFile only): what a later
    // look at the path compares with to see whether someone else has written it since.
    std::optional<FileStamp> written = std::nullopt;
    bool ok() const { return status == SaveStatus::Saved; }
};

// Writes data to path under the options, through a temporary file beside it (above) that replaces
// it once written and synced. On any failure the file at path is left as it was, and the error text
// names the file and says what the system said.
SaveResult saveFile(const QString &path, const QByteArray &data, const SaveOptions &options = {});

// Takes the next bytes to write, valid during the call; false when they could not be written.
using ByteSink = std::function<bool(QByteArrayView)>;
// Hands the file's bytes, in order, to `write`; false (the reason in *errorText, when it has one) when
// it cannot make them all, or when `write` refused.
using Producer = std::function<bool(const ByteSink &write, QString *errorText)>;
// The same save with the bytes written as the producer makes them, so that they are never held
// whole: a producer that fails, or a write that fails halfway, leaves the file at path as it was and
// no temporary file behind. A producer's own reason is the error text (ProduceFailed); a failed
// write is a WriteFailed.
SaveResult saveFile(const QString &path, const Producer &produce, const SaveOptions &options = {});

// Writes a directory (a package) in one step: fill creates it at the path it is given, inside a new
// private folder beside path; every file in it then gets fileMode and every folder folderMode, and
// it takes the place of whatever was at path (a former package, a file, or a symbolic link, which
// is replaced, never followed). On any failure path is left as it was and nothing stays behind.
SaveResult saveDirectory(const QString &path, const std::function<bool(const QString &directory)> &fill,
                         unsigned fileMode = 0600, unsigned folderMode = 0700);

// The temporary files of saves: ".<file name>.qmsave-XXXXXX" beside the file (XXXXXX six letters or
// digits), the program's own by that name. A save holds an exclusive flock on its temporary file
// until it has replaced the file or is gone, so one that nobody holds is left by a save that was
// killed.
inline constexpr const char *temporaryFileMark = ".qmsave-";
// Makes a new temporary file for a save of path (mode as open(2) takes it, under the umask), held
// by this process until closed; its name in *name. -1 with errno set when it cannot be made.
int createTemporaryFile(const QString &path, QByteArray *name, unsigned mode = 0600);
// Whether candidate is the name of a temporary file of saves of the file named fileName.
bool isTemporaryFileNameOf(const QString &candidate, const QString &fileName);
// Removes the temporary files that saves of the file at path (through links, the file they name)
// left behind: plain files of the current user with no other name, named after exactly that file,
// that no running save holds. Answers how many went.
int removeStaleTemporaryFiles(const QString &path);

// "notes.ext" keeps its backup as "notes~.ext"; a name without an extension gets a trailing "~".
QString backupPathFor(const QString &path);

// Names of the extended attributes holding the codes (4 bytes, big-endian).
inline constexpr const char *creatorAttributeName = "user.creator";
inline constexpr const char *typeAttributeName = "user.type";

// Reads one code attribute back; nothing when it is absent, unsupported or not 4 bytes long.
std::optional<std::uint32_t> readCodeAttribute(const QString &path, const char *attributeName);

// Test seam: while set, a stage for which the function answers true fails as if the system had
// refused it (writing, setting attributes, keeping the backup, replacing).
void setSaveFaultForTesting(std::function<bool(SaveStatus stage)> fault);

} // namespace platform::files
