// The base of a document: its file and type, change counting, reading and writing through hooks
// that a subclass fills, saving through the one save policy, its window from an interface file,
// and closing with its checks.
#pragma once

#include "platform/files/SaveFile.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUndoStack>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

namespace platform::ui
{

class Window;

// How a change count is updated; the values are those the document file's callers pass around.
enum class ChangeKind : quint64 {
    Done = 0,
    Undone = 1,
    Cleared = 2,
    ReadOtherContents = 3,
    Autosaved = 4,
    Redone = 5,
};

enum class SaveOperation : quint64 { Save = 0, SaveAs = 1, SaveTo = 2 };

class Document : public QObject
{
    Q_OBJECT
  public:
    using Completion = std::function<void(bool ok)>;

    explicit Document(QObject *parent = nullptr);
    ~Document() override;

    // --- file and name
    QString fileName() const { return m_fileName; } // empty for a document without a file
    void setFileName(const QString &path);
    void setFileType(const QString &type) { m_fileType = type; }
    // The file's name, or "Untitled" (numbered from the second one on) for a new document.
    QString displayName() const;
    void setUntitledNumber(int number) { m_untitledNumber = number; }

    // --- change counting
    virtual void updateChangeCount(ChangeKind kind);
    bool isDocumentEdited() const { return m_changeCount != 0; }
    QUndoStack *undoStack() { return &m_undoStack; }

    // --- reading and writing hooks
    // Reads the file's bytes and hands them to readFromData; false (with a reason) on failure.
    virtual bool readFromFile(const QString &path, const QString &type, QString *errorText);
    virtual bool readFromData(const QByteArray &data, const QString &type);
    // The bytes to save; nothing makes the save fail.
    virtual std::optional<QByteArray> dataOfType(const QString &type);
    // A save that keeps the window responsive: this hook takes, in a moment on the main thread,
    // what the save needs (the document may change as soon as it returns) and answers the job that
    // makes the bytes from it on a worker, handing them to the file as it makes them (the save
    // policy's producer). A job answers false, with the reason in *errorText, to make the save fail;
    // the file then stays as it was. The default answers no job: the save then takes dataOfType's
    // bytes and writes them on the main thread.
    using SaveJob = files::Producer;
    virtual std::optional<SaveJob> saveJobOfType(const QString &type);
    // Mode and codes of the file to write; the backup is asked separately.
    virtual files::SaveOptions fileAttributesToWrite(const QString &path, const QString &type,
                                                     SaveOperation op);
    virtual bool keepBackupFile() const { return false; }

    // --- saving
    // Writes the document to path. On success a Save or Save As makes path the document's file and
    // clears the change count. On failure the document stays edited and the error is shown on its
    // window. completion, when given, hears the outcome.
    virtual void saveToFile(const QString &path, const QString &type, SaveOperation op,
                            Completion completion = {});
    // A save asked for while one runs waits for it, then takes its own snapshot.
    void saveDocument(Completion completion = {});
    void saveDocumentAs(Completion completion = {});
    // Asks for a path to save under (a save panel as a sheet); an empty path means cancelled.
    virtual void runSavePanel(std::function<void(const QString &path)> chosen);
    // The folder a save panel opens in: the document file's own, else the one the last save panel
    // was accepted in, else the user's documents folder, else the home folder.
    QString savePanelFolder() const;

    // Asks (as a sheet) whether to go back to the saved file, then reads it again.
    virtual void revertDocumentToSaved();
    bool revertToContentsOfFile(const QString &path, const QString &type, QString *errorText);
    // Reads the document's file again in place of what the document holds, without asking; a
    // failure is told on the window.
    virtual void revertToFileOnDisk();

    // --- the file on disk
    // True when the document's file is no longer what the document last read from it or wrote to
    // it: another program, another machine through a synced folder or another process has written
    // it since. A save of the document's own file asks first when it is (save anyway, revert,
    // cancel). A file that is gone, or one never read nor written here, counts as unchanged: a
    // save then overwrites nobody's work. A file rewritten with the same bytes counts as unchanged.
    bool fileChangedOnDisk() const;

    // --- window
    virtual QString windowNibName() const { return {}; }
    // Called once the window was made from the interface file.
    virtual void windowControllerDidLoadNib() {}
    // Loads the window; false (with a reason) when the interface file does not load or is no window.
    bool makeWindowControllers(QString *errorText = nullptr);
    Window *window() const;
    virtual void showWindows();

    // True when the document can be saved now without asking the user anything (it has its file
    // and all a save needs); the end of a session saves such documents before it asks about the rest.
    virtual bool canSaveSilently() const { return false; }

    // True while a save runs on its worker.
    bool isSaving() const { return m_runningSave != nullptr; }
    // Waits for a running save and reports its outcome now, as its end would have; closing and
    // quitting come after it, so that no save is cut off halfway.
    void finishRunningSave();

    // --- closing
    // Answers whether the document may close; an edited one asks first (save, don't save, cancel).
    virtual void canCloseDocument(Completion shouldClose);
    // Closes the window and removes the document from the controller; the object goes later.
    virtual void close();
    bool isClosed() const { return m_closed; }

    // Shows an error as a sheet of the window (application-modal without a window).
    void presentError(const QString &message, const QString &informative = {});

  Q_SIGNALS:
    void editedChanged(bool edited);
    void closed();

  private:
    struct RunningSave;
    struct SaveOutcome;
    struct QueuedSave {
        QString path;
        QString type;
        SaveOperation op;
        Completion completion;
    };
    void updateWindowTitle();
    void setChangeCount(int count);
    void startSave(QueuedSave request);
    void startSaveAsked(QueuedSave request);
    void saveEnded(std::shared_ptr<RunningSave> save);
    // The end of every save, on the main thread: the error told, or the document's file and
    // change count brought up to what was written.
    void reportSave(const QueuedSave &request, const files::SaveResult &result, int changeCountSaved,
                    const QByteArray &writtenHash);
    // A save of the document's own file that changed on disk waits for the user's answer.
    void askAboutChangedFile(QueuedSave request);
    void startNextQueuedSave();
    void rememberFileOnDisk(const QString &path, const std::optional<files::FileStamp> &stamp,
                            const QByteArray &hash);

    QString m_fileName;
    QString m_fileType;
    int m_untitledNumber = 1;
    int m_changeCount = 0;
    QUndoStack m_undoStack;
    QPointer<Window> m_window;
    bool m_closed = false;
    std::shared_ptr<RunningSave> m_runningSave;
    // The thread of the last save that ended, which may still be ending: its teardown is not waited
    // for on the main thread but joined as the next save ends or the document goes.
    std::thread m_endedWorker;
    std::deque<QueuedSave> m_queuedSaves;
    bool m_askingAboutChangedFile = false;
    // The file as this document last read or wrote it: where, its stamp, and a hash of its bytes.
    struct FileOnDisk {
        QString path;
        files::FileStamp stamp;
        QByteArray hash;
    };
    mutable std::optional<FileOnDisk> m_fileOnDisk; // its stamp follows a rewrite with the same bytes
};

} // namespace platform::ui
