// The base of a document: its file and type, change counting, reading and writing through hooks
// that a subclass fills, saving through the one save policy, its window from an interface file,
// and closing with its checks.
#pragma once

#include "platform/files/SaveFile.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUndoStack>

#include <functional>
#include <optional>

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
    QString fileType() const { return m_fileType; }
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
    void saveDocument(Completion completion = {});
    void saveDocumentAs(Completion completion = {});
    // Asks for a path to save under (a save panel as a sheet); an empty path means cancelled.
    virtual void runSavePanel(std::function<void(const QString &path)> chosen);

    // Asks (as a sheet) whether to go back to the saved file, then reads it again.
    virtual void revertDocumentToSaved();
    bool revertToContentsOfFile(const QString &path, const QString &type, QString *errorText);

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
    void updateWindowTitle();

    QString m_fileName;
    QString m_fileType;
    int m_untitledNumber = 1;
    int m_changeCount = 0;
    QUndoStack m_undoStack;
    QPointer<Window> m_window;
    bool m_closed = false;
};

} // namespace platform::ui
