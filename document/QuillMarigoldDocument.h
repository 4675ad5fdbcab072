// The per-document controller: one object per open file or new document. It owns the tree of
// secrets, the password held in memory (never written into the file), the page setup, the header
// fields that the file reader restores, and the window's views (from the interface file
// "QuillMarigoldDocument"). Its operations come in groups, each in a file of its own, as the
// sections below show.
#pragma once

#include "document/ChangeStateInformation.h"
#include "document/DocumentEditing.h"
#include "document/DocumentExportImport.h"
#include "document/DocumentFind.h"
#include "document/DocumentLock.h"
#include "document/DocumentMenus.h"
#include "document/DocumentOpenSave.h"
#include "document/DocumentPrinting.h"
#include "document/DocumentQuickFilter.h"
#include "document/DocumentToolbar.h"
#include "document/EntryTextCache.h"
#include "document/FindWindowDelegate.h"
#include "document/OutlineDataSource.h"
#include "platform/print/PrintInfo.h"
#include "platform/ui/Document.h"
#include "platform/ui/NotificationCenter.h"
#include "platform/ui/RunLoop.h"
#include "platform/ui/Toolbar.h"
#include "store/DocumentFile.h"
#include "store/RootSecret.h"
#include "store/SecretEnumerator.h"

#include <QByteArray>
#include <QDateTime>
#include <QIcon>
#include <QPointer>
#include <QRectF>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class PasswordPanel;
class QLabel;
class QScrollArea;
class QSplitter;
class QToolBar;
class QToolButton;
class QuillMarigoldOutlineView;
class QuillMarigoldTextView;

