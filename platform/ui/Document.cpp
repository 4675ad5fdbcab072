#include "platform/ui/Document.h"

#include "platform/ui/Alert.h"
#include "platform/ui/DocumentController.h"
#include "platform/ui/InterfaceLoader.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Window.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMetaObject>
#include <QStandardPaths>

#include <QRegularExpression>
#include <atomic>
#include <system_error>
#include <thread>

namespace platform::ui
{

Document::Document(QObject *parent) : QObject(parent)
{
    // The program never ends with a save halfway through its file.
    if (QCoreApplication *application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, &Document::finishRunningSave);
}

// What a save's worker makes: read on the main thread once `done` is set, or the worker joined.
struct Document::SaveOutcome {
    files::SaveResult result;
    QByteArray writtenHash;
    std::atomic<bool> done{false};
};

// A save's worker: it holds only what the save's hook handed it and its outcome, never the document
// or the request (whose completion belongs to the main thread).
struct Document::RunningSave {
    QueuedSave request;
    int changeCountAtSnapshot = 0;
    std::thread worker;
    std::shared_ptr<SaveOutcome> outcome = std::make_shared<SaveOutcome>();
};

Document::~Document()
{
    // The file is never left half written; the outcome has no one left to hear it.
    if (m_runningSave && m_runningSave->worker.joinable())
        m_runningSave->worker.join();
    if (m_endedWorker.joinable())
        m_endedWorker.join();
    if (m_window)
        delete m_window.data();
}

void Document::setFileName(const QString &path)
{
    m_fileName = path;
    updateWindowTitle();
}

QString Document::displayName() const
{
    if (!m_fileName.isEmpty())
        return QFileInfo(m_fileName).fileName();
    const QString untitled = localizedString(QStringLiteral("Untitled"));
    return m_untitledNumber > 1 ? QStringLiteral("%1 %2").arg(untitled, QString::number(m_untitledNumber))
                                : untitled;
}

// The count is relative to the last clearing: two edits and one undo leave 1, and an undo right
// after a save leaves -1.
void Document::updateChangeCount(ChangeKind kind)
{
    switch (kind) {
    case ChangeKind::Done:
    case ChangeKind::Redone:
        setChangeCount(m_changeCount + 1);
        break;
    case ChangeKind::Undone:
        setChangeCount(m_changeCount - 1);
        break;
    case ChangeKind::Cleared:
    case ChangeKind::ReadOtherContents:
        setChangeCount(0);
        break;
    case ChangeKind::Autosaved:
        setChangeCount(m_changeCount);
        break;
    }
}

// The old state is taken before the count changes, so that editedChanged is sent only when the
// edited state flips, not for each further edit. The window's mark is already up to date when
// listeners hear of it.
void Document::setChangeCount(int count)
{
    const bool wasEdited = isDocumentEdited();
    m_changeCount = count;
    if (m_window)
        m_window->setWindowModified(isDocumentEdited());
    if (wasEdited != isDocumentEdited())
        Q_EMIT editedChanged(isDocumentEdited());
}

bool Document::readFromFile(const QString &path, const QString &type, QString *errorText)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (errorText)
            *errorText = file.errorString();
        return false;
    }
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        if (errorText)
            *errorText = file.errorString();
        return false;
    }
    // What is in memory now comes from these bytes, whether or not they decode. The file read
    // again under the stamp it had at the last read or write holds the bytes hashed then (a change
    // moves the stamp, as fileChangedOnDisk trusts): an open that reads the file once for its
    // header and again with the password hashes it once.
    const std::optional<files::FileStamp> stamp = files::FileStamp::ofDescriptor(file.handle());
    const bool hashed = stamp && m_fileOnDisk && m_fileOnDisk->path == path &&
                        m_fileOnDisk->stamp == *stamp && !m_fileOnDisk->hash.isEmpty();
    rememberFileOnDisk(path, stamp,
                       hashed ? m_fileOnDisk->hash
                              : QCryptographicHash::hash(data, QCryptographicHash::Sha256));
    if (!readFromData(data, type)) {
        if (errorText)
            *errorText = localizedFormat(QStringLiteral("The document “%@” could not be opened."),
                                         {QFileInfo(path).fileName()});
        return false;
    }
    return true;
}

// The default refuses all data; a document type supplies its own reading here or in readFromFile.
bool Document::readFromData(const QByteArray &, const QString &)
{
    return false;
}

std::optional<QByteArray> Document::dataOfType(const QString &)
{
    return std::nullopt;
}

