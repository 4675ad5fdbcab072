// The per-document controller: one object per open file or new document. It owns the tree of
// secrets, the password held in memory (never written into the file), the page setup, the header
// fields that the file reader restores, and the timers; its views belong to its window (from the
// interface file "QuillMarigoldDocument") and are reached through the outlets below. Its methods
// come in groups, each in a file of its own: the core (set-up, selection, change tracking,
// display, geometry) in QuillMarigoldDocumentCore.cpp, the file reader and writer in
// QuillMarigoldLoadSaveDocument.cpp.
#pragma once

#include "document/ChangeStateInformation.h"
#include "document/DocumentFormat.h"
#include "platform/print/PrintInfo.h"
#include "platform/ui/Document.h"
#include "platform/ui/NotificationCenter.h"
#include "store/RootSecret.h"
#include "store/SecretEnumerator.h"

#include <QByteArray>
#include <QDateTime>
#include <QIcon>
#include <QList>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QVariant>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAction;
class QComboBox;
class QFileDialog;
class QLabel;
class QScrollArea;
class QSplitter;
class QTimer;
class QToolBar;
class QToolButton;
class QuillMarigoldOutlineView;
class QuillMarigoldSearchField;
class QuillMarigoldSearchText;
class QuillMarigoldTextView;
class QuillMarigoldWindow;
class PasswordPanel;
class SearchFieldView;

class QuillMarigoldDocument : public platform::ui::Document
{
    Q_OBJECT
  public:
    using SplitWidths = std::array<quint16, 2>;

    explicit QuillMarigoldDocument(QObject *parent = nullptr);
    ~QuillMarigoldDocument() override;

    // --- password: nothing until the user or the keychain gives one
    const std::optional<QString> &password() const { return m_password; }
    void setPassword(const std::optional<QString> &password) { m_password = password; }

    // --- header fields, as the last read of a file stored them
    quint16 getDocVersion() const { return docVersion; }
    // In the header's coordinates (origin bottom left of the main screen, y up), not yet Qt's.
    QRectF getDocFrame() const { return docFrame; }
    bool isDocFrameValid() const { return docFrameValid; }
    SplitWidths getStoredSplitWidths() const { return splitWidths; }
    // Auto-lock delay in seconds, 0 = never.
    qint32 getLockSeconds() const { return lockSeconds; }
    void setLockSeconds(qint32 seconds) { lockSeconds = seconds; }

    // --- page setup
    // The document's page setup; on first use the platform's default, stored through
    // setPrintInfo (so it counts as a change) and given the document's margins.
    const platform::print::PrintInfo &printInfo();
    // Stores a copy and counts a change of the document.
    void setPrintInfo(const platform::print::PrintInfo &info);

    // --- file reader and writer (QuillMarigoldLoadSaveDocument.cpp)
    // The whole file, or nothing when it cannot be made (no password, no cipher, no random bytes,
    // a payload too large for the format, a failed encryption); never part of one.
    std::optional<QByteArray> encodeDocument();
    // Reads a whole file. Without a password only the header is read. The header fields are
    // stored as they are read; the tree and the page setup are replaced only after the tree
    // decoded completely.
    ParseResult parseDocument(const QByteArray &data);

    // --- creation, window and file name
    QString windowNibName() const override;
    void windowControllerDidLoadNib() override;
    platform::ui::Window *window() const;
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

    // --- display
    void updateSortModeDisplay();
    void updateInfoField();
    void updateInfoLineSizes();
    void updateSecret(Secret *secret, bool updateChildren);
    void initExpansions(Secret *secret);
    void initExpansions(Secret *secret, Secret *andSelection);

    // --- selection
    // The one selected secret, or null unless exactly one row is selected (none without a window).
    virtual Secret::Ptr selectedSecret() const;
    qint32 numberOfSelectedSecrets() const;
    std::vector<Secret::Ptr> selectedSecrets() const;
    // The selected secrets in row order, each by itself.
    std::shared_ptr<SecretEnumerator> selectedSecretEnumerator() const;
    // The selected secrets (with their subtrees when recursive), or, with nothing selected and
    // allIfNoneSelected, the whole tree (recursive) or the root's children (not recursive).
    std::shared_ptr<SecretEnumerator> recursiveSelectedSecretsEnumerator(bool recursive, bool onlyVisible,
                                                                         bool withFolders,
                                                                         bool allIfNoneSelected) const;
    const RootSecret::Ptr &rootSecret() const { return root_secret; }
    void scrollToSecret(const Secret *secret);
    void selectSecret(const Secret *secret);
    void selectSecret(const Secret *secret, bool byExtendingSelection);
    void selectSecret(const Secret *secret, bool byExtendingSelection, bool andScrollingToIt);
    void expandParentsOfSecret(const Secret *secret);
    void selectSecrets(const std::vector<Secret::Ptr> &secrets);
    // The folder that new secrets go into: the nearest one holding every selected secret (or the
    // folder that is selected); null when nothing is selected.
    Secret::Ptr commonAncestorOfSelectedSecrets() const;
    void endEditAndDeselect();