class QuillMarigoldDocument : public platform::ui::Document,
                              public OutlineDataSource::Host,
                              public DocumentToolbar::Host,
                              public DocumentMenus::Host,
                              public DocumentEditing::Host,
                              private DocumentExportImport::Host,
                              private DocumentPrinting::Host,
                              public DocumentFind::Host,
                              public DocumentQuickFilter::Host,
                              private DocumentLock::Host,
                              private DocumentOpenSave::Host,
                              private FindWindowDelegate
{
    Q_OBJECT
    Q_INTERFACES(FindWindowDelegate)
  public:
    using SplitWidths = DocumentFile::SplitWidths;

    // --- creation, state and page setup (QuillMarigoldDocument.cpp)
    explicit QuillMarigoldDocument(QObject *parent = nullptr);
    ~QuillMarigoldDocument() override;

    // Nothing until the user or the keychain gives one.
    const std::optional<QString> &password() const override { return m_password; }
    void setPassword(const std::optional<QString> &password) override { m_password = password; }

    const RootSecret::Ptr &rootSecret() const override { return m_rootSecret; }
    // A new tree (the reader's, once it decoded); the outline shows it on the next updateSecret.
    void setRootSecret(RootSecret::Ptr root);

    // The document's page setup; on first use the platform's default with the document's margins,
    // stored as a change of the document that starts no timer.
    const platform::print::PrintInfo &printInfo() override;
    // Stores a copy and counts a change of the document.
    void setPrintInfo(const platform::print::PrintInfo &info) override;

    bool isLocked() const override { return m_locked; }
    // Locks or unlocks; lockedChanged tells whoever waits for the document to open fully.
    void setLocked(bool isLocked) override;

    // Header fields, as the last read of a file stored them.
    quint16 getDocVersion() const { return m_docVersion; }
    // In the header's coordinates (origin bottom left of the main screen, y up), not yet Qt's.
    QRectF getDocFrame() const { return m_docFrame; }
    bool isDocFrameValid() const { return m_docFrameValid; }
    SplitWidths getStoredSplitWidths() const { return m_splitWidths; }
    // Auto-lock delay in seconds, 0 = never.
    qint32 getLockSeconds() const override { return m_lockSeconds; }
    // A new delay is stored and counts as a change of the meta information; the same one changes
    // nothing.
    void setLockSeconds(qint32 seconds) override;
    // Stores the fields that a read reached; the others keep their values. A window set up
    // afterwards takes the frame and the widths.
    void restoreHeader(const DocumentFile::Header &header);

    // --- the file's contents, made from the document and read into it (QuillMarigoldDocument.cpp)
    // The whole file, or nothing when it cannot be made (no password, a tree nested too deep to be
    // read again, no cipher, no random bytes, a payload too large for the format, a failed
    // encryption), with the reason in *errorText; never part of one.
    std::optional<QByteArray> encodeDocument(QString *errorText = nullptr) override;
    // The first step of the same, taken at once; DocumentFile::write makes the bytes from it on
    // any thread while the tree goes on changing.
    std::shared_ptr<DocumentFile::Snapshot> snapshotDocument(QString *errorText = nullptr) override;
    // Reads a whole file. Without a password only the header is read. The header fields are
    // stored as they are read; the tree and the page setup are replaced only after the tree
    // decoded completely.
    ReadStatus parseDocument(const QByteArray &data) override;

    // --- printing (DocumentPrinting.cpp)
    DocumentPrinting &printing() { return *m_printing; }
    // The platform document's own, which printing names its printouts with and tells its errors by.
    QString displayName() const override { return platform::ui::Document::displayName(); }
    void presentError(const QString &message, const QString &informative = {}) override
    {
        platform::ui::Document::presentError(message, informative);
    }

    // --- menus and their validation (DocumentMenus)
    DocumentMenus &menus() { return *m_menus; }

    // --- editing (DocumentEditing): the tree-editing commands, the one road into the tree, the date
    // entries, the look-up by name
    DocumentEditing &editing() { return *m_editing; }
    // The text view's text (only when the user changed it since it was shown) and selection into
    // the entry shown.
    void storeTextView() override;
    // The shown entry's text and selection into the text view; the text's undo starts afresh.
    void updateTextView() override;
    // The shown entry's data could not be read: the view is empty and read-only, the data kept.
    bool isShownEntryUnreadable() const { return m_shownEntryUnreadable; }
    // The shown entry's note is too large to show whole: the view shows its beginning, read-only,
    // and the note is kept as it is stored.
    bool isShownEntryPreviewed() const { return m_shownEntryPreviewed; }

    // --- find and replace (DocumentFind.cpp)
    DocumentFind &finder() { return *m_find; }
    // The plain texts of the entries that searches (the quick filter among them) read, kept until
    // the notes change; filled on worker threads once the document is open, emptied on lock.
    EntryTextCache &entryTextCache() override { return m_entryTexts; }

    // --- export and import (DocumentExportImport.cpp)
    DocumentExportImport &exportImport() { return *m_exportImport; }

    // --- the core (QuillMarigoldDocumentCore.cpp)
    // Creation, window and file name.
    QString windowNibName() const override;
    void windowControllerDidLoadNib() override;
    platform::ui::Window *window() const override;
    // The front document (the most recently active window's), null when none is open.
    static QuillMarigoldDocument *topmost();
    // The document's file, or a null string for a document that was never saved.
    QString documentFileName() const override;
    // The current widths of the split view's two subviews (0 for a missing one; 0, 0 without a
    // window), as the writer stores them.
    SplitWidths getSplitWidths() const;
    // Both non-zero: the subviews take the widths; otherwise nothing changes.
    void setSplitWidths(const SplitWidths &widths);
    void toggleToolbar(QObject *sender) override;

    // The window's views, null until the interface file is loaded.
    QuillMarigoldOutlineView *outlineView() const override;
    QScrollArea *scrollViewOfTextView() const;
    QuillMarigoldTextView *textView() const override;
    QSplitter *splitView() const override;
    QLabel *infoField() const;
    QToolButton *lockButton() const override;

    // Display.
    void updateSortModeDisplay() override;
    // The info line's counts are taken once per change of the tree (structureRevision), not at
    // every event that redraws the line.
    void updateInfoField() override;
    void updateInfoLineSizes() override;
    Secret::EntryCounts entryCounts() const;
    void updateSecret(Secret *secret, bool updateChildren) override;
    void initExpansions(Secret *secret) override;
    void initExpansions(Secret *secret, Secret *andSelection) override;

    // Selection.
    // The one selected secret, or null unless exactly one row is selected (none without a window).
    Secret::Ptr selectedSecret() const override;
    qint32 numberOfSelectedSecrets() const override;
    std::vector<Secret::Ptr> selectedSecrets() const override;
    // The selected secrets in row order, each by itself.
    std::shared_ptr<SecretEnumerator> selectedSecretEnumerator() const;
    // The selected secrets (with their subtrees when recursive), or, with nothing selected and
    // allIfNoneSelected, the whole tree (recursive) or the root's children (not recursive).
    std::shared_ptr<SecretEnumerator>
    recursiveSelectedSecretsEnumerator(bool recursive, bool onlyVisible, bool withFolders,
                                       bool allIfNoneSelected) const override;
    void scrollToSecret(const Secret *secret) override;
    void selectSecret(const Secret *secret) override;
    void selectSecret(const Secret *secret, bool byExtendingSelection);
    void selectSecret(const Secret *secret, bool byExtendingSelection, bool andScrollingToIt);
    void expandParentsOfSecret(const Secret *secret);
    void selectSecrets(const std::vector<Secret::Ptr> &secrets) override;
    // The folder that new secrets go into: the nearest one holding every selected secret (or the
    // folder that is selected); null when nothing is selected.
    Secret::Ptr commonAncestorOfSelectedSecrets() const override;
    void endEditAndDeselect() override;

    // Change tracking.
    std::shared_ptr<ChangeStateInformation> getChangeStateInformation() const override;
    void resetChangeStateInformation(const std::shared_ptr<ChangeStateInformation> &snapshot) override;
    void endEdit() override;
    void updateChangeCount(platform::ui::ChangeKind kind) override;
    void setMetaInformationChanged(bool changed) override;
    bool hasMetaInformationChanged() const override { return m_metaInformationChanged; }

    // Window delegate and focus chain.
    void windowDidMove();
    void windowDidResize();
    void splitViewDidResizeSubviews();
    void tabInTextViewPressed();
    void tabInOutlineViewPressed();

    // Geometry in the file header's coordinates: origin at the bottom left of the primary
    // screen, y growing upwards; Qt's origin is the top left, y growing downwards.
    static QRectF frameToHeader(const QRect &frame, const QRect &primaryScreen);
    static QRect frameFromHeader(const QRectF &docFrame, const QRect &primaryScreen);
    // The frame moved (and, when larger, shrunk) so that it lies on the available area.
    static QRect constrainFrameToScreen(const QRect &frame, const QRect &available);
    // The live window's frame in the header's coordinates, for the writer; zeros without a window.
    QRectF windowFrameInHeaderCoordinates() const;

    // --- the outline's data source and drag and drop (OutlineDataSource)
    OutlineDataSource &outlineSource() { return *m_outlineSource; }
    // The secret whose text the text view shows; null when none.
    const Secret::Ptr &lastSelectedSecret() const override { return m_lastSelectedSecret; }

    // Hooks of the other groups that the core calls.
    void prefsChanged(const platform::ui::Notification &notification);
    void updateAction(const platform::ui::Notification &notification);

    // --- auto-save and auto-lock (DocumentLock)
    DocumentLock &lockController() { return *m_lock; }
    // Saves first when the auto-save conditions hold, then the platform's close check.
    void canCloseDocument(Completion shouldClose) override;

    // --- toolbar (DocumentToolbar)
    DocumentToolbar &toolbarController() { return *m_toolbarController; }

    // --- quick filter (DocumentQuickFilter.cpp)
    DocumentQuickFilter &quickFilter() { return *m_quickFilter; }
    // The quick filter's views and its clearing, as the toolbar asks for them.
    QWidget *searchItemView() const override;
    QLineEdit *searchField() const override;
    void clearSearchString(QObject *sender) override;
    // --- open and save roads (DocumentOpenSave)
    DocumentOpenSave &openSave() { return *m_openSave; }
    // The platform's file roads, which go the open and save roads.
    bool readFromFile(const QString &path, const QString &type, QString *errorText) override
    {
        return m_openSave->readFromFile(path, type, errorText);
    }
    bool readFromData(const QByteArray &data, const QString &type) override
    {
        return m_openSave->readFromData(data, type);
    }
    std::optional<QByteArray> dataOfType(const QString &type) override
    {
        return m_openSave->dataOfType(type);
    }
    std::optional<SaveJob> saveJobOfType(const QString &type) override
    {
        return m_openSave->saveJobOfType(type);
    }
    platform::files::SaveOptions fileAttributesToWrite(const QString &path, const QString &type,
                                                       platform::ui::SaveOperation op) override
    {
        return m_openSave->fileAttributesToWrite(path, type, op);
    }
    bool keepBackupFile() const override { return m_openSave->keepBackupFile(); }
    void saveToFile(const QString &path, const QString &type, platform::ui::SaveOperation op,
                    Completion completion = {}) override
    {
        m_openSave->saveToFile(path, type, op, std::move(completion));
    }
    void showWindows() override { m_openSave->showWindows(); }
    void revertDocumentToSaved() override { m_openSave->revertDocumentToSaved(); }
    void revertToFileOnDisk() override { m_openSave->revertToFileOnDisk(); }
    bool canSaveSilently() const override { return m_openSave->canSaveSilently(); }

  Q_SIGNALS:
    void lockedChanged(bool locked);

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    // A window of the caller's own instead of the interface file's, for a document that the
    // caller drives without one.
    void attachWindow(platform::ui::Window *window);

  private:
    // The text view's two ways of showing a note that is not all there to edit.
    void showEntryUnreadable();
    void showNotePreview(qsizetype richTextSize);
    // Printing, as the toolbar's and the menus' Hosts ask for it, and the outline's drop of files.
    bool canPrint() const override { return m_printing->canPrint(); }
    void printDocument(QObject *sender) override { m_printing->printDocument(sender); }
    void runPageLayout(QObject *sender) override { m_printing->runPageLayout(sender); }
    Secret::Ptr importFromFilenameEnumerator(const QStringList &items, const Secret::Ptr &intoParent,
                                             const QString &withBasePath) override
    {
        return m_exportImport->importFromFilenameEnumerator(items, intoParent, withBasePath);
    }

    // Find and replace, as the find panel's buttons and the menus ask for them.
    void findAction(QObject *sender) override { m_find->findAction(sender); }
    void findNextAction(QObject *sender) override { m_find->findNextAction(sender); }
    void findPreviousAction(QObject *sender) override { m_find->findPreviousAction(sender); }
    void findSelectionAction(QObject *sender) override { m_find->findSelectionAction(sender); }
    void jumpToSelectionAction(QObject *sender) override { m_find->jumpToSelectionAction(sender); }
    void replaceAction(QObject *sender) override { m_find->replaceAction(sender); }
    void replaceAllAction(QObject *sender) override { m_find->replaceAllAction(sender); }
    // Export and import, the quick filter and the toolbar's choosers, as the menus and the quick
    // filter ask for them.
    void export_(QObject *sender) override { m_exportImport->export_(sender); }
    void import(QObject *sender) override { m_exportImport->import(sender); }
    void importTextFile(QObject *sender) override { m_exportImport->importTextFile(sender); }
    bool canJumpToSearchField() const override { return m_quickFilter->canJumpToSearchField(); }
    void jumpToSearchFieldAction(QObject *sender) override { m_quickFilter->jumpToSearchFieldAction(sender); }
    bool showsSearchItem() const override { return m_toolbarController->showsSearchItem(); }
    void orderFrontFontPanel(QObject *sender) override { m_toolbarController->orderFrontFontPanel(sender); }
    void orderFrontColorPanel(QObject *sender) override { m_toolbarController->orderFrontColorPanel(sender); }

    QToolBar *toolbar() const override;
    void applyHeaderGeometry();
    // The stored frame as the window is placed: at least the window's least size with its
    // decoration, on the screen it is mostly on.
    QRect placedFrame(QRect frame, const QSize &decoration) const;
    // The lock display and the lock command, as the toolbar's Host asks for them.
    void updateLock() override { m_lock->updateLock(); }
    void setLockedIconState(bool locked) override { m_lock->setLockedIconState(locked); }
    void lockDocument(QObject *sender) override { m_lock->lockDocument(sender); }
    // The toolbar's lock item and the outline's selection, as the lock's and the open and save
    // roads' Hosts ask for them.
    bool hasLockItem() const override { return m_toolbarController->lockItem() != nullptr; }
    void setLockItemDisplay(const QString &imageName, const QString &labelKey) override
    {
        m_toolbarController->setLockItemDisplay(imageName, labelKey);
    }
    void outlineViewSelectionDidChange() override { m_outlineSource->outlineViewSelectionDidChange(); }
    // The open and save roads' state, as the lock's and the toolbar's Hosts ask for it.
    bool isReadWithRightPassword() const override { return m_openSave->isReadWithRightPassword(); }
    PasswordPanel *passwordPanel() const override { return m_openSave->passwordPanel(); }
    void showPasswordPanelAndShakeWindow(bool shake,
                                         std::function<void(int returnCode)> resultHandler) override
    {
        m_openSave->showPasswordPanelAndShakeWindow(shake, std::move(resultHandler));
    }
    void changePassword(QObject *sender) override { m_openSave->changePassword(sender); }
    // The platform document's own roads, which the open and save roads wrap.
    bool originalReadFromFile(const QString &path, const QString &type) override;
    void originalSaveToFile(const QString &path, const QString &type, platform::ui::SaveOperation op,
                            Completion completion) override;
    platform::files::SaveOptions originalFileAttributesToWrite(const QString &path, const QString &type,
                                                               platform::ui::SaveOperation op) override;
    void originalShowWindows() override;
    void originalRevertDocumentToSaved() override;
    void originalRevertToFileOnDisk() override;

    // Editing (DocumentEditing): the commands the toolbar, the menus and the outline's drops reach.
    void newEntry(QObject *sender) override { m_editing->newEntry(sender); }
    void newFolder(QObject *sender) override { m_editing->newFolder(sender); }
    void duplicate(QObject *sender) override { m_editing->duplicate(sender); }
    void delete_(QObject *sender) override { m_editing->delete_(sender); }
    void undo(QObject *sender) override { m_editing->undo(sender); }
    void redo(QObject *sender) override { m_editing->redo(sender); }
    bool textUndoApplies() const override { return m_editing->textUndoApplies(); }
    void pasteCurrentDate(QObject *sender) override { m_editing->pasteCurrentDate(sender); }
    void pasteCurrentTime(QObject *sender) override { m_editing->pasteCurrentTime(sender); }
    void pasteCurrentDateAndTime(QObject *sender) override { m_editing->pasteCurrentDateAndTime(sender); }
    bool insertEntry(const Secret::Ptr &entry, const Secret::Ptr &asChildOf, bool editMode,
                     qint32 withNumber) override
    {
        return m_editing->insertEntry(entry, asChildOf, editMode, withNumber);
    }
    bool validateUnlockedWithoutSheet() const override;
    bool hasAttachedSheet() const override;
    bool textViewHasFocus() const override;
    void textViewFollowsLock(bool locked);
    // The outline's data source moves the shown entry with the selection.
    void setLastSelectedSecret(const Secret::Ptr &secret) override { m_lastSelectedSecret = secret; }

    // Views, from the interface file (the window is a QuillMarigoldWindow).
    QPointer<platform::ui::Window> m_theWindow;
    QPointer<QuillMarigoldOutlineView> m_outlineView;
    QPointer<QScrollArea> m_scrollViewOfTextView;
    QPointer<QuillMarigoldTextView> m_textView;
    QPointer<QSplitter> m_splitView;
    QPointer<QLabel> m_infoField;
    // Toolbar.
    std::unique_ptr<DocumentToolbar> m_toolbarController;
    std::unique_ptr<DocumentMenus> m_menus;
    // The texts that the quick filter, Find and Replace All read (before the features that hold it).
    EntryTextCache m_entryTexts;
    std::unique_ptr<DocumentFind> m_find;
    std::unique_ptr<DocumentQuickFilter> m_quickFilter;
    // Lock display.
    QPointer<QToolButton> m_lockButton;
    // Model and lock.
    RootSecret::Ptr m_rootSecret;
    std::optional<QString> m_password;
    bool m_locked = false;
    qint32 m_lockSeconds = 0;
    // Header fields, as the last read stored them.
    QRectF m_docFrame;
    bool m_docFrameValid = false;
    SplitWidths m_splitWidths{0, 0};
    quint16 m_docVersion = 0;
    // The entry counts of the info line and the tree state they were taken of.
    mutable std::optional<Secret::EntryCounts> m_entryCounts;
    mutable const Secret *m_entryCountsRoot = nullptr;
    mutable quint64 m_entryCountsRevision = 0;
    // Change tracking, icons, printing.
    bool m_metaInformationChanged = false;
    QIcon m_folderImage;
    QIcon m_entryImage;
    std::optional<platform::print::PrintInfo> m_printInfo;
    std::unique_ptr<DocumentPrinting> m_printing;
    // Auto-save and auto-lock.
    std::unique_ptr<DocumentLock> m_lock;
    // Editing.
    Secret::Ptr m_lastSelectedSecret;
    bool m_shownEntryUnreadable = false;
    // A note too large to show whole is shown as a preview of its beginning, until the user asks
    // for the whole of that entry.
    bool m_shownEntryPreviewed = false;
    std::weak_ptr<Secret> m_wholeNoteAskedFor;
    std::unique_ptr<DocumentEditing> m_editing;
    // Export and import.
    std::unique_ptr<DocumentExportImport> m_exportImport;
    // The outline's data source.
    std::unique_ptr<OutlineDataSource> m_outlineSource;
    // Open and save roads.
    std::unique_ptr<DocumentOpenSave> m_openSave;
};
