/*
 * Keeps one dictionary of preference values in memory and in step with a property list file that
 * other processes may replace. The free functions at the end check the application id and pass the
 * call to a single Domain, whose mutex guards the cached dictionary, the file stamp and the
 * pending changes. Reading, setting and synchronising each begin with refresh(), which reloads the
 * file when its stamp differs and lays the pending changes over the result. Setting touches memory
 * alone; synchronize() writes the merged dictionary to a temporary file, renames it into place and
 * then forgets the pending changes.
 */
#include "platform/plist/Preferences.h"

#include "platform/files/SaveFile.h"
#include "platform/plist/PropertyList.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QtGlobal>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::plist
{

using namespace platform::cf;

namespace
{

// A rename puts another inode under the path, and an edit in place normally moves the size or the
// modification time, so either makes two stamps differ.
struct FileStamp {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    long long mtimeSeconds = 0;
    long mtimeNanoseconds = 0;

    bool operator==(const FileStamp &) const = default;
};

FileStamp stampOf(const QString &path)
{
    FileStamp stamp;
    struct stat st {
    };
    if (::stat(QFile::encodeName(path).constData(), &st) == 0) {
        stamp.exists = true;
        stamp.device = st.st_dev;
        stamp.inode = st.st_ino;
        stamp.size = st.st_size;
        stamp.mtimeSeconds = st.st_mtim.tv_sec;
        stamp.mtimeNanoseconds = st.st_mtim.tv_nsec;
    }
    return stamp;
}

bool writeAll(int fd, const QByteArray &bytes)
{
    const char *p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        // write() may take fewer bytes than asked: of 10000 it may accept 4096, and the next round
        // sends the other 5904 from the advanced pointer.
        const ssize_t n = ::write(fd, p, static_cast<size_t>(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

class Domain
{
  public:
    ~Domain() { clearPending(); }

    TypeRef copyValue(StringRef key)
    {
        std::lock_guard lock(m_mutex);
        refresh();
        // Retained while the lock is held, because a refresh() on another thread may drop the
        // dictionary that owns the value as soon as the lock is free.
        return retain(dictionaryGetValue(m_values.get(), key));
    }

    void setValue(StringRef key, TypeRef value)
    {
        std::lock_guard lock(m_mutex);
        refresh();
        // A copy, so that a key the caller changes later cannot move the entry.
        Owned<StringRef> keyCopy(stringCreateCopy(key));
        dictionarySetValue(m_values.get(), keyCopy.get(), value);
        const QString name = key->text;
        auto it = m_pending.find(name);
        // The table owns a reference to its value, so a replaced one is given back. Setting 1 and
        // then 2 before a save leaves one entry with 2.
        if (it != m_pending.end()) {
            release(it.value());
            it.value() = retain(value);
        } else {
            m_pending.insert(name, retain(value));
        }
    }

    bool synchronize()
    {
        std::lock_guard lock(m_mutex);
        refresh();
        if (m_pending.isEmpty())
            return true;
        QByteArray bytes;
        QString error;
        if (!plist::createData(m_values.get(), plist::Format::Xml, &bytes, &error)) {
            qWarning("Preferences not saved: %s", qPrintable(error));
            return false;
        }
        if (!writeFile(bytes))
            return false;
        // Reached only once the new file is in place; the early returns above leave the changes
        // pending. The stamp is taken anew because our own rename would otherwise look like a
        // foreign change.
        clearPending();
        m_stamp = stampOf(m_path);
        return true;
    }

    void reset()
    {
        std::lock_guard lock(m_mutex);
        clearPending();
        m_values = Owned<MutableDictionaryRef>();
        m_loaded = false;
    }

  private:
    // Loads the file on first use and again whenever it was replaced or changed behind our back; changes
    // of this process that are not written yet stay on top.
    void refresh()
    {
        if (!m_loaded) {
            // The path is settled here and kept until reset(); a change of the environment has no
            // effect before that.
            m_path = preferencesFilePath();
            m_loaded = true;
            files::removeStaleTemporaryFiles(m_path);
            m_stamp = FileStamp();
            m_stamp.exists = true; // force the first read
            m_stamp.size = -1;
        }
        const FileStamp now = stampOf(m_path);
        if (now == m_stamp && m_values)
            return;
        m_values = Owned<MutableDictionaryRef>(dictionaryCreateMutable());
        // This stamp was taken before the file is opened. If the file is replaced in between, the
        // older stamp is the one stored and the next call reads again.
        m_stamp = now;
        if (now.exists) {
            QFile file(m_path);
            if (!file.open(QIODevice::ReadOnly)) {
                qWarning("Preferences not readable: %s: %s", qPrintable(m_path),
                         qPrintable(file.errorString()));
            } else {
                const QByteArray bytes = file.readAll();
                QString error;
                Owned<TypeRef> root(plist::createWithData(bytes, nullptr, &error));
                if (isDictionary(root.get()))
                    m_values = Owned<MutableDictionaryRef>(
                        dictionaryCreateMutableCopy(static_cast<DictionaryRef>(root.get())));
                else if (!bytes.isEmpty())
                    qWarning("Preferences ignored, not a dictionary property list: %s: %s",
                             qPrintable(m_path),
                             qPrintable(error.isEmpty() ? QStringLiteral("wrong root type") : error));
            }
        }
        // With A=2 pending and a file that now holds A=3 and B=4, the result is A=2 and B=4.
        for (auto it = m_pending.cbegin(); it != m_pending.cend(); ++it) {
            Owned<StringRef> key(stringCreateWithQString(it.key()));
            dictionarySetValue(m_values.get(), key.get(), it.value());
        }
    }

    bool writeFile(const QByteArray &bytes)
    {
        const QString dir = QFileInfo(m_path).absolutePath();
        // The program's own folder is private; folders above it are the user's business.
        if (!QFileInfo::exists(dir)) {
            QDir().mkpath(QFileInfo(dir).absolutePath());
            ::mkdir(QFile::encodeName(dir).constData(), 0700);
        }
        // The results of mkpath() and mkdir() are not looked at; this test covers their failure, a
        // folder made meanwhile by another process, and a plain file of that name.
        if (!QFileInfo(dir).isDir()) {
            qWarning("Preferences not saved: cannot create %s", qPrintable(dir));
            return false;
        }
        QByteArray temp;
        // Made with mode 0600, so the values are never readable by others, not even briefly; named
        // as the program's own, so that one a killed write left is removed at the next start.
        const int fd = files::createTemporaryFile(m_path, &temp, 0600);
        if (fd < 0) {
            qWarning("Preferences not saved: %s: %s", qPrintable(m_path), std::strerror(errno));
            return false;
        }
        // fsync() comes before the rename, so that the name does not move to contents the disk has
        // not taken yet.
        bool ok = writeAll(fd, bytes) && ::fchmod(fd, 0600) == 0 && ::fsync(fd) == 0;
        const int savedErrno = errno;
        // close() stands on the left so that it also runs after a failed write; it may change
        // errno, hence the copy above.
        ok = (::close(fd) == 0) && ok;
        if (ok && ::rename(temp.constData(), QFile::encodeName(m_path).constData()) == 0)
            return true;
        const int err = ok ? errno : savedErrno;
        ::unlink(temp.constData());
        qWarning("Preferences not saved: %s: %s", qPrintable(m_path), std::strerror(err));
        return false;
    }

    void clearPending()
    {
        for (TypeRef value : std::as_const(m_pending))
            release(value);
        m_pending.clear();
    }

    // Taken by copyValue, setValue, synchronize and reset. It is not recursive, so the private
    // helpers rely on it being held and must not lock it.
    std::mutex m_mutex;
    bool m_loaded = false;
    QString m_path;
    FileStamp m_stamp;
    Owned<MutableDictionaryRef> m_values;
    QHash<QString, TypeRef> m_pending; // key -> retained new value, null for a removal
};

Domain &domain()
{
    static Domain instance;
    return instance;
}

bool isCurrentApplication(StringRef applicationId)
{
    if (applicationId == preferencesCurrentApplication() ||
        equal(applicationId, preferencesCurrentApplication()))
        return true;
    qWarning("Preferences: no domain %s", qPrintable(stringToQString(applicationId)));
    return false;
}

} // namespace

StringRef preferencesCurrentApplication()
{
    // The initialiser of a local static runs once even with several threads, so each call returns
    // the same object and isCurrentApplication can settle with a pointer comparison.
    static const StringObject *constant = [] {
        auto *s = new StringObject(QStringLiteral("kCFPreferencesCurrentApplication"));
        s->immortal = true;
        return s;
    }();
    return constant;
}

QString preferencesFilePath()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative path counts as unset: "conf" falls back to .config in the home folder, while
    // "/tmp/x" gives /tmp/x/QuillMarigold/preferences.plist.
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/QuillMarigold/preferences.plist");
}

TypeRef preferencesCopyAppValue(StringRef key, StringRef applicationId)
{
    if (!key || !isCurrentApplication(applicationId))
        return nullptr;
    return domain().copyValue(key);
}

void preferencesSetAppValue(StringRef key, TypeRef value, StringRef applicationId)
{
    if (!key || !isCurrentApplication(applicationId))
        return;
    domain().setValue(key, value);
}

bool preferencesAppSynchronize(StringRef applicationId)
{
    if (!isCurrentApplication(applicationId))
        return false;
    return domain().synchronize();
}

void preferencesReset()
{
    domain().reset();
}

} // namespace platform::plist
