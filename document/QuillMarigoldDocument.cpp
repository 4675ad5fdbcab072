#include "document/QuillMarigoldDocument.h"

#include "document/CipherRegistryProvider.h"
#include "document/QuillMarigoldOutlineModel.h"
#include "document/QuillMarigoldOutlineView.h"
#include "document/QuillMarigoldSearchField.h"
#include "document/QuillMarigoldWindow.h"
#include "document/SearchFieldView.h"
#include "platform/ui/InterfaceLoader.h"

namespace
{

// The classes that the interface file names; registered before the first window loads.
void registerInterfaceClasses()
{
    static const bool registered = [] {
        platform::ui::InterfaceLoader::registerClass<QuillMarigoldWindow>(
            QStringLiteral("QuillMarigoldWindow"));
        platform::ui::InterfaceLoader::registerClass<QuillMarigoldOutlineView>(
            QStringLiteral("QuillMarigoldOutlineView"));
        platform::ui::InterfaceLoader::registerClass<SearchFieldView>(QStringLiteral("SearchFieldView"));
        platform::ui::InterfaceLoader::registerClass<QuillMarigoldSearchField>(
            QStringLiteral("QuillMarigoldSearchField"));
        return true;
    }();
    (void)registered;
}

} // namespace

QuillMarigoldDocument::QuillMarigoldDocument(QObject *parent)
    : platform::ui::Document(parent), m_rootSecret(std::make_shared<RootSecret>()),
      m_printing(std::make_unique<DocumentPrinting>(static_cast<DocumentPrinting::Host &>(*this))),
      m_editing(std::make_unique<DocumentEditing>(*this, *this)),
      m_exportImport(
          std::make_unique<DocumentExportImport>(static_cast<DocumentExportImport::Host &>(*this))),
      m_outlineSource(std::make_unique<OutlineDataSource>(*this))
{
    m_toolbarController = std::make_unique<DocumentToolbar>(*this, *this);
    m_lock = std::make_unique<DocumentLock>(static_cast<DocumentLock::Host &>(*this), *this);
    m_openSave = std::make_unique<DocumentOpenSave>(static_cast<DocumentOpenSave::Host &>(*this), *this);
    m_menus = std::make_unique<DocumentMenus>(*this, *this);
    registerInterfaceClasses();
    m_find = std::make_unique<DocumentFind>(*this);
    m_quickFilter = std::make_unique<DocumentQuickFilter>(*this);
    auto &center = platform::ui::NotificationCenter::defaultCenter();
    center.addObserver(this, QStringLiteral("PrefsChanged"), nullptr,
                       [this](const platform::ui::Notification &n) { prefsChanged(n); });
    center.addObserver(this, QStringLiteral("UpdateAction"), nullptr,
                       [this](const platform::ui::Notification &n) { updateAction(n); });
}

QuillMarigoldDocument::~QuillMarigoldDocument()
{
    // A sheet still attached ends here, while the whole document is there for its handler (the
    // window would end it too, but only once this class's part of the object is gone).
    if (m_theWindow)
        m_theWindow->endAttachedSheet();
    platform::ui::NotificationCenter::defaultCenter().removeObserver(this);
    m_lock->stopAutoSaveAndLockTimers();
    // The window goes after this class's part of the object: a name still being edited, committed
    // as the outline goes, must not reach a document that is no more.
    if (m_outlineView)
        m_outlineView->setDelegate(nullptr);
}

const platform::print::PrintInfo &QuillMarigoldDocument::printInfo()
{
    if (!m_printInfo) {
        m_printInfo = platform::print::PrintInfo();
        m_printInfo->setLeftMargin(48);
        m_printInfo->setRightMargin(48);
        m_printInfo->setTopMargin(60);
        m_printInfo->setBottomMargin(60);
        m_printInfo->setVerticallyCentered(false);
        // The defaults count as a change, but reading the page setup is no activity of the user:
        // it restarts neither the auto-save nor the lock timer (a tool that reads a document
        // without an application has none to run). The step that asked, if the user's, does.
        Document::updateChangeCount(platform::ui::ChangeKind::Done);
    }
    return *m_printInfo;
}

void QuillMarigoldDocument::setPrintInfo(const platform::print::PrintInfo &info)
{
    m_printInfo = info;
    updateChangeCount(platform::ui::ChangeKind::Done);
}