    // --- change tracking
    std::shared_ptr<ChangeStateInformation> getChangeStateInformation() const;
    void resetChangeStateInformation(const std::shared_ptr<ChangeStateInformation> &snapshot);
    void endEdit();
    void updateChangeCount(platform::ui::ChangeKind kind) override;
    void setMetaInformationChanged(bool changed);
    bool hasMetaInformationChanged() const { return metaInformationChanged; }

    // --- window delegate and focus chain
    void windowDidMove();
    void windowDidResize();
    void splitViewDidResizeSubviews();
    void TabInTextViewPressed();
    void TabInSearchFieldPressed();
    void TabInOutlineViewPressed();

    // --- geometry in the file header's coordinates: origin at the bottom left of the primary
    // screen, y growing upwards; Qt's origin is the top left, y growing downwards.
    static QRectF frameToHeader(const QRect &frame, const QRect &primaryScreen);
    static QRect frameFromHeader(const QRectF &docFrame, const QRect &primaryScreen);
    // The frame moved (and, when larger, shrunk) so that it lies on the available area.
    static QRect constrainFrameToScreen(const QRect &frame, const QRect &available);
    // The live window's frame in the header's coordinates, for the writer; zeros without a window.
    QRectF windowFrameInHeaderCoordinates() const;

    // --- hooks of the other groups that the core calls
    // The outline's selection changed: the entry text follows it, the meta information changed.
    void outlineViewSelectionDidChange();
    // A folder was expanded or collapsed in the outline: its stored flag follows.
    void outlineViewItemDidExpand(Secret *secret);
    void outlineViewItemDidCollapse(Secret *secret);
    void setupToolbar();
    void resetAutoSaveAndLockTimer();
    void updateLock();
    void prefsChanged(const platform::ui::Notification &notification);
    void updateAction(const platform::ui::Notification &notification);

    bool isLocked() const { return locked; }
    // Locks or unlocks; lockedChanged tells whoever waits for the document to open fully.
    void setLocked(bool isLocked);

  Q_SIGNALS:
    void lockedChanged(bool locked);

  public:
    // --- instance variables, in the order of the class's data (views first)
    QPointer<platform::ui::Window> theWindow; // a QuillMarigoldWindow, as the interface file names it
    QPointer<QuillMarigoldOutlineView> outlineView;
    QPointer<QScrollArea> scrollViewOfTextView;
    QPointer<QuillMarigoldTextView> textView;
    QPointer<QSplitter> splitView;
    PasswordPanel *passwordPanel = nullptr;
    QPointer<QLabel> infoField;
    QPointer<QAction> searchItem;
    SearchFieldView *searchItemView = nullptr;
    QuillMarigoldSearchField *searchField = nullptr;
    QuillMarigoldSearchText *searchText = nullptr;
    QString oldSearchString;
    QPointer<QToolButton> lockButton;
    bool lockButtonRemoved = false;
    QSizeF oldLockButtonParentSize;
    QPointer<QWidget> exportPanelView;
    QPointer<QComboBox> exportPanelPopup;
    QPointer<QLabel> exportPanelInfoText;
    QString lastExportDirectory;
    qint32 lastExportPopupIndex = 0;
    QPointer<QFileDialog> actualSavePanel;
    std::shared_ptr<SecretEnumerator> actualSelectedEnumerator;
    QString lastImportDirectory;
    RootSecret::Ptr root_secret;
    Secret::Ptr last_selected_secret;
    QString fileNameToAct;
    QString fileTypeToAct;
    bool readFilePasswordWasWrong = false;
    bool callOriginalAttributes = false;
    bool callOriginalSaveMethods = false;
    bool callOriginalReadMethods = false;
    bool locked = false;
    bool waitingForLockSheet = false;
    bool lockedIconState = false;
    bool countLockIconState = false;
    QPointer<QAction> lockItem;
    qint32 lockSeconds = 0;
    QDateTime lockTime;
    QPointer<QTimer> lockTimer;
    std::shared_ptr<ChangeStateInformation> lockStateInfo;
    QPointer<QTimer> autoSaveTimer;
    quint64 saveToFileOperation = 0;
    QPointer<QObject> saveToFileDelegate;
    platform::ui::Document::Completion saveToFileSelector;
    QRectF docFrame;
    bool docFrameValid = false;
    std::array<quint16, 2> splitWidths{0, 0};
    quint16 docVersion = 0;
    bool metaInformationChanged = false;
    QIcon folderImage;
    QIcon entryImage;
    std::function<void(const QVariant &contextInfo)> didEndSheetSelector;
    QPointer<QObject> didEndSheetDelegate;
    QVariant didEndSheetContextInfo;
    std::vector<Secret::Ptr> locallyDraggedSecrets;

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    QToolBar *toolbar() const;
    void applyHeaderGeometry();

    std::optional<QString> m_password;
    std::optional<platform::print::PrintInfo> m_printInfo;
};
