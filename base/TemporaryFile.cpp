/*
 * Keeps a private, locked directory for temporary files and deletes tracked paths when their
 * timers run out. getTemporaryDirectory makes the directory on demand, after one sweep of
 * leftovers under the same base, and holds it open so that its lock and identity last. track ties
 * a path to a single-shot timer; timeout, removeNow and, through timeout, cleanup hand paths to
 * removePath, which works relative to open directories and unlinks links instead of following
 * them. The destructor runs cleanup, and a Qt post routine does so for the shared instance.
 */
#include "base/TemporaryFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTimer>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

constexpr char kTemplatePrefix[] = "oxel";
constexpr int kTemplateRandomLength = 6;

// Attachments are flat or shallow packages; anything deeper than this is not ours to walk.
constexpr int kMaxRemovalDepth = 64;

TemporaryFile *gSharedInstance = nullptr;

bool removeTreeAt(int parentFd, const char *name, int depth);

// Removes everything inside the open directory; the names are read first so that removing them
// does not disturb the listing.
bool removeContents(int dirFd, int depth)
{
    // A package saved with read-only folders must still go: its entries can only be unlinked from a
    // writable directory.
    struct stat st;
    // A folder of mode 0555 becomes 0755 here. Failure is not checked, since the removals that
    // follow will show it.
    if (fstat(dirFd, &st) == 0 && st.st_uid == geteuid() && (st.st_mode & S_IRWXU) != S_IRWXU)
        fchmod(dirFd, (st.st_mode & 07777) | S_IRWXU);
    // closedir closes the descriptor it was given, so the listing gets a duplicate and dirFd stays
    // usable for the removals.
    const int listFd = dup(dirFd);
    if (listFd < 0)
        return false;
    DIR *dir = fdopendir(listFd);
    if (!dir) {
        close(listFd);
        return false;
    }
    std::vector<std::string> names;
    while (const dirent *entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    closedir(dir);
    bool ok = true;
    // The call stands before "&& ok" so that one failure does not stop the remaining entries from
    // being removed.
    for (const auto &name : names)
        ok = removeTreeAt(dirFd, name.c_str(), depth + 1) && ok;
    return ok;
}

// Removes the entry name in the parent directory; a directory goes with its content, a symbolic link
// goes itself and what it points to stays.
bool removeTreeAt(int parentFd, const char *name, int depth)
{
    // Unlinking first handles files and links without asking for their type; a directory is
    // refused with EISDIR or EPERM and goes on below. An entry already gone counts as removed.
    if (unlinkat(parentFd, name, 0) == 0)
        return true;
    if (errno == ENOENT)
        return true;
    if (errno != EISDIR && errno != EPERM)
        return false;
    // Each level keeps a descriptor open, so the limit bounds those as well as the recursion.
    // Files at any level reached have been unlinked by now; a directory too deep is left, and its
    // parents then fail to go.
    if (depth > kMaxRemovalDepth)
        return false;
    const int dirFd = openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dirFd < 0)
        return errno == ENOENT;
    // The result is not needed: if anything remained inside, removing the directory itself fails
    // and reports it.
    removeContents(dirFd, depth);
    close(dirFd);
    return unlinkat(parentFd, name, AT_REMOVEDIR) == 0 || errno == ENOENT;
}

