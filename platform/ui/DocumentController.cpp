#include "platform/ui/DocumentController.h"

#include "platform/cf/Values.h"
#include "platform/plist/Preferences.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Document.h"
#include "platform/ui/RecentlyUsed.h"
#include "platform/ui/Resources.h"

#include <QCoreApplication>

#include <QFileDialog>
#include <QFileInfo>

namespace platform::ui
{

namespace
{

constexpr const char *recentDocumentsKey = "RecentDocuments";

cf::Owned<cf::StringRef> cfString(const QString &text)
{
    return cf::Owned<cf::StringRef>(cf::stringCreateWithQString(text));
}

void storeRecentDocuments(const QStringList &paths)
{
    cf::Owned<cf::MutableArrayRef> array(cf::arrayCreateMutable());
    for (const QString &path : paths)
        cf::arrayAppendValue(array.get(), cfString(path).get());
    plist::preferencesSetAppValue(cfString(QLatin1String(recentDocumentsKey)).get(), array.get(),
                                  plist::preferencesCurrentApplication());
    plist::preferencesAppSynchronize(plist::preferencesCurrentApplication());
}

} // namespace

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
            *errorText = localizedFormat(QStringLiteral("The file “%@” does not exist."),
                                         {QFileInfo(path).fileName()});
        return nullptr;
    }
    Document *document = makeDocument();
    if (!document)
        return nullptr;
    const QString absolute = QFileInfo(path).absoluteFilePath();
    document->setFileType(m_defaultType);
    if (!document->readFromFile(absolute, m_defaultType, errorText)) {
        delete document;
        return nullptr;
    }
    document->setFileName(absolute);
    Document *opened = addAndDisplay(document, display, errorText);
    if (opened)
        noteNewRecentDocument(absolute);
    return opened;
}

QString DocumentController::openPanelFilter() const
{
    // A document is known by its content: files made elsewhere may carry no extension.
    const QString all = localizedString(QStringLiteral("All files (*)"));
    return m_fileFilter.isEmpty() ? all : m_fileFilter + QStringLiteral(";;") + all;
}

QStringList DocumentController::recentDocuments() const
{
    const cf::Owned<cf::TypeRef> value(plist::preferencesCopyAppValue(
        cfString(QLatin1String(recentDocumentsKey)).get(), plist::preferencesCurrentApplication()));
    QStringList paths;
    if (!cf::isArray(value.get()))
        return paths;
    const auto *array = static_cast<cf::ArrayRef>(value.get());
    for (cf::Index i = 0; i < cf::arrayGetCount(array) && paths.size() < maximumRecentDocuments; ++i) {
        const cf::TypeRef entry = cf::arrayGetValueAtIndex(array, i);
        if (cf::isString(entry)) {
            const QString path = cf::stringToQString(static_cast<cf::StringRef>(entry));
            if (!path.isEmpty() && !paths.contains(path))
                paths.append(path);
        }
    }
    return paths;
}

void DocumentController::noteNewRecentDocument(const QString &path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    QStringList paths = recentDocuments();
    paths.removeAll(absolute);
    paths.prepend(absolute);
    storeRecentDocuments(paths.mid(0, maximumRecentDocuments));
    Q_EMIT recentDocumentsChanged();
    if (m_recentlyUsedListPath.isEmpty())
        return;
    const QString program = QCoreApplication::applicationName();
    addToRecentlyUsed(m_recentlyUsedListPath, absolute,
                      m_recentlyUsedMimeType.isEmpty() ? QStringLiteral("application/octet-stream")
                                                       : m_recentlyUsedMimeType,
                      program.isEmpty() ? QStringLiteral("application") : program,
                      QStringLiteral("'%1' %u").arg(QCoreApplication::applicationFilePath()));
}

void DocumentController::clearRecentDocuments()
{
    storeRecentDocuments({});
    Q_EMIT recentDocumentsChanged();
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
    alert.messageText = localizedFormat(QStringLiteral("The document “%@” could not be opened."),
                                        {QFileInfo(path).fileName()});
    alert.informativeText = errorText;
    alert.setEscapeButton(alert.addButton(localizedString(QStringLiteral("OK"))));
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
                    : QFileDialog::getOpenFileNames(nullptr, QString(), QString(), openPanelFilter());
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
