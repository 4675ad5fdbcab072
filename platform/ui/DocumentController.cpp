/*
 * Keeps the list of documents as guarded pointers, so an entry whose object is deleted turns null
 * by itself. Opening a file and making an untitled document both take a new object from the
 * factory, prepare it, and meet in addAndDisplay, which puts it at the front of the list. Lookups
 * go through documents(), which filters out dead and closed entries; activation only reorders the
 * list. Closing all works on whichever document is then in front, and continues from the answer of
 * its close check.
 */
#include "platform/ui/DocumentController.h"

#include "platform/ui/Alert.h"
#include "platform/ui/Document.h"

#include <QFileDialog>
#include <QFileInfo>

namespace platform::ui
{

DocumentController &DocumentController::shared()
{
    // Made on first use and never deleted, so it stays valid while other static objects are
    // destroyed at exit.
    static DocumentController *controller = new DocumentController;
    return *controller;
}

QList<Document *> DocumentController::documents() const
{
    // A closed document's object lives on for a while, so a non-null pointer alone does not mean
    // it is open.
    QList<Document *> list;
    for (const QPointer<Document> &document : m_documents)
        if (document && !document->isClosed())
            list.append(document);
    return list;
}

Document *DocumentController::currentDocument() const
{
    const QList<Document *> list = documents();
    return list.isEmpty() ? nullptr : list.first();
}

Document *DocumentController::documentForFile(const QString &path) const
{
    // The canonical path resolves links and "..", so two spellings of one file match. It is empty
    // for a file that does not exist, which must not match a document whose own file is gone.
    const QString wanted = QFileInfo(path).canonicalFilePath();
    if (wanted.isEmpty())
        return nullptr;
    for (Document *document : documents())
        if (!document->fileName().isEmpty() && QFileInfo(document->fileName()).canonicalFilePath() == wanted)
            return document;
    return nullptr;
}

Document *DocumentController::makeDocument()
{
    return m_factory ? m_factory() : new Document;
}

Document *DocumentController::openDocument(const QString &path, bool display, QString *errorText)
{
    if (Document *open = documentForFile(path)) {
        if (display)
            open->showWindows();
        return open;
    }
    if (!QFileInfo(path).isFile()) {
        if (errorText)
            *errorText = tr("The file “%1” does not exist.").arg(QFileInfo(path).fileName());
        return nullptr;
    }
    Document *document = makeDocument();
    if (!document)
        return nullptr;
    const QString absolute = QFileInfo(path).absoluteFilePath();
    document->setFileType(m_defaultType);
    if (!document->readFromFile(absolute, m_defaultType, errorText)) {
        // Not yet in the list, so nobody was told of it and it can be deleted directly.
        delete document;
        return nullptr;
    }
    // Set only once the read succeeded; the absolute path holds even if the working directory
    // changes.
    document->setFileName(absolute);
    return addAndDisplay(document, display, errorText);
}

Document *DocumentController::openUntitledDocument(bool display, QString *errorText)
{
    Document *document = makeDocument();
    if (!document)
        return nullptr;
    document->setFileType(m_defaultType);
    // Counts up before use: the first document gets 1, the second 2. A number is not given back
    // when the window fails.
    document->setUntitledNumber(++m_untitledCount);
    return addAndDisplay(document, display, errorText);
}

Document *DocumentController::addAndDisplay(Document *document, bool display, QString *errorText)
{
    // The window comes before the list entry, so a failure here emits no documentAdded.
    if (display && !document->makeWindowControllers(errorText)) {
        delete document;
        return nullptr;
    }
    addDocument(document);
    if (display)
        document->showWindows();
    return document;
}

void DocumentController::alertCouldNotOpen(const QString &path, const QString &errorText)
{
    Alert alert;
    alert.style = Alert::Style::Critical;
    alert.messageText = tr("The document “%1” could not be opened.").arg(QFileInfo(path).fileName());
    alert.informativeText = errorText;
    alert.setEscapeButton(alert.addButton(tr("OK")));
    alert.runModal();
}

void DocumentController::newDocument()
{
    openUntitledDocument(true);
}

void DocumentController::openDocument()
{
    const QStringList paths =
        m_openPanel ? m_openPanel()
                    : QFileDialog::getOpenFileNames(nullptr, QString(), QString(), m_fileFilter);
    for (const QString &path : paths) {
        QString error;
        if (!openDocument(path, true, &error))
            alertCouldNotOpen(path, error);
    }
}

void DocumentController::addDocument(Document *document)
{
    if (!document || m_documents.contains(document))
        return;
    m_documents.prepend(document);
    Q_EMIT documentAdded(document);
}

void DocumentController::removeDocument(Document *document)
{
    const qsizetype before = m_documents.size();
    m_documents.removeAll(document);
    m_documents.removeAll(nullptr);
    if (m_documents.size() != before)
        Q_EMIT documentRemoved(document);
}

void DocumentController::noteActivated(Document *document)
{
    const qsizetype index = m_documents.indexOf(document);
    // Skips both -1, a document not in the list, and 0, one already in front.
    if (index > 0)
        m_documents.move(index, 0);
}

void DocumentController::closeAllDocuments(std::function<void(bool)> done)
{
    closeNext(std::move(done));
}

void DocumentController::closeNext(std::function<void(bool)> done)
{
    Document *front = currentDocument();
    if (!front) {
        done(true);
        return;
    }
    // The answer may come after the document is gone, hence the guarded pointer.
    QPointer<Document> document = front;
    front->canCloseDocument([this, document, done](bool shouldClose) {
        if (!shouldClose) {
            done(false);
            return;
        }
        if (document)
            document->close();
        // Relies on close() having taken the document out of documents(); otherwise the same one
        // would be asked again.
        closeNext(done);
    });
}

} // namespace platform::ui