files::SaveOptions Document::fileAttributesToWrite(const QString &, const QString &, SaveOperation)
{
    return {};
}

// No job is the default, which makes startSave take the bytes from dataOfType and write them on
// the calling thread.
std::optional<Document::SaveJob> Document::saveJobOfType(const QString &)
{
    return std::nullopt;
}

void Document::saveToFile(const QString &path, const QString &type, SaveOperation op, Completion completion)
{
    QueuedSave request{path, type, op, std::move(completion)};
    // Two saves of one document never run at once: this one waits its turn.
    if (m_runningSave || m_askingAboutChangedFile || !m_queuedSaves.empty()) {
        m_queuedSaves.push_back(std::move(request));
        return;
    }
    startSave(std::move(request));
}

void Document::startSave(QueuedSave request)
{
    // Checked as the save starts, after the saves before it have written and been remembered.
    if (request.op == SaveOperation::Save && request.path == m_fileName && fileChangedOnDisk()) {
        askAboutChangedFile(std::move(request));
        return;
    }
    startSaveAsked(std::move(request));
}

void Document::startSaveAsked(QueuedSave request)
{
    const QString failed = localizedFormat(QStringLiteral("The document “%@” could not be saved."),
                                           {QFileInfo(request.path).fileName()});
    const bool remembers = request.op != SaveOperation::SaveTo;
    std::optional<SaveJob> job = saveJobOfType(request.type);
    // What the hooks themselves change is in what they took.
    if (!job) {
        const std::optional<QByteArray> data = dataOfType(request.type);
        const int changeCount = m_changeCount;
        files::SaveResult result;
        QByteArray hash;
        if (!data) {
            result = {files::SaveStatus::WriteFailed, failed};
        } else {
            files::SaveOptions options = fileAttributesToWrite(request.path, request.type, request.op);
            options.keepBackup = keepBackupFile();
            result = files::saveFile(request.path, *data, options);
            if (remembers)
                hash = QCryptographicHash::hash(*data, QCryptographicHash::Sha256);
        }
        reportSave(request, result, changeCount, hash);
        return;
    }
    files::SaveOptions options = fileAttributesToWrite(request.path, request.type, request.op);
    options.keepBackup = keepBackupFile();
    auto save = std::make_shared<RunningSave>();
    save->request = std::move(request);
    save->changeCountAtSnapshot = m_changeCount;
    m_runningSave = save;
    const auto work = [this, outcome = save->outcome, path = save->request.path, job = std::move(*job),
                       options, failed, remembers] {
        files::SaveResult result;
        try {
            // The bytes are hashed as they go to the file, for the changed-file check.
            QCryptographicHash hash(QCryptographicHash::Sha256);
            QString reason;
            const files::Producer hashed = [&](const files::ByteSink &write, QString *errorText) {
                const bool made = job(
                    [&](QByteArrayView bytes) {
                        if (remembers)
                            hash.addData(bytes);
                        return write(bytes);
                    },
                    &reason);
                *errorText = reason;
                return made;
            };
            result = files::saveFile(path, hashed, options);
            if (result.status == files::SaveStatus::ProduceFailed && reason.isEmpty())
                result.errorText = failed;
            if (result.ok() && remembers)
                outcome->writtenHash = hash.result();
        } catch (const std::bad_alloc &) {
            result = {files::SaveStatus::WriteFailed, failed};
        }
        outcome->result = std::move(result);
        outcome->done.store(true, std::memory_order_release);
        // The document waits for this thread before it goes, so it is still there to be told; a
        // save told already (by finishRunningSave) is not told again.
        QMetaObject::invokeMethod(
            this,
            [this, outcome] {
                if (m_runningSave && m_runningSave->outcome == outcome)
                    saveEnded(m_runningSave);
            },
            Qt::QueuedConnection);
    };
    try {
        save->worker = std::thread(work);
    } catch (const std::system_error &) {
        // No thread to be had: the same work, here.
        work();
    }
}

// Does the work of the posted saveEnded call at once: it blocks until the worker has written its
// file, then reports the outcome. The posted call still arrives later and is dropped there.
void Document::finishRunningSave()
{
    // The saves queued behind it start as each one ends: all are seen through.
    const QPointer<Document> self(this);
    while (self && self->m_runningSave)
        self->saveEnded(self->m_runningSave);
}

