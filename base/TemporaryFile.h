// The program's private temporary directory, for decrypted attachments dragged out of a text, and
// the timed deletion of what is placed there.
#pragma once

#include <QObject>
#include <QString>

#include <vector>

class QTimer;

// One private directory ("oxel" and six random characters, mode 0700) under $XDG_RUNTIME_DIR where
// that is a private directory of this user, else under the system's temporary directory. The
// directory is held with an exclusive lock while in use, so that start-up can tell the leftovers of
// runs that ended without cleaning (a crash) from the directories of instances still running.
// Main thread only: deletions run on QTimer.
class TemporaryFile final : public QObject
{
    Q_OBJECT

  public:
    // The program's instance, made on first use; cleanupShared() runs when the application object
    // goes away, so nothing decrypted outlives the program even when quitting skips it.
    static TemporaryFile *sharedInstance();

    // An instance of its own whose private directory is made under baseDirectory.
    explicit TemporaryFile(const QString &baseDirectory, QObject *parent = nullptr);
    ~TemporaryFile() override; // cleanup()

    // Path of the private directory, made or made anew (under a new name) when it is gone or was
    // replaced; empty when it cannot be made, and the next call tries again.
    QString getTemporaryDirectory();

    // Deletes the file or directory at path after the given seconds. A directory goes with its whole
    // content; symbolic links are removed, never followed. A path already gone is no error.
    void track(const QString &path, double withTimeout);

    // Deletes the file or directory at path now, and with it any deletion waiting for it (a locked
    // document takes back what it handed out).
    void removeNow(const QString &path);

    // Performs every pending deletion now, the most recently tracked first, then removes the private
    // directory with everything in it. A later getTemporaryDirectory() makes a new one.
    void cleanup();

    // Deletions still waiting for their time.
    int pendingDeletions() const { return int(m_timers.size()); }

    QString baseDirectory() const { return m_base; }

    // The class forms, on the shared instance; cleanupShared does nothing when it was never made.
    static QString sharedTemporaryDirectory();
    static void trackShared(const QString &path, double withTimeout);
    static void cleanupShared();

    // Where the program's private directory goes (see the class comment).
    static QString defaultBaseDirectory();

    // Removes this user's private directories in baseDirectory that no running instance holds.
    // Called once before an instance makes its first directory; the application may call it at
    // start-up as well.
    static void removeStaleDirectories(const QString &baseDirectory);

  private:
    struct Tracked {
        QTimer *timer;
        QString path;
    };

    void timeout(QTimer *timer);
    bool directoryStillOurs() const;
    void dropDirectory(bool removeEverything);

    std::vector<Tracked> m_timers;
    QString m_tempDir;
    QString m_base;
    int m_tempDirFd = -1; // open and locked while tempDir is set
    bool m_staleRemoved = false;
};