bool removePath(const QString &path)
{
    // Cleaning drops a trailing slash that would leave the name empty: "/tmp/b/" gives parent
    // "/tmp" and name "b". A bare "x" is looked up in ".", "/x" in "/", while an empty path, "/"
    // and ".." are refused.
    QString cleaned = QDir::cleanPath(path);
    const qsizetype slash = cleaned.lastIndexOf(QLatin1Char('/'));
    const QString parent = slash < 0    ? QStringLiteral(".")
                           : slash == 0 ? QStringLiteral("/")
                                        : cleaned.left(slash);
    const QByteArray name = QFile::encodeName(cleaned.mid(slash + 1));
    if (name.isEmpty() || name == "." || name == "..")
        return false;
    const int parentFd = open(QFile::encodeName(parent).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A missing parent means the entry is gone too, which counts as success.
    if (parentFd < 0)
        return errno == ENOENT;
    const bool ok = removeTreeAt(parentFd, name.constData(), 0);
    close(parentFd);
    return ok;
}

// Accepts the prefix followed by six ASCII letters or digits, ten characters in all: "oxelAb12Z9"
// passes, "oxel-notes" does not.
bool isPrivateDirectoryName(const char *name)
{
    const std::string s = name;
    if (s.size() != sizeof kTemplatePrefix - 1 + kTemplateRandomLength || s.rfind(kTemplatePrefix, 0) != 0)
        return false;
    for (size_t i = sizeof kTemplatePrefix - 1; i < s.size(); ++i) {
        const char c = s[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

// Zero, negative and NaN give 0, so the timer fires once the event loop runs. Rounding up keeps a
// tiny positive delay from becoming 0: 0.0015 s gives 2 ms. Values beyond int are capped at
// INT_MAX, about 24.8 days.
int timerInterval(double seconds)
{
    if (!(seconds > 0))
        return 0;
    const double ms = std::ceil(seconds * 1000.0);
    return ms >= double(INT_MAX) ? INT_MAX : int(ms);
}

} // namespace

TemporaryFile *TemporaryFile::sharedInstance()
{
    if (!gSharedInstance) {
        gSharedInstance = new TemporaryFile(defaultBaseDirectory());
        // The post routine is added only if the application object exists at the first use, so
        // that object should be created before the shared instance.
        if (QCoreApplication::instance())
            qAddPostRoutine(&TemporaryFile::cleanupShared);
    }
    return gSharedInstance;
}

TemporaryFile::TemporaryFile(const QString &baseDirectory, QObject *parent)
    : QObject(parent), m_base(baseDirectory)
{
}

TemporaryFile::~TemporaryFile()
{
    cleanup();
}

QString TemporaryFile::sharedTemporaryDirectory()
{
    return sharedInstance()->getTemporaryDirectory();
}

void TemporaryFile::trackShared(const QString &path, double withTimeout)
{
    sharedInstance()->track(path, withTimeout);
}

// Cleans up without deleting the instance, so pointers from sharedInstance stay valid.
void TemporaryFile::cleanupShared()
{
    if (gSharedInstance)
        gSharedInstance->cleanup();
}

QString TemporaryFile::defaultBaseDirectory()
{
    // The runtime directory is this user's alone and in memory; use it only when it is what it
    // claims to be.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime)) {
        struct stat st;
        // lstat refuses a symbolic link, and the mask refuses access for group or others: 0700 is
        // accepted, 0750 falls back to the temporary path.
        if (lstat(QFile::encodeName(runtime).constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
            st.st_uid == getuid() && (st.st_mode & 077) == 0)
            return runtime;
    }
    return QDir::tempPath();
}

void TemporaryFile::removeStaleDirectories(const QString &baseDirectory)
{
    const int baseFd = open(QFile::encodeName(baseDirectory).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (baseFd < 0)
        return;
    std::vector<std::string> candidates;
    if (DIR *dir = fdopendir(dup(baseFd))) {
        while (const dirent *entry = readdir(dir)) {
            if (isPrivateDirectoryName(entry->d_name))
                candidates.push_back(entry->d_name);
        }
        closedir(dir);
    }
    for (const auto &name : candidates) {
        struct stat st;
        // The name alone proves nothing, so the entry must also be a real directory of this user.
        if (fstatat(baseFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode) ||
            st.st_uid != getuid())
            continue;
        const int dirFd = openat(baseFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (dirFd < 0)
            continue;
        // A running instance holds its directory locked; only unheld ones are leftovers.
        if (flock(dirFd, LOCK_EX | LOCK_NB) == 0) {
            // The lock taken here is the one getTemporaryDirectory holds while a directory is in
            // use; the kernel drops it when the holder exits, even after a crash.
            removeContents(dirFd, 0);
            unlinkat(baseFd, name.c_str(), AT_REMOVEDIR);
        }
        close(dirFd);
    }
    close(baseFd);
}

// Compares device and inode of what the path names now with the directory held open. The open
// descriptor keeps the inode from being reused, so a match means the same directory, not a later
// one of that name.
bool TemporaryFile::directoryStillOurs() const
{
    struct stat now;
    struct stat held;
    return m_tempDirFd >= 0 && lstat(QFile::encodeName(m_tempDir).constData(), &now) == 0 &&
           S_ISDIR(now.st_mode) && fstat(m_tempDirFd, &held) == 0 && now.st_dev == held.st_dev &&
           now.st_ino == held.st_ino;
}

void TemporaryFile::dropDirectory(bool removeEverything)
{
    // Must come before the close, since both the identity check and the removal use the
    // descriptor. If the path now names something else, it is left alone and the directory is
    // merely forgotten.
    if (removeEverything && directoryStillOurs()) {
        removeContents(m_tempDirFd, 0);
        rmdir(QFile::encodeName(m_tempDir).constData());
    }
    if (m_tempDirFd >= 0)
        close(m_tempDirFd);
    m_tempDirFd = -1;
    m_tempDir.clear();
}

QString TemporaryFile::getTemporaryDirectory()
{
    // A directory deleted or moved by others is given up without removal, and a new one is made
    // below.
    if (!m_tempDir.isEmpty() && !directoryStillOurs())
        dropDirectory(false);
    if (!m_tempDir.isEmpty())
        return m_tempDir;

    if (!m_staleRemoved) {
        removeStaleDirectories(m_base);
        m_staleRemoved = true;
    }
    QByteArray path = QFile::encodeName(m_base + QLatin1Char('/') + QLatin1String(kTemplatePrefix)) +
                      QByteArray(kTemplateRandomLength, 'X');
    // mkdtemp overwrites the six X characters in place, so path holds the real name from here on,
    // and creates the directory with mode 0700.
    if (!mkdtemp(path.data()))
        return QString();
    const int fd = open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // The lock marks the directory as in use for other instances' sweeps. If it cannot be taken,
    // the new directory is removed and the result is empty; m_tempDir stays empty, so a later call
    // tries again.
    if (fd < 0 || flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (fd >= 0)
            close(fd);
        rmdir(path.constData());
        return QString();
    }
    m_tempDirFd = fd;
    m_tempDir = QFile::decodeName(path);
    return m_tempDir;
}

// Tracking a path twice makes two independent entries; the first to expire removes it, and the
// second then succeeds if nothing is there.
void TemporaryFile::track(const QString &path, double withTimeout)
{
    auto *timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::CoarseTimer);
    connect(timer, &QTimer::timeout, this, [this, timer] { timeout(timer); });
    m_timers.push_back(Tracked{timer, path});
    timer->start(timerInterval(withTimeout));
}

void TemporaryFile::timeout(QTimer *timer)
{
    for (auto it = m_timers.begin(); it != m_timers.end(); ++it) {
        if (it->timer == timer) {
            // Copied before erase destroys the entry.
            const QString path = it->path;
            m_timers.erase(it);
            timer->stop();
            // This can run inside the timer's own signal, where deleting it directly would destroy
            // the sender mid-call. cleanup also calls in before expiry, hence the stop.
            timer->deleteLater();
            removePath(path);
            return;
        }
    }
}

// Drops each entry whose text equals the path exactly, so no old timer can later delete something
// new under that name. The path is removed even if it was not tracked.
void TemporaryFile::removeNow(const QString &path)
{
    for (auto it = m_timers.begin(); it != m_timers.end();) {
        if (it->path != path) {
            ++it;
            continue;
        }
        it->timer->stop();
        it->timer->deleteLater();
        it = m_timers.erase(it);
    }
    removePath(path);
}

void TemporaryFile::cleanup()
{
    // Tracked paths may lie outside the private directory, so each is removed by itself before the
    // directory goes. timeout erases the entry it is given, which ends the loop.
    while (!m_timers.empty())
        timeout(m_timers.back().timer);
    dropDirectory(true);
}