void Document::saveEnded(std::shared_ptr<RunningSave> save)
{
    if (save != m_runningSave)
        return; // already told, by finishRunningSave
    if (save->outcome->done.load(std::memory_order_acquire)) {
        // The work is done; the thread's own end (some milliseconds under load) need not hold up
        // the window.
        if (m_endedWorker.joinable())
            m_endedWorker.join();
        m_endedWorker = std::move(save->worker);
    } else if (save->worker.joinable()) {
        save->worker.join();
    }
    m_runningSave.reset();
    // Telling a failure may run a nested loop, in which the document can go.
    const QPointer<Document> self(this);
    reportSave(save->request, save->outcome->result, save->changeCountAtSnapshot, save->outcome->writtenHash);
    if (self)
        startNextQueuedSave();
}

void Document::startNextQueuedSave()
{
    if (m_runningSave || m_askingAboutChangedFile || m_queuedSaves.empty() || m_closed)
        return;
    QueuedSave next = std::move(m_queuedSaves.front());
    m_queuedSaves.pop_front();
    startSave(std::move(next));
}

void Document::reportSave(const QueuedSave &request, const files::SaveResult &result, int changeCountSaved,
                          const QByteArray &writtenHash)
{
    if (!result.ok()) {
        presentError(localizedFormat(QStringLiteral("The document “%@” could not be saved."),
                                     {QFileInfo(request.path).fileName()}),
                     result.errorText);
        if (request.completion)
            request.completion(false);
        return;
    }
    if (request.op != SaveOperation::SaveTo) {
        rememberFileOnDisk(request.path, result.written, writtenHash);
        setFileType(request.type);
        setFileName(request.path);
        if (request.op == SaveOperation::SaveAs)
            DocumentController::shared().noteNewRecentDocument(request.path);
        // Changes made while the save ran are not in the file: they, and only they, keep the
        // document edited.
        if (m_changeCount == changeCountSaved)
            updateChangeCount(ChangeKind::Cleared);
        else
            setChangeCount(m_changeCount - changeCountSaved);
    }
    if (request.completion)
        request.completion(true);
}

void Document::saveDocument(Completion completion)
{
    if (m_fileName.isEmpty()) {
        saveDocumentAs(std::move(completion));
        return;
    }
    const QString type = m_fileType.isEmpty() ? DocumentController::shared().defaultType() : m_fileType;
    saveToFile(m_fileName, type, SaveOperation::Save, std::move(completion));
}

void Document::saveDocumentAs(Completion completion)
{
    QPointer<Document> self = this;
    runSavePanel([self, completion = std::move(completion)](const QString &path) {
        // A cancelled panel and a document gone in the meantime both count as not saved.
        if (!self || path.isEmpty()) {
            if (completion)
                completion(false);
            return;
        }
        const QString type =
            self->m_fileType.isEmpty() ? DocumentController::shared().defaultType() : self->m_fileType;
        self->saveToFile(path, type, SaveOperation::SaveAs, completion);
    });
}

namespace
{

// Where the last save panel of the program was accepted.
QString &lastSaveFolder()
{
    static QString folder;
    return folder;
}

} // namespace