void QuillMarigoldDocument::setRootSecret(RootSecret::Ptr root)
{
    m_rootSecret = std::move(root);
    m_entryTexts.clear();
    m_entryCounts.reset();
    // The tree's undo steps hold secrets of the tree they were made in.
    undoStack()->clear();
}

// --- the file's contents: the document gathers what a save stores from its tree and window, and
// applies what a read found; the bytes are the file format's own.

std::optional<QByteArray> QuillMarigoldDocument::encodeDocument(QString *errorText)
{
    const std::shared_ptr<DocumentFile::Snapshot> snapshot = snapshotDocument(errorText);
    return snapshot ? DocumentFile::write(*snapshot, errorText) : std::nullopt;
}

std::shared_ptr<DocumentFile::Snapshot> QuillMarigoldDocument::snapshotDocument(QString *errorText)
{
    if (!m_password) {
        if (errorText)
            *errorText = QStringLiteral("it has no password");
        return nullptr;
    }
    m_rootSecret->setSelectedSecret(selectedSecret());
    DocumentFile::Contents contents;
    contents.tree = m_rootSecret;
    contents.header.frame = windowFrameInHeaderCoordinates();
    contents.header.splitWidths = getSplitWidths();
    contents.header.lockSeconds = m_lockSeconds;
    contents.printInfo = printInfo();
    return DocumentFile::snapshot(contents, *m_password, errorText);
}

ReadStatus QuillMarigoldDocument::parseDocument(const QByteArray &data)
{
    DocumentFile::Read read =
        DocumentFile::read(data, m_password, cipherregistryprovider::cipherDictionary());
    restoreHeader(read.header);
    if (read.tree)
        setRootSecret(std::move(read.tree));
    // The file's own page setup is no change of the document.
    if (read.printInfo)
        m_printInfo = *read.printInfo;
    return read.status;
}

bool QuillMarigoldDocument::originalReadFromFile(const QString &path, const QString &type)
{
    QString ignored;
    return Document::readFromFile(path, type, &ignored);
}

void QuillMarigoldDocument::originalSaveToFile(const QString &path, const QString &type,
                                               platform::ui::SaveOperation op, Completion completion)
{
    Document::saveToFile(path, type, op, std::move(completion));
}

platform::files::SaveOptions
QuillMarigoldDocument::originalFileAttributesToWrite(const QString &path, const QString &type,
                                                     platform::ui::SaveOperation op)
{
    return Document::fileAttributesToWrite(path, type, op);
}

void QuillMarigoldDocument::originalShowWindows()
{
    Document::showWindows();
}

void QuillMarigoldDocument::originalRevertDocumentToSaved()
{
    Document::revertDocumentToSaved();
}

void QuillMarigoldDocument::originalRevertToFileOnDisk()
{
    Document::revertToFileOnDisk();
}

void QuillMarigoldDocument::canCloseDocument(Completion shouldClose)
{
    m_lock->autoSave();
    Document::canCloseDocument(std::move(shouldClose));
}

void QuillMarigoldDocument::setLockSeconds(qint32 seconds)
{
    if (seconds == m_lockSeconds)
        return;
    m_lockSeconds = seconds;
    setMetaInformationChanged(true);
}

void QuillMarigoldDocument::restoreHeader(const DocumentFile::Header &header)
{
    if (header.version)
        m_docVersion = *header.version;
    if (header.frame) {
        // A file written without a window stores a frame of nothing, which would put the window
        // below the screen's bottom edge: such a window keeps the interface file's frame.
        if (!header.frame->isEmpty()) {
            m_docFrame = *header.frame;
            m_docFrameValid = true;
        }
        m_splitWidths = header.splitWidths;
    }
    if (header.lockSeconds)
        m_lockSeconds = *header.lockSeconds;
}

void QuillMarigoldDocument::setLocked(bool isLocked)
{
    if (m_locked == isLocked)
        return;
    m_locked = isLocked;
    // A locked document keeps no plain text of its notes beside the tree; an open one has them
    // made on worker threads, so that its first search reads no note.
    if (m_locked)
        m_entryTexts.clear();
    else if (m_rootSecret)
        m_entryTexts.fillInBackground(*m_rootSecret);
    Q_EMIT lockedChanged(m_locked);
}
