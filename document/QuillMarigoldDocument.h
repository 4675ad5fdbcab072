// The per-document controller: one object per open file or new document. It owns the tree of
// secrets, the password held in memory (never written into the file), the page setup, the header
// fields that the file reader restores, and the window's views (from the interface file
// "QuillMarigoldDocument"). Its operations come in groups, each in a file of its own, as the
// sections below show.
#pragma once

#include "document/ChangeStateInformation.h"
#include "document/DocumentFind.h"
#include "document/DocumentQuickFilter.h"
#include "document/EntryTextCache.h"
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
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

class PasswordPanel;
class QAction;
class QComboBox;
class QFileDialog;
class QKeySequence;
class QMenu;
class QMimeData;
class QPageLayout;
class QPagedPaintDevice;
class QTextDocument;
class QLabel;
class QPropertyAnimation;
class QScrollArea;
class QSplitter;
class QToolBar;
class QToolButton;
class QuillMarigoldOutlineView;
class QuillMarigoldTextView;
namespace platform::ui
{
class ValidatedAction;
}

class QuillMarigoldDocument : public platform::ui::Document,
                              public platform::ui::ToolbarDelegate,
                              public DocumentFind::Host,
                              public DocumentQuickFilter::Host
{
    Q_OBJECT
  public:
    using SplitWidths = DocumentFile::SplitWidths;

    // --- creation, state and page setup (QuillMarigoldDocument.cpp)
    explicit QuillMarigoldDocument(QObject *parent = nullptr);
    ~QuillMarigoldDocument() override;

    // Nothing until the user or the keychain gives one.
    const std::optional<QString> &password() const { return m_password; }
    void setPassword(const std::optional<QString> &password) { m_password = password; }

    const RootSecret::Ptr &rootSecret() const override { return m_rootSecret; }
    // A new tree (the reader's, once it decoded); the outline shows it on the next updateSecret.
    void setRootSecret(RootSecret::Ptr root);

    // The document's page setup; on first use the platform's default with the document's margins,
    // stored as a change of the document that starts no timer.
    const platform::print::PrintInfo &printInfo();
    // Stores a copy and counts a change of the document.
    void setPrintInfo(const platform::print::PrintInfo &info);

    bool isLocked() const override { return m_locked; }
    // Locks or unlocks; lockedChanged tells whoever waits for the document to open fully.
    void setLocked(bool isLocked);

    // Header fields, as the last read of a file stored them.
    quint16 getDocVersion() const { return m_docVersion; }
    // In the header's coordinates (origin bottom left of the main screen, y up), not yet Qt's.
    QRectF getDocFrame() const { return m_docFrame; }
    bool isDocFrameValid() const { return m_docFrameValid; }
    SplitWidths getStoredSplitWidths() const { return m_splitWidths; }
    // Auto-lock delay in seconds, 0 = never.
    qint32 getLockSeconds() const { return m_lockSeconds; }
    // A new delay is stored and counts as a change of the meta information; the same one changes
    // nothing.
    void setLockSeconds(qint32 seconds);
    // Stores the fields that a read reached; the others keep their values. A window set up
    // afterwards takes the frame and the widths.
    void restoreHeader(const DocumentFile::Header &header);

    // --- file reader and writer (QuillMarigoldLoadSaveDocument.cpp)
    // The whole file, or nothing when it cannot be made (no password, a tree nested too deep to be
    // read again, no cipher, no random bytes, a payload too large for the format, a failed
    // encryption), with the reason in *whyNot; never part of one.
    std::optional<QByteArray> encodeDocument(QString *whyNot = nullptr);
    // The first step of the same, taken at once; DocumentFile::write makes the bytes from it on
    // any thread while the tree goes on changing.
    std::shared_ptr<DocumentFile::Snapshot> snapshotDocument(QString *whyNot = nullptr);
    // Reads a whole file. Without a password only the header is read. The header fields are
    // stored as they are read; the tree and the page setup are replaced only after the tree
    // decoded completely.
    ParseResult parseDocument(const QByteArray &data);

    // --- printing (QuillMarigoldPrintDocument.cpp)
    // Prints the selected secrets with their visible descendants (or, with nothing selected, the
    // whole visible tree) as one text after the print dialog on the window; nothing is shown
    // when there is nothing to print. Locked, or with a sheet attached: only a beep.
    void printDocument(QObject *sender);
    // The page-layout dialog on the window; a layout the user changed becomes the page setup.
    void runPageLayout(QObject *sender);
    // What the page-layout dialog's OK does with the chosen layout.
    void pageLayoutChosen(const QPageLayout &layout);
    // Unlocked and no sheet attached: printing and the page layout are offered.
    bool canPrint() const;
    // The printout of what printDocument prints, or null when there is nothing.
    std::unique_ptr<QTextDocument> makePrintout() const;
    // Test seam: printDocument prints onto this device instead of showing the print dialog.
    static void setPrintDeviceForTesting(std::function<QPagedPaintDevice *()> device);

    // --- editing (QuillMarigoldEditDocument.cpp)
    // Whether the menu command of the item can run now; retitles the toolbar item. Each command has
    // its own validation; commands the document does not know answer true.
    bool validateMenuItem(platform::ui::ValidatedAction *item);
    // Adds the document's commands to its window's File, Edit and View menus (made when missing),
    // once; the application's own items keep their places around them.
    void installMenuItems();
    // A menu command of this document: validated by validateMenuItem, run by handler.
    platform::ui::ValidatedAction *addMenuItem(QMenu *menu, QAction *before, const QString &title,
                                               const QString &command, const QKeySequence &shortcut,
                                               std::function<void(QObject *sender)> handler);

    void newEntry(QObject *sender);
    void newFolder(QObject *sender);
    void duplicate(QObject *sender);
    // The menu's Delete: the selected secrets, after asking under "AskBeforeDeleting".
    virtual void delete_(QObject *sender);
    // Removes the secrets and registers the undo that puts them back.
    void doDelete(const std::vector<Secret::Ptr> &secrets);
    // Puts deleted secrets back at the end of their former folders and selects them.
    void undoDelete(const std::vector<Secret::Ptr> &secrets);
    // The menu's Undo and Redo: the text's own while the text view has the focus, else the tree's.
    void undo(QObject *sender);
    void redo(QObject *sender);
    // Adds entry (which lies in no tree) to the folder (null: the root) at ordinal withNumber (-1
    // appends), reloads, selects it and counts a change; with editMode its name opens for editing.
    virtual bool insertEntry(const Secret::Ptr &entry, const Secret::Ptr &asChildOf, bool editMode,
                             qint32 withNumber);
    // A new entry named after the current date, time, or both; while the text view has the focus,
    // the date or time goes into the text instead.
    void pasteCurrentDate(QObject *sender);
    void pasteCurrentTime(QObject *sender);
    void pasteCurrentDateAndTime(QObject *sender);
    // The text view's text (only when the user changed it since it was shown) and selection into
    // the entry shown. (Virtual, as insertEntry and delete_, so that the outline's tests can stand
    // in for them.)
    void storeTextView() override;
    // The shown entry's text and selection into the text view; the text's undo starts afresh.
    void updateTextView() override;
    // The first secret in tree order (entries only, unless folder) whose name holds name, ignoring case.
    Secret::Ptr findSecretByName(const QString &name, bool folder);
    // The shown entry's data could not be read: the view is empty and read-only, the data kept.
    bool isShownEntryUnreadable() const { return m_shownEntryUnreadable; }
    // The clock of the date and time entries (the system's by default).
    void setClock(std::function<QDateTime()> clock);

    // --- find and replace (DocumentFind.cpp)
    DocumentFind &finder() { return *m_find; }
    // The plain texts of the entries that searches (the quick filter among them) read, kept until
    // the notes change; filled on worker threads once the document is open, emptied on lock.
    EntryTextCache &entryTextCache() override { return m_entryTexts; }

    // --- export and import (QuillMarigoldExportImportDocument.cpp)
    // The commands "export:" (export_, as export is a word of C++), "import:" and "importTextFile:":
    // each stores the entry being edited, then asks for files in a panel attached to the window.
    void export_(QObject *sender);
    void import(QObject *sender);
    void importTextFile(QObject *sender);
    // Unlocked and no sheet attached: the three commands are offered.
    bool canExportOrImport() const;
    // The three commands in the window's File menu, before the given item, validated by
    // canExportOrImport.
    void addExportImportMenuItems(QMenu *fileMenu, QAction *before);

    // The export formats, by the index of the panel's popup.
    enum ExportFormat { ExportRTFD = 0, ExportRTF = 1, ExportPlainText = 2, ExportPropertyList = 3 };
    static QString extensionOfExportFormat(int format);
    // The extension the export panel requires for the format, or empty when the chosen name
    // becomes a folder (several secrets in a folder tree).
    QString requiredExportExtension(int format) const;
    // What the export panel's end does: with code 1 the secrets held since the export command are
    // written to path in the format; every outcome drops them.
    void exportPanelDidEnd(int returnCode, const QString &path, int popupIndex, const QString &directory);
    // What the import panel's end does with the chosen paths.
    void importPanelDidEnd(int returnCode, const QStringList &paths, const QString &directory);
    // What the text-import open panel's end does: the sheet of the delimited-text import follows once
    // the open panel is gone.
    void importTextPanelDidEnd(int returnCode, const QString &path, const QString &directory);
    void importTextPanelClosed(const QString &path);
    void textImportFinished(QObject *sender, const Secret::Ptr &result);

    // Imports items (full paths, or names inside withBasePath, hidden names then skipped) into
    // intoParent; answers intoParent when there is one, else the first item's new secret (or null).
    virtual Secret::Ptr importFromFilenameEnumerator(const QStringList &items, const Secret::Ptr &intoParent,
                                                     const QString &withBasePath);
    // A folder with its listing, or an .rtfd package as one entry.
    Secret::Ptr importDirectory(const QString &path, const Secret::Ptr &intoParent);
    // One file: an exchange property list, an image, or a text in one of the formats that are read.
    Secret::Ptr importRegularFile(const QString &path, const Secret::Ptr &intoParent);
    // The names of the files the last import road had to skip, as the user is told them.
    const QStringList &skippedImportFiles() const { return m_skippedImportFiles; }

    // Limits of one import road: folders nested deeper, items beyond the count and bytes beyond the
    // total are skipped (and named).
    static constexpr int kMaxImportDepth = 64;
    static constexpr qint64 kMaxImportItems = 100000;
    static constexpr qint64 kMaxImportFileBytes = 256LL * 1024 * 1024;
    static constexpr qint64 kMaxImportTotalBytes = 1024LL * 1024 * 1024;

    // The export state between the command and its panel's end.
    const std::shared_ptr<SecretEnumerator> &actualSelectedEnumerator() const
    {
        return m_actualSelectedEnumerator;
    }
    QFileDialog *actualSavePanel() const;
    QString lastExportDirectory() const { return m_lastExportDirectory; }
    qint32 lastExportPopupIndex() const { return m_lastExportPopupIndex; }
    QString lastImportDirectory() const { return m_lastImportDirectory; }

    // --- the core (QuillMarigoldDocumentCore.cpp)
    // Creation, window and file name.
    QString windowNibName() const override;
    void windowControllerDidLoadNib() override;
    platform::ui::Window *window() const override;
    // The front document (the most recently active window's), null when none is open.
    static QuillMarigoldDocument *topmost();
    // The document's file, or a null string for a document that was never saved.
    QString documentFileName() const;
    // The current widths of the split view's two subviews (0 for a missing one; 0, 0 without a
    // window), as the writer stores them.
    SplitWidths getSplitWidths() const;
    // Both non-zero: the subviews take the widths; otherwise nothing changes.
    void setSplitWidths(const SplitWidths &widths);
    void toggleToolbar(QObject *sender);

    // The window's views, null until the interface file is loaded.
    QuillMarigoldOutlineView *outlineView() const override;
    QScrollArea *scrollViewOfTextView() const;
    QuillMarigoldTextView *textView() const override;
    QSplitter *splitView() const;
    QLabel *infoField() const;
    QToolButton *lockButton() const;

    // Display.
    void updateSortModeDisplay();
    // The info line's counts are taken once per change of the tree (structureRevision), not at
    // every event that redraws the line.
    void updateInfoField();
    void updateInfoLineSizes();
    Secret::EntryCounts entryCounts() const;
    void updateSecret(Secret *secret, bool updateChildren) override;
    void initExpansions(Secret *secret) override;
    void initExpansions(Secret *secret, Secret *andSelection);

    // Selection.
    // The one selected secret, or null unless exactly one row is selected (none without a window).
    Secret::Ptr selectedSecret() const override;
    qint32 numberOfSelectedSecrets() const;
    std::vector<Secret::Ptr> selectedSecrets() const override;
    // The selected secrets in row order, each by itself.
    std::shared_ptr<SecretEnumerator> selectedSecretEnumerator() const;
    // The selected secrets (with their subtrees when recursive), or, with nothing selected and
    // allIfNoneSelected, the whole tree (recursive) or the root's children (not recursive).
    std::shared_ptr<SecretEnumerator> recursiveSelectedSecretsEnumerator(bool recursive, bool onlyVisible,
                                                                         bool withFolders,
                                                                         bool allIfNoneSelected) const;
    void scrollToSecret(const Secret *secret) override;
    void selectSecret(const Secret *secret) override;
    void selectSecret(const Secret *secret, bool byExtendingSelection);
    void selectSecret(const Secret *secret, bool byExtendingSelection, bool andScrollingToIt);
    void expandParentsOfSecret(const Secret *secret);
    void selectSecrets(const std::vector<Secret::Ptr> &secrets) override;
    // The folder that new secrets go into: the nearest one holding every selected secret (or the
    // folder that is selected); null when nothing is selected.
    Secret::Ptr commonAncestorOfSelectedSecrets() const;
    void endEditAndDeselect();

    // Change tracking.
    std::shared_ptr<ChangeStateInformation> getChangeStateInformation() const;
    void resetChangeStateInformation(const std::shared_ptr<ChangeStateInformation> &snapshot);
    void endEdit();
    void updateChangeCount(platform::ui::ChangeKind kind) override;
    void setMetaInformationChanged(bool changed);
    bool hasMetaInformationChanged() const { return m_metaInformationChanged; }

    // Window delegate and focus chain.
    void windowDidMove();
    void windowDidResize();
    void splitViewDidResizeSubviews();
    void TabInTextViewPressed();
    void TabInOutlineViewPressed();

    // Geometry in the file header's coordinates: origin at the bottom left of the primary
    // screen, y growing upwards; Qt's origin is the top left, y growing downwards.
    static QRectF frameToHeader(const QRect &frame, const QRect &primaryScreen);
    static QRect frameFromHeader(const QRectF &docFrame, const QRect &primaryScreen);
    // The frame moved (and, when larger, shrunk) so that it lies on the available area.
    static QRect constrainFrameToScreen(const QRect &frame, const QRect &available);
    // The live window's frame in the header's coordinates, for the writer; zeros without a window.
    QRectF windowFrameInHeaderCoordinates() const;

    // --- the outline's data source and drag and drop (QuillMarigoldOutlineDataSource.cpp)
    // The secret whose text the text view shows; null when none.
    const Secret::Ptr &lastSelectedSecret() const override { return m_lastSelectedSecret; }
    // The rows: none while locked, else the item's visible children (null item: the root).
    qint32 outlineViewNumberOfChildrenOfItem(const Secret *item) const;
    Secret::Ptr outlineViewChildOfItem(qint32 index, const Secret *item) const;
    // A new name typed into the outline: renamed and re-sorted, counted as a change unless it is
    // the name the secret had; the focus goes to the text of an entry named right after creation.
    void outlineViewSetObjectValueForTableColumnByItem(const QString &value, Secret *item);
    // A drag of the items starts: the private marker and the names as plain text; the items are
    // remembered until the drag ends.
    bool outlineViewWriteItemsToPasteboard(const std::vector<Secret::Ptr> &items, QMimeData *pasteboard);
    // The operation a drop would get (none to refuse); the target may change (a sorted folder
    // takes drops onto itself, child index -1). The modifiers are the drop's: Ctrl held copies.
    Qt::DropAction outlineViewValidateDrop(const QMimeData *info, Secret::Ptr &item, qint32 &childIndex,
                                           Qt::KeyboardModifiers modifiers);
    // Performs a drop that validation let through; false when nothing was inserted (no change).
    bool outlineViewAcceptDrop(const QMimeData *info, const Secret::Ptr &item, qint32 childIndex,
                               Qt::KeyboardModifiers modifiers);
    void outlineViewDraggingSessionEnded();
    // The secrets of the drag under way in this program, from the document where it started;
    // empty when the data carries no private marker or no outline of ours started a drag.
    static std::vector<Secret::Ptr> draggedSecrets(const QMimeData *info);
    // The outline's selection changed: the entry text follows it, the meta information changed.
    void outlineViewSelectionDidChange();
    // A folder was expanded or is collapsing in the outline: its stored flag follows (a collapse
    // inside a folder stored collapsed keeps the flag).
    void outlineViewItemDidExpand(Secret *secret);
    void outlineViewItemWillCollapse(Secret *secret);
    // A click on the name column's header: the next sort mode, the selection kept. Never selects.
    bool outlineViewShouldSelectTableColumn(int column);
    // The type-ahead's letters: selects the first visible secret whose name begins with them (any
    // case, depth first, collapsed folders too), or beeps.
    void autoLocator(const QString &typed);
    static Secret::Ptr findSecretWithPrefix(const Secret *folder, const QString &text);

    // Hooks of the other groups that the core calls.
    void setupToolbar();
    void prefsChanged(const platform::ui::Notification &notification);
    void updateAction(const platform::ui::Notification &notification);

    // --- auto-save and auto-lock (QuillMarigoldAutoLockDocument.cpp)
    // Restarts both timers: the auto-save 30 s from now when its conditions hold, and the lock
    // countdown from the full delay.
    void resetAutoSaveAndLockTimer();
    // A password, unlocked, read with its right password, edited or with changed meta
    // information, a file, no sheet and "SaveAutomatically" on.
    bool autoSaveConditionsHold() const;
    void autoSave();
    void askAboutChangedFileIfDue();
    // The countdown's tick, at each whole second of the time left on the wall clock.
    void lockTimer();
    // The lock display: the lock toolbar item (when the toolbar holds one) and the lock button.
    void updateLock();
    // "AutoLock" with the minutes and seconds left, rounded up and shown at most as 60:00.
    static QString countdownText(double secondsLeft);
    // Locks on request: saves what it can first and asks when changes remain.
    void lockDocument(QObject *sender);
    // The lock; the unlock sheet shows at once when the user asked for it or the window is key,
    // else once the window becomes key.
    void doLockDocument(bool askedByUser = false);
    void showLockSheet();
    void passwordEnteredForLock(PasswordPanel *panel, int returnCode,
                                const std::shared_ptr<ChangeStateInformation> &snapshot);
    // Once, when the next sheet of the window ends: selector(contextInfo), unless the delegate
    // given has gone by then. A new registration replaces a pending one.
    void registerDidEndSheetSelector(std::function<void(const QVariant &)> selector, QObject *delegate,
                                     const QVariant &contextInfo);
    // Saves first when the auto-save conditions hold, then the platform's close check.
    void canCloseDocument(Completion shouldClose) override;
    bool isContentHiddenForLock() const { return m_contentHiddenForLock; }

    // --- toolbar (QuillMarigoldToolbar.cpp)
    static inline const QString toolbarIdentifier = QStringLiteral("QuillMarigold Toolbar Identifier");
    platform::ui::Toolbar *documentToolbar() const override { return m_toolbar; }
    platform::ui::ToolbarItem *searchItem() const override { return m_searchItem; }
    platform::ui::ToolbarItem *lockItem() const { return m_lockItem; }
    platform::ui::ToolbarItem *toolbarItemForItemIdentifier(platform::ui::Toolbar *toolbar,
                                                            const QString &itemIdentifier,
                                                            bool willBeInserted) override;
    QStringList toolbarDefaultItemIdentifiers(platform::ui::Toolbar *toolbar) override;
    QStringList toolbarAllowedItemIdentifiers(platform::ui::Toolbar *toolbar) override;
    // Answers only; what the answer depends on is brought up to date where it changes.
    bool validateToolbarItem(platform::ui::ToolbarItem *item) override;
    void toolbarWillAddItem(platform::ui::ToolbarItem *item) override;
    void toolbarDidRemoveItem(platform::ui::ToolbarItem *item) override;
    void toolbarStandardItemChosen(platform::ui::ToolbarItem *item) override;
    // The lock item (while the toolbar has it) shows this image and label.
    void setLockItemDisplay(const QString &imageName, const QString &labelKey);
    // The font and colour choosers of the text view, one of each per document.
    void orderFrontFontPanel(QObject *sender);
    void orderFrontColorPanel(QObject *sender);
    QWidget *fontPanel() const { return m_fontPanel; }
    QWidget *colorPanel() const { return m_colorPanel; }

    // --- quick filter (DocumentQuickFilter.cpp)
    DocumentQuickFilter &quickFilter() { return *m_quickFilter; }
    // --- open and save roads (QuillMarigoldOpenSaveDocument.cpp)
    // Open and revert: locks, remembers the file, reads it (only its header while there is no
    // password); always true, so that a damaged file still opens as a locked window whose password
    // sheet leads to the error.
    bool readFromFile(const QString &path, const QString &type, QString *errorText) override;
    // Runs the reader; false for empty data or any result but a complete read.
    bool readFromData(const QByteArray &data, const QString &type) override;
    // Nothing (the save fails) for a document whose file was not read with its right password.
    std::optional<QByteArray> dataOfType(const QString &type) override;
    // The save off the main thread: the tree's archive taken here, compressed, encrypted and
    // written on the save's worker.
    std::optional<SaveJob> saveJobOfType(const QString &type) override;
    platform::files::SaveOptions fileAttributesToWrite(const QString &path, const QString &type,
                                                       platform::ui::SaveOperation op) override;
    bool keepBackupFile() const override;
    // Every save: a document without a password asks for one first.
    void saveToFile(const QString &path, const QString &type, platform::ui::SaveOperation op,
                    Completion completion = {}) override;
    void showWindows() override;
    void revertDocumentToSaved() override;
    void revertToFileOnDisk() override;
    bool canSaveSilently() const override;

    // True for a document made here and for one whose file was read with the password it holds;
    // false while the open road (or a revert) has not read the file: nothing may be saved then.
    bool isReadWithRightPassword() const { return m_readWithRightPassword; }
    PasswordPanel *passwordPanel() const;
    void delayedReadFromFile();
    bool findPasswordAndReadFile();
    // Begins the password sheet on a later pass of the main loop, after a shake when asked; the
    // handler gets the sheet's return code (0 also when no sheet can be shown).
    void showPasswordPanelAndShakeWindow(bool shake, std::function<void(int returnCode)> resultHandler);
    void passwordEnteredForRead(PasswordPanel *panel, int returnCode);
    void passwordEnteredForWrite(PasswordPanel *panel, int returnCode);
    void passwordChanged(PasswordPanel *panel, int returnCode);
    void changePassword(QObject *sender);
    void waitForRevertSheet();
    static void setLastUsedDocument(const QString &path);
    void shakeWindow();
    // Origins (x + d, y) for d = 0, -16, +16, -12, +12, -10, +10, 0 over 0.8 s.
    QPropertyAnimation *shakeAnimation(const QRect &frame);
    // The document's commands of the File menu (save, save as, revert, change of password).
    void installDocumentMenuItems(QMenu *fileMenu, QAction *before);
    // validateMenuItem for a command by its name.
    bool validateDocumentMenuItem(const QString &command);

  Q_SIGNALS:
    void lockedChanged(bool locked);

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    // A window of the caller's own instead of the interface file's, for a document that the
    // caller drives without one.
    void attachWindow(platform::ui::Window *window);

  private:
    // The bounds and findings of one import road, from its first item to its last.
    struct ImportRun {
        int depth = 0;
        qint64 items = 0;
        qint64 bytes = 0;
        std::set<std::pair<quint64, quint64>> folders; // device and inode of every folder entered
        QStringList skipped;
    };
    // The export and import group's own steps.
    void exportPanelPopupChanged();
    bool exportEntry(const Secret &entry, const QString &path, int format, bool pathIsReserved);
    // Runs one step of an import road inside the road's run, opening (and, at its end, closing) the
    // run when no road is under way; the files it skipped are then told to the user.
    Secret::Ptr withImportRun(const std::function<Secret::Ptr(ImportRun &run)> &step);
    Secret::Ptr importAttach(const Secret::Ptr &secret, const Secret::Ptr &intoParent);
    // A command may run now (else only a beep): the shown entry's text is stored first.
    bool startCommand();

    QToolBar *toolbar() const;
    void applyHeaderGeometry();
    // Auto-save and auto-lock.
    void connectAutoLock();
    void lockDocumentBecauseIdle();
    void lockDocumentAsked(bool becauseIdle);
    void askBeforeLocking(bool becauseIdle);
    void askBeforeLockingAfterSheet(bool becauseIdle);
    void askedForLock(int returnCode, bool becauseIdle);
    void saveAndLockDocument(bool becauseIdle);
    enum class SavedOutcome { Locked, StillEdited, Gone };
    // Waits for the running save; a document then clean is locked.
    SavedOutcome lockOnceSaved(bool becauseIdle);
    void setContentHiddenForLock(bool hidden);
    void setLockDisplay(bool withItem, const QString &image, const QString &labelKey,
                        const QString &buttonTitle, bool buttonShown);
    void windowDidBecomeKey();
    void windowDidEndSheet();
    void windowWillClose();
    void stopAutoSaveAndLockTimers();
    // Open and save roads.
    void setupPasswordPanel();
    // A password sheet is up, or about to begin.
    bool hasPasswordSheet() const;
    bool originalReadFromFile(const QString &path, const QString &type);
    // The folders' stored expansion and, with "SelectLastUsedEntry", the stored selection.
    void showOpenedTree();
    void storePendingKeychainItem(const QString &path);

    // Editing (QuillMarigoldEditDocument.cpp).
    friend class DeleteSecretsCommand;
    bool validateSaveDocument() const;
    bool validateUnlockedWithoutSheet() const;
    bool validateSelectionCommand() const;
    bool validateRevertDocumentToSaved() const;
    bool validateToggleToolbar(platform::ui::ValidatedAction *item) const;
    bool validateLockDocument() const;
    bool validateJumpToSearchField() const;
    // Bold, Italic, Underline (checked as the text is) and Paste as Plain Text.
    bool validateFormatCommand(platform::ui::ValidatedAction *item) const;
    bool validateUndoOrRedo(platform::ui::ValidatedAction *item, bool redo);
    bool validateTextCommand(const QString &command) const;
    bool hasAttachedSheet() const;
    bool textViewHasFocus() const;
    bool textUndoApplies() const;
    void textViewFollowsLock(bool locked);
    void removeSecrets(const std::vector<Secret::Ptr> &secrets);
    // insertEntry without the reload and selection, for callers that insert many secrets at once.
    bool addSecret(const Secret::Ptr &entry, const Secret::Ptr &asChildOf, qint32 withNumber);
    void newSecret(bool isFolder);
    void pasteCurrent(int kind);

    // Views, from the interface file (the window is a QuillMarigoldWindow).
    QPointer<platform::ui::Window> m_theWindow;
    QPointer<QuillMarigoldOutlineView> m_outlineView;
    QPointer<QScrollArea> m_scrollViewOfTextView;
    QPointer<QuillMarigoldTextView> m_textView;
    QPointer<QSplitter> m_splitView;
    QPointer<QLabel> m_infoField;
    // Toolbar and quick filter; the items are set only while the toolbar holds them.
    QPointer<platform::ui::Toolbar> m_toolbar;
    QPointer<platform::ui::ToolbarItem> m_searchItem;
    QPointer<platform::ui::ToolbarItem> m_lockItem;
    // The texts that the quick filter, Find and Replace All read (before the features that hold it).
    EntryTextCache m_entryTexts;
    std::unique_ptr<DocumentFind> m_find;
    std::unique_ptr<DocumentQuickFilter> m_quickFilter;
    QPointer<QWidget> m_fontPanel;
    QPointer<QWidget> m_colorPanel;
    // Lock display.
    QPointer<QToolButton> m_lockButton;
    bool m_lockButtonRemoved = false;
    bool m_lockedIconState = false;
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
    // Auto-save and auto-lock.
    platform::ui::DelayedCallId m_autoSaveCall = 0;
    platform::ui::DelayedCallId m_lockTimerCall = 0;
    std::optional<double> m_lockTime; // on the wall clock of platform::ui::currentTime()
    std::shared_ptr<ChangeStateInformation> m_lockStateInfo;
    bool m_countLockIconState = false;
    bool m_waitingForLockSheet = false;
    bool m_contentHiddenForLock = false;
    std::function<void(const QVariant &)> m_didEndSheetSelector;
    QPointer<QObject> m_didEndSheetDelegate;
    QVariant m_didEndSheetContextInfo;
    // Editing.
    Secret::Ptr m_lastSelectedSecret;
    bool m_shownEntryUnreadable = false;
    std::function<QDateTime()> m_clock;
    // Export and import.
    QPointer<QWidget> m_exportPanelView;
    QPointer<QComboBox> m_exportPanelPopup;
    QPointer<QLabel> m_exportPanelInfoText;
    QString m_lastExportDirectory;
    qint32 m_lastExportPopupIndex = 0;
    QPointer<QFileDialog> m_actualSavePanel;
    std::shared_ptr<SecretEnumerator> m_actualSelectedEnumerator;
    QString m_lastImportDirectory;
    std::unique_ptr<ImportRun> m_importRun;
    QStringList m_skippedImportFiles;
    // The outline's data source.
    std::optional<std::vector<Secret::Ptr>> m_locallyDraggedSecrets; // a drag from this outline
    // Open and save roads.
    QPointer<PasswordPanel> m_passwordPanel;
    QString m_fileNameToAct; // the file that the open road or a first save works on
    QString m_fileTypeToAct;
    bool m_readFilePasswordWasWrong = false;
    bool m_readWithRightPassword = true;
    // The save request held while the first-save sheet is up.
    bool m_saveRequestHeld = false;
    platform::ui::SaveOperation m_saveToFileOperation = platform::ui::SaveOperation::Save;
    Completion m_saveToFileCompletion;
    // A password chosen with the keychain box on, stored once a save has made it the file's.
    bool m_keychainStorePending = false;
    platform::ui::DelayedCallId m_revertPoll = 0;
    // An auto-save found the file written elsewhere and saved nothing: the question is asked at
    // the user's next activity in the window.
    bool m_changedFileQuestionDue = false;
    // From the request of a password sheet until its handler runs: one sheet at a time.
    bool m_passwordSheetPending = false;
};