QString Document::savePanelFolder() const
{
    if (!m_fileName.isEmpty())
        return QFileInfo(m_fileName).absolutePath();
    if (!lastSaveFolder().isEmpty() && QFileInfo(lastSaveFolder()).isDir())
        return lastSaveFolder();
    // Never the program's working folder, which is wherever it happened to be started from.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return !documents.isEmpty() && QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

void Document::runSavePanel(std::function<void(const QString &)> chosen)
{
    const QString filter = DocumentController::shared().fileFilter();
    const QString folder = savePanelFolder();
    const auto remember = [chosen](const QString &path) {
        if (!path.isEmpty())
            lastSaveFolder() = QFileInfo(path).absolutePath();
        chosen(path);
    };
    if (!m_window) {
        remember(
            QFileDialog::getSaveFileName(nullptr, QString(), QDir(folder).filePath(displayName()), filter));
        return;
    }
    auto *panel = new QFileDialog(m_window, QString(), folder, filter);
    panel->setAcceptMode(QFileDialog::AcceptSave);
    // A name typed without the extension still makes a file of the program's kind.
    const QRegularExpressionMatch suffix = QRegularExpression(QStringLiteral("\\*\\.(\\w+)")).match(filter);
    if (suffix.hasMatch())
        panel->setDefaultSuffix(suffix.captured(1));
    panel->selectFile(displayName());
    const bool begun = m_window->beginSheet(panel, [panel, remember](int code) {
        const QStringList files = panel->selectedFiles();
        panel->deleteLater();
        remember(code == QDialog::Accepted && !files.isEmpty() ? files.first() : QString());
    });
    if (!begun) {
        delete panel;
        chosen(QString());
    }
}

void Document::revertDocumentToSaved()
{
    if (m_fileName.isEmpty())
        return;
    Alert alert;
    alert.messageText = localizedFormat(
        QStringLiteral("Do you want to revert to the most recently saved version of the document “%@”?"),
        {displayName()});
    alert.informativeText = localizedString(QStringLiteral("Your current changes will be lost."));
    alert.addButton(localizedString(QStringLiteral("Revert")));
    alert.setEscapeButton(alert.addButton(localizedString(QStringLiteral("Cancel"))));
    QPointer<Document> self = this;
    const auto answer = [self](int code) {
        if (self && code == Alert::FirstButtonReturn)
            self->revertToFileOnDisk();
    };
    if (!m_window || !alert.beginSheet(m_window, answer))
        answer(alert.runModal());
}

void Document::revertToFileOnDisk()
{
    if (m_fileName.isEmpty())
        return;
    QString error;
    if (!revertToContentsOfFile(m_fileName, m_fileType, &error))
        presentError(
            localizedFormat(QStringLiteral("The document “%@” could not be reverted."), {displayName()}),
            error);
}

void Document::rememberFileOnDisk(const QString &path, const std::optional<files::FileStamp> &stamp,
                                  const QByteArray &hash)
{
    if (stamp)
        m_fileOnDisk = FileOnDisk{path, *stamp, hash};
    else
        m_fileOnDisk.reset();
}

bool Document::fileChangedOnDisk() const
{
    if (!m_fileOnDisk || m_fileName.isEmpty() || m_fileOnDisk->path != m_fileName)
        return false;
    const std::optional<files::FileStamp> now = files::FileStamp::ofPath(m_fileName);
    if (!now || *now == m_fileOnDisk->stamp)
        return false;
    // Another stamp on the same bytes (touched, copied back by a sync, a file system whose inode
    // numbers do not last): nothing there would be lost, and it is the state to compare with next.
    QFile file(m_fileName);
    if (!m_fileOnDisk->hash.isEmpty() && file.open(QIODevice::ReadOnly)) {
        const std::optional<files::FileStamp> opened = files::FileStamp::ofDescriptor(file.handle());
        QCryptographicHash hash(QCryptographicHash::Sha256);
        if (opened && hash.addData(&file) && file.error() == QFileDevice::NoError &&
            hash.result() == m_fileOnDisk->hash) {
            m_fileOnDisk->stamp = *opened;
            return false;
        }
    }
    return true;
}

void Document::askAboutChangedFile(QueuedSave request)
{
    m_askingAboutChangedFile = true;
    Alert alert;
    alert.messageText =
        localizedFormat(QStringLiteral("The file “%@” has been changed by another application."),
                        {QFileInfo(request.path).fileName()});
    alert.informativeText = localizedString(
        QStringLiteral("It was written elsewhere since this window opened or saved it. Saving "
                       "replaces that version with yours; reverting shows the file as it is "
                       "now and loses your changes."));
    const int saveAnyway = alert.addButton(localizedString(QStringLiteral("Save Anyway")));
    alert.addButton(localizedString(QStringLiteral("Revert")));
    const int cancel = alert.addButton(localizedString(QStringLiteral("Cancel")));
    // Nothing is overwritten by a press of Return.
    alert.setDefaultButton(cancel);
    alert.setEscapeButton(cancel);
    const QPointer<Document> self(this);
    auto pending = std::make_shared<QueuedSave>(std::move(request));
    const auto answer = [self, pending, saveAnyway](int code) {
        if (!self) {
            if (pending->completion)
                pending->completion(false);
            return;
        }
        self->m_askingAboutChangedFile = false;
        if (code == Alert::FirstButtonReturn + saveAnyway) {
            self->startSaveAsked(std::move(*pending));
        } else {
            if (code == Alert::FirstButtonReturn + 1)
                self->revertToFileOnDisk();
            if (pending->completion)
                pending->completion(false);
        }
        // The saves asked meanwhile follow (a save on a worker starts them as it ends).
        if (self)
            self->startNextQueuedSave();
    };
    if (!m_window || !alert.beginSheet(m_window, answer))
        answer(alert.runModal());
}

bool Document::revertToContentsOfFile(const QString &path, const QString &type, QString *errorText)
{
    // A failed read leaves the change count alone, so the document does not pass for saved.
    if (!readFromFile(path, type, errorText))
        return false;
    updateChangeCount(ChangeKind::Cleared);
    return true;
}

bool Document::makeWindowControllers(QString *errorText)
{
    if (m_window)
        return true;
    const QString name = windowNibName();
    QString error;
    QWidget *root = name.isEmpty() ? nullptr : InterfaceLoader::load(name, nullptr, &error);
    auto *window = qobject_cast<Window *>(root);
    if (!window) {
        delete root;
        if (errorText)
            *errorText =
                root ? localizedFormat(QStringLiteral("the interface file “%@” holds no document window"),
                                       {name})
                     : error;
        return false;
    }
    m_window = window;
    window->setDocument(this);
    updateWindowTitle();
    connect(window, &Window::didBecomeKey, this,
            [this] { DocumentController::shared().noteActivated(this); });
    windowControllerDidLoadNib();
    return true;
}

Window *Document::window() const
{
    return m_window;
}

void Document::showWindows()
{
    if (!m_window)
        return;
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
    DocumentController::shared().noteActivated(this);
}

void Document::canCloseDocument(Completion shouldClose)
{
    // A save still running decides what is left to ask: its failure shows, and leaves the document
    // edited.
    const QPointer<Document> self(this);
    finishRunningSave();
    if (!self) {
        shouldClose(false);
        return;
    }
    if (m_window && m_window->attachedSheet()) {
        shouldClose(false);
        return;
    }
    if (!isDocumentEdited()) {
        shouldClose(true);
        return;
    }
    Alert alert;
    alert.messageText = localizedFormat(
        QStringLiteral("Do you want to save the changes made to the document “%@”?"), {displayName()});
    alert.informativeText =
        localizedString(QStringLiteral("Your changes will be lost if you don’t save them."));
    // The codes stay those of the order the buttons are added in; the desktop orders them by role.
    const int save = alert.addButton(localizedString(QStringLiteral("Save")), Alert::FirstButtonReturn,
                                     Alert::ButtonRole::Accept);
    const int cancel = alert.addButton(localizedString(QStringLiteral("Cancel")),
                                       Alert::FirstButtonReturn + 1, Alert::ButtonRole::Reject);
    alert.addButton(localizedString(QStringLiteral("Don’t Save")), Alert::FirstButtonReturn + 2,
                    Alert::ButtonRole::Destructive);
    alert.setDefaultButton(save);
    alert.setEscapeButton(cancel);
    const auto answer = [self, shouldClose](int code) {
        if (!self) {
            shouldClose(false);
            return;
        }
        if (code == Alert::FirstButtonReturn)
            self->saveDocument([shouldClose](bool saved) { shouldClose(saved); });
        else
            shouldClose(code == Alert::FirstButtonReturn + 2);
    };
    if (!m_window || !alert.beginSheet(m_window, answer))
        answer(alert.runModal());
}

// Closes without asking about edits; callers that want the question go through canCloseDocument
// first.
void Document::close()
{
    if (m_closed)
        return;
    const QPointer<Document> self(this);
    finishRunningSave();
    // Completions run by finishRunningSave may have closed or destroyed the document, so both are
    // tested again.
    if (!self || m_closed)
        return;
    // Set before the window closes and listeners are told, so that a close called from there
    // returns at once.
    m_closed = true;
    if (m_window) {
        m_window->closeWithoutAsking();
        m_window->deleteLater();
    }
    DocumentController::shared().removeDocument(this);
    Q_EMIT closed();
    // Deferred, so that the code handling closed, and the caller, still have a live object until
    // control is back in the event loop.
    deleteLater();
}

void Document::presentError(const QString &message, const QString &informative)
{
    Alert alert;
    alert.style = Alert::Style::Critical;
    alert.messageText = message;
    alert.informativeText = informative;
    alert.setEscapeButton(alert.addButton(localizedString(QStringLiteral("OK"))));
    if (!m_window || !alert.beginSheet(m_window, {}))
        alert.runModal();
}

void Document::updateWindowTitle()
{
    if (!m_window)
        return;
    // Qt shows its modified mark at "[*]" while the window is flagged as modified, and removes the
    // placeholder otherwise.
    m_window->setWindowTitle(displayName() + QStringLiteral("[*]"));
    m_window->setWindowFilePath(m_fileName);
    m_window->setWindowModified(isDocumentEdited());
}

} // namespace platform::ui
