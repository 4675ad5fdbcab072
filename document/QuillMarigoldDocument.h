// The per-document controller: one per open file or new document. It owns the tree of secrets, the
// password in memory and the timers; its views belong to its window (from the interface file
// "QuillMarigoldDocument") and are reached through the outlets below. Its methods come in groups,
// each in a file of its own: the core (set-up, selection, change tracking, display, geometry) in
// QuillMarigoldDocumentCore.cpp.
#pragma once

#include "document/ChangeStateInformation.h"
#include "platform/ui/Document.h"
#include "platform/ui/NotificationCenter.h"
#include "store/RootSecret.h"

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
class SecretEnumerator;

class QuillMarigoldDocument : public platform::ui::Document {
    Q_OBJECT
public:
    QuillMarigoldDocument();
    ~QuillMarigoldDocument() override;

    // --- creation, window and file name
    QString windowNibName() const override;
    void windowControllerDidLoadNib() override;
    platform::ui::Window *window() const;
    // The front document (the most recently active window's), null when none is open.
    static QuillMarigoldDocument *topmost();
    // The document's file, or a null string for a document that was never saved.
    QString documentFileName() const;
    void getSplitWidths(quint16 widths[2]) const;
    void setSplitWidths(const quint16 widths[2]);
    void toggleToolbar(QObject *sender);

    // --- display
    void updateSortModeDisplay();
    void updateInfoField();
    void updateInfoLineSizes();
    void updateSecret(Secret *secret, bool updateChildren);
    void initExpansions(Secret *secret);
    void initExpansions(Secret *secret, Secret *andSelection);

    // --- selection
    Secret::Ptr selectedSecret() const;
    qint32 numberOfSelectedSecrets() const;
    std::vector<Secret::Ptr> selectedSecrets() const;
    RootSecret::Ptr rootSecret() const { return root_secret; }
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
    // The window's frame in header coordinates, for the writer.
    QRectF windowFrameForHeader() const;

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

    // --- instance variables, in the order of the class's data (views first)
    QPointer<QuillMarigoldWindow> theWindow;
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
    QString password; // null until the user enters or chooses one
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
};
