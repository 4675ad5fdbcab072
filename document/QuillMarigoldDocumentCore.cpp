// The document's core: window set-up, the front document, the sort and info displays, selection
// over the outline, expansion restore, the text view showing the selected entry, change and
// meta-information tracking, the focus chain and the window geometry in the file header's
// coordinates.
#include "document/QuillMarigoldDocument.h"

#include "base/CFObject.h"
#include "base/Prefs.h"
#include "document/QuillMarigoldOutlineView.h"
#include "document/QuillMarigoldSearchField.h"
#include "document/QuillMarigoldTextView.h"
#include "document/QuillMarigoldWindow.h"
#include "document/SearchFieldView.h"
#include "platform/cf/Values.h"
#include "platform/ui/DocumentController.h"
#include "platform/ui/InterfaceLoader.h"
#include "platform/ui/Resources.h"
#include "store/SecretEnumerator.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLocale>
#include <QMainWindow>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QSplitter>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <cmath>

using platform::ui::ChangeKind;
using platform::ui::localizedString;
using platform::ui::outlet;

namespace
{

// The localized format with up to two numbers, through the program's own format engine (the
// table's directives are printf's).
QString formatted(const QString &key, qint32 first, std::optional<qint32> second = std::nullopt)
{
    const oxel::String format(localizedString(key));
    platform::cf::StringRef made =
        second ? platform::cf::stringCreateWithFormat(format.stringRef(), int(first), int(*second))
               : platform::cf::stringCreateWithFormat(format.stringRef(), int(first));
    // When the format engine returns nothing, the result is an empty string, so the caller shows
    // an empty text.
    return made ? oxel::String(made).toNSString() : QString();
}

// Turns the outline's raw pointer into an owning one that shares the count of the tree's own
// pointers. The secret must therefore already be held by a shared pointer, or shared_from_this
// throws. Null gives null.
Secret::Ptr shared(const Secret *secret)
{
    return secret ? const_cast<Secret *>(secret)->shared_from_this() : nullptr;
}

// The centre of the frame decides which screen it belongs to. With a second screen starting at x
// 1920, a frame at x 1800 with a width of 400 has its centre at 1999 and goes to the second one. A
// centre outside every screen gives the primary screen.
QScreen *screenFor(const QRect &frame)
{
    QScreen *screen = QGuiApplication::screenAt(frame.center());
    return screen ? screen : QGuiApplication::primaryScreen();
}

} // namespace

QString QuillMarigoldDocument::windowNibName() const
{
    return QStringLiteral("QuillMarigoldDocument");
}

platform::ui::Window *QuillMarigoldDocument::window() const
{
    return m_theWindow;
}

// Only stores the pointer. The outlets, models and connections are set up in
// windowControllerDidLoadNib.
void QuillMarigoldDocument::attachWindow(platform::ui::Window *window)
{
    m_theWindow = window;
}

QuillMarigoldOutlineView *QuillMarigoldDocument::outlineView() const
{
    return m_outlineView;
}

QScrollArea *QuillMarigoldDocument::scrollViewOfTextView() const
{
    return m_scrollViewOfTextView;
}

QuillMarigoldTextView *QuillMarigoldDocument::textView() const
{
    return m_textView;
}

QSplitter *QuillMarigoldDocument::splitView() const
{
    return m_splitView;
}

QLabel *QuillMarigoldDocument::infoField() const
{
    return m_infoField;
}

QToolButton *QuillMarigoldDocument::lockButton() const
{
    return m_lockButton;
}

QWidget *QuillMarigoldDocument::searchItemView() const
{
    return m_quickFilter->searchItemView();
}

QLineEdit *QuillMarigoldDocument::searchField() const
{
    return m_quickFilter->searchField();
}

void QuillMarigoldDocument::clearSearchString(QObject *sender)
{
    m_quickFilter->clearSearchString(sender);
}

// Looked up by name on each call rather than kept in a member, so callers must expect null when
// there is no window.
QToolBar *QuillMarigoldDocument::toolbar() const
{
    return m_theWindow ? outlet<QToolBar>(m_theWindow, QStringLiteral("toolbar")) : nullptr;
}

void QuillMarigoldDocument::windowControllerDidLoadNib()
{
    m_theWindow = qobject_cast<QuillMarigoldWindow *>(Document::window());
    if (!m_theWindow)
        return;
    m_outlineView = outlet<QuillMarigoldOutlineView>(m_theWindow, QStringLiteral("outlineView"));
    m_scrollViewOfTextView = outlet<QScrollArea>(m_theWindow, QStringLiteral("scrollViewOfTextView"));
    m_splitView = outlet<QSplitter>(m_theWindow, QStringLiteral("splitView"));
    m_infoField = outlet<QLabel>(m_theWindow, QStringLiteral("infoField"));
    m_lockButton = outlet<QToolButton>(m_theWindow, QStringLiteral("lockButton"));

    if (m_infoField)
        m_infoField->clear();

    m_folderImage = platform::ui::imageNamed(QStringLiteral("Folder"));
    m_entryImage = platform::ui::imageNamed(QStringLiteral("Entry"));
    if (m_outlineView) {
        QuillMarigoldOutlineModel *model = m_outlineView->outlineModel();
        model->setIcons(m_folderImage, m_entryImage);
        model->setShowsRows(!m_locked);
        model->setRoot(m_rootSecret);
        m_outlineView->setDelegate(m_outlineSource.get());
        connect(m_outlineView, &QuillMarigoldOutlineView::deleteRequested, this,
                [this] { m_editing->delete_(nullptr); });
        connect(m_outlineView, &QuillMarigoldOutlineView::tabPressed, this,
                &QuillMarigoldDocument::tabInOutlineViewPressed);
        connect(m_outlineView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                [this] { m_outlineSource->outlineViewSelectionDidChange(); });
        connect(m_outlineView, &QTreeView::expanded, this, [this](const QModelIndex &index) {
            m_outlineSource->outlineViewItemDidExpand(QuillMarigoldOutlineModel::secretAt(index));
        });
        connect(m_outlineView, &QTreeView::collapsed, this, [this](const QModelIndex &index) {
            m_outlineSource->outlineViewItemWillCollapse(QuillMarigoldOutlineModel::secretAt(index));
        });
        connect(m_outlineView->header(), &QHeaderView::sectionClicked, this,
                [this](int column) { m_outlineSource->outlineViewShouldSelectTableColumn(column); });
    }
    updateSortModeDisplay();

    if (m_scrollViewOfTextView) {
        auto *view = new QuillMarigoldTextView;
        view->setDocument(this);
        view->setUndoRedoEnabled(true);
        m_scrollViewOfTextView->setWidgetResizable(true);
        m_scrollViewOfTextView->setWidget(view);
        m_textView = view;
        connect(view, &QuillMarigoldTextView::tabInTextViewPressed, this,
                &QuillMarigoldDocument::tabInTextViewPressed);
        connect(this, &QuillMarigoldDocument::lockedChanged, this,
                &QuillMarigoldDocument::textViewFollowsLock);
    }

    m_outlineSource->outlineViewSelectionDidChange();
    // The quick filter's views, shown by the toolbar's search item.
    m_quickFilter->setSearchViews(
        outlet<SearchFieldView>(m_theWindow, QStringLiteral("searchItemView")),
        outlet<QuillMarigoldSearchField>(m_theWindow, QStringLiteral("searchField")));
    m_toolbarController->setupToolbar();
    if (platform::ui::Toolbar *bar = m_toolbarController->documentToolbar())
        connect(this, &QuillMarigoldDocument::lockedChanged, bar, &platform::ui::Toolbar::setNeedsValidation);

    m_lock->setLockedIconState(!m_locked);
    m_lock->updateLock();
    m_lock->connectAutoLock();

    if (m_docFrameValid) {
        const QRect primary = QGuiApplication::primaryScreen()->geometry();
        const QRect constrained = placedFrame(frameFromHeader(m_docFrame, primary), QSize());
        m_docFrame = frameToHeader(constrained, primary);
        m_theWindow->move(constrained.topLeft());
        m_theWindow->resize(constrained.size());
    }
    setSplitWidths(m_splitWidths);
    // The window manager's frame and the final layout are known only once the window shows: the
    // frame and the widths are applied again then, so that a save after an open writes what was
    // read instead of a window grown by its decorations.
    m_theWindow->installEventFilter(this);

    // The outline takes secrets and files (the model's types); what a drop does is the data source's.
    if (m_outlineView)
        m_outlineView->setAcceptDrops(true);

    connect(m_theWindow, &platform::ui::Window::didMove, this, &QuillMarigoldDocument::windowDidMove);
    connect(m_theWindow, &platform::ui::Window::didResize, this, &QuillMarigoldDocument::windowDidResize);
    if (m_splitView)
        connect(m_splitView, &QSplitter::splitterMoved, this,
                &QuillMarigoldDocument::splitViewDidResizeSubviews);
}

bool QuillMarigoldDocument::eventFilter(QObject *watched, QEvent *event)
{
    // The type first: a window being destroyed still sends events (children removed) while its
    // own class is gone, and must not be looked at as a window then.
    if (event->type() == QEvent::Show && watched == m_theWindow) {
        // The filter goes away with the first Show event, so hiding and showing the window later
        // does not put it back to the header's frame.
        m_theWindow->removeEventFilter(this);
        // Queued, so that it runs from the event loop after the Show event has been handled, not
        // in the middle of it. The event itself still goes on to the base class.
        QMetaObject::invokeMethod(this, &QuillMarigoldDocument::applyHeaderGeometry, Qt::QueuedConnection);
    }
    return Document::eventFilter(watched, event);
}

void QuillMarigoldDocument::applyHeaderGeometry()
{
    if (!m_theWindow)
        return;
    if (m_docFrameValid) {
        const QSize decoration = m_theWindow->frameGeometry().size() - m_theWindow->size();
        const QRect frame = placedFrame(
            frameFromHeader(m_docFrame, QGuiApplication::primaryScreen()->geometry()), decoration);
        m_theWindow->move(frame.topLeft());
        m_theWindow->resize(frame.size() - decoration);
    }
    // Without a frame of its own the window keeps the interface file's size, and the widths may
    // still be those of a file whose frame was not stored.
    if (QLayout *layout = m_theWindow->centralWidget() ? m_theWindow->centralWidget()->layout() : nullptr)
        layout->activate();
    setSplitWidths(m_splitWidths);
}

// Takes the first document of this class in the controller's list. Which one counts as the front
// one thus rests on the order of that list; no window is asked.
QuillMarigoldDocument *QuillMarigoldDocument::topmost()
{
    for (platform::ui::Document *document : platform::ui::DocumentController::shared().documents())
        if (auto *ours = qobject_cast<QuillMarigoldDocument *>(document))
            return ours;
    return nullptr;
}

// An empty name of either kind comes back as a null QString.
QString QuillMarigoldDocument::documentFileName() const
{
    return fileName().isEmpty() ? QString() : fileName();
}

// A missing pane gives 0, and a width is limited to 16 bits, so 70000 would become 65535. Since
// setSplitWidths ignores a pair that holds a 0, a pane collapsed to nothing means that neither
// width is restored.
QuillMarigoldDocument::SplitWidths QuillMarigoldDocument::getSplitWidths() const
{
    SplitWidths widths{0, 0};
    for (int i = 0; i < 2; ++i) {
        QWidget *subview = m_splitView ? m_splitView->widget(i) : nullptr;
        widths[std::size_t(i)] = subview ? quint16(std::clamp(subview->width(), 0, 0xFFFF)) : 0;
    }
    return widths;
}

// Both widths must be set: {200, 0} leaves the splitter as it is. The numbers work as proportions
// when their sum differs from the space available, because QSplitter spreads the difference over
// the panes.
void QuillMarigoldDocument::setSplitWidths(const SplitWidths &widths)
{
    if (!m_splitView || widths[0] == 0 || widths[1] == 0)
        return;
    m_splitView->setSizes({int(widths[0]), int(widths[1])});
}

void QuillMarigoldDocument::toggleToolbar(QObject *)
{
    if (QToolBar *bar = toolbar())
        bar->setVisible(!bar->isVisible());
}

// --- display

void QuillMarigoldDocument::updateSortModeDisplay()
{
    if (!m_outlineView)
        return;
    QuillMarigoldOutlineModel *model = m_outlineView->outlineModel();
    // Only the root's sort mode counts for the header. A document without a root is shown as
    // unsorted, as is a mode other than -1 and 1.
    switch (m_rootSecret ? m_rootSecret->getSortMode() : 0) {
    case -1:
        model->setHeader(localizedString(QStringLiteral("SortAscending")),
                         platform::ui::imageNamed(QStringLiteral("sort-up")), true);
        break;
    case 1:
        model->setHeader(localizedString(QStringLiteral("SortDescending")),
                         platform::ui::imageNamed(QStringLiteral("sort-down")), true);
        break;
    default:
        model->setHeader(localizedString(QStringLiteral("SortNone")), QIcon(), false);
        break;
    }
}

void QuillMarigoldDocument::updateInfoField()
{
    if (!m_infoField)
        return;
    if (m_locked || !m_rootSecret) {
        m_infoField->clear();
    } else {
        const auto [total, visible] = entryCounts();
        m_infoField->setText(total == visible
                                 ? formatted(QStringLiteral("InfoTotalEntries"), total)
                                 : formatted(QStringLiteral("InfoVisibleEntries"), visible, total));
    }
    updateInfoLineSizes();
}

Secret::EntryCounts QuillMarigoldDocument::entryCounts() const
{
    if (!m_rootSecret)
        return {};
    const quint64 revision = Secret::structureRevision();
    if (!m_entryCounts || m_entryCountsRoot != m_rootSecret.get() || m_entryCountsRevision != revision) {
        m_entryCounts = m_rootSecret->entryCounts();
        m_entryCountsRoot = m_rootSecret.get();
        m_entryCountsRevision = revision;
    }
    return *m_entryCounts;
}

void QuillMarigoldDocument::updateInfoLineSizes()
{
    // The bar's layout keeps the info line ending where the button begins; the button takes the
    // width its content needs.
    if (m_lockButton && !m_lock->isLockButtonRemoved())
        m_lockButton->setFixedWidth(m_lockButton->sizeHint().width());
    if (m_infoField)
        m_infoField->update();
    if (m_lockButton)
        m_lockButton->update();
}

void QuillMarigoldDocument::updateSecret(Secret *secret, bool updateChildren)
{
    updateInfoField();
    if (m_outlineView) {
        QuillMarigoldOutlineModel *model = m_outlineView->outlineModel();
        // The reader replaces the whole tree once the password is known.
        if (model->root() != m_rootSecret)
            model->setRoot(m_rootSecret);
        if (secret && secret != m_rootSecret.get())
            model->reloadItem(secret, updateChildren);
        else if (updateChildren)
            model->reloadData();
    }
    m_outlineSource->outlineViewSelectionDidChange();
}

void QuillMarigoldDocument::initExpansions(Secret *secret)
{
    if (!secret || !m_outlineView)
        return;
    // The view's expanded state follows each folder's stored flag (the flags stay as they are:
    // expanding stores true, and a collapse below open folders stores false, which it was). Only
    // folders to open are looked up, with the folders above them: reading a folder into the model
    // costs its children, and a large tree's folders are mostly closed. A closed folder the model
    // has no row for cannot be expanded in the view.
    m_outlineView->deferItemsLayout();
    bool closedAny = false;
    // Without recursion: the tree may be deeper than the stack allows.
    std::vector<Secret *> pending{secret};
    while (!pending.empty()) {
        Secret *folder = pending.back();
        pending.pop_back();
        if (folder != m_rootSecret.get()) {
            if (folder->getExpandedFlag()) {
                m_outlineView->expandItem(folder);
            } else {
                m_outlineView->collapseItemIfRead(folder);
                closedAny = true;
            }
        }
        for (const Secret::Ptr &child : folder->children())
            if (child->isFolder())
                pending.push_back(child.get());
    }
    // Opening and closing a folder again marked the document's window state as changed, as any
    // expansion does; a closed folder no longer passes through the view, so it is marked here.
    if (closedAny)
        setMetaInformationChanged(true);
}

void QuillMarigoldDocument::initExpansions(Secret *secret, Secret *andSelection)
{
    // The selection comes second, because selecting opens the folders above the secret, and the
    // restore would close those again that were stored as closed.
    initExpansions(secret);
    selectSecret(andSelection);
}

// --- selection

Secret::Ptr QuillMarigoldDocument::selectedSecret() const
{
    return m_outlineView ? shared(m_outlineView->singleSelectedItem()) : nullptr;
}

qint32 QuillMarigoldDocument::numberOfSelectedSecrets() const
{
    return m_outlineView ? qint32(m_outlineView->numberOfSelectedRows()) : 0;
}

// The result holds its own references, so the secrets stay alive even if the outline or the tree
// changes while the caller works through them.
std::vector<Secret::Ptr> QuillMarigoldDocument::selectedSecrets() const
{
    std::vector<Secret::Ptr> secrets;
    if (!m_outlineView)
        return secrets;
    for (Secret *secret : m_outlineView->selectedItems())
        if (secret)
            secrets.push_back(shared(secret));
    return secrets;
}

// Takes just the selected secrets themselves, with folders and with those not visible, and does
// not descend into them.
std::shared_ptr<SecretEnumerator> QuillMarigoldDocument::selectedSecretEnumerator() const
{
    auto enumerator = std::make_shared<SecretEnumerator>();
    for (const Secret::Ptr &secret : selectedSecrets())
        enumerator->addSecretsFrom(secret, false, true, false, true);
    return enumerator;
}

// A selection always decides the scope; allIfNoneSelected matters only when nothing is selected.
// With neither a selection nor that flag the enumerator is empty, but never null.
std::shared_ptr<SecretEnumerator>
QuillMarigoldDocument::recursiveSelectedSecretsEnumerator(bool recursive, bool onlyVisible, bool withFolders,
                                                          bool allIfNoneSelected) const
{
    auto enumerator = std::make_shared<SecretEnumerator>();
    const std::vector<Secret::Ptr> selected = selectedSecrets();
    if (!selected.empty()) {
        for (const Secret::Ptr &secret : selected)
            enumerator->addSecretsFrom(secret, recursive, true, onlyVisible, withFolders);
    } else if (allIfNoneSelected && m_rootSecret) {
        if (recursive) {
            enumerator->addSecretsFrom(m_rootSecret, true, false, onlyVisible, withFolders);
        } else {
            // Without recursion, the whole tree stands for its top level, so each child of the
            // root is added on its own.
            for (const Secret::Ptr &child : m_rootSecret->childrenEnumerator())
                enumerator->addSecretsFrom(child, false, true, onlyVisible, withFolders);
        }
    }
    return enumerator;
}

void QuillMarigoldDocument::scrollToSecret(const Secret *secret)
{
    if (m_outlineView)
        m_outlineView->scrollItemToVisible(secret);
}

void QuillMarigoldDocument::selectSecret(const Secret *secret)
{
    selectSecret(secret, false, true);
}

void QuillMarigoldDocument::selectSecret(const Secret *secret, bool byExtendingSelection)
{
    selectSecret(secret, byExtendingSelection, true);
}

// A null secret clears the selection, even when the caller asked to extend it.
void QuillMarigoldDocument::selectSecret(const Secret *secret, bool byExtendingSelection,
                                         bool andScrollingToIt)
{
    if (!m_outlineView)
        return;
    if (!secret) {
        m_outlineView->deselectAll();
        return;
    }
    // The folders above must be open before the row can be selected and scrolled to. They stay
    // open even if selectItem then finds no row.
    expandParentsOfSecret(secret);
    // A secret the outline does not show (filtered out, or outside the tree) has no row: the
    // selection stays as it was.
    if (!m_outlineView->selectItem(secret, byExtendingSelection))
        return;
    if (andScrollingToIt)
        m_outlineView->scrollItemToVisible(secret);
}

// Collects the ancestors from the inside out and opens them from the outside in, so each folder's
// parent is open before it. For a secret in B, which is in A, the list is B, A, and A is expanded
// first. The root is left out, and the secret itself is not expanded.
void QuillMarigoldDocument::expandParentsOfSecret(const Secret *secret)
{
    if (!m_outlineView || !secret)
        return;
    std::vector<Secret *> ancestors;
    for (Secret::Ptr parent = secret->parent(); parent && parent.get() != m_rootSecret.get();
         parent = parent->parent())
        ancestors.push_back(parent.get());
    for (auto it = ancestors.rbegin(); it != ancestors.rend(); ++it)
        m_outlineView->expandItem(*it);
}

void QuillMarigoldDocument::selectSecrets(const std::vector<Secret::Ptr> &secrets)
{
    if (!m_outlineView)
        return;
    // As selecting the first alone and adding each further one: the rows of those that have one,
    // in one change (no stale rows when the first has none), then the last scrolled to.
    std::vector<const Secret *> shown;
    shown.reserve(secrets.size());
    for (const Secret::Ptr &secret : secrets) {
        if (!secret)
            continue;
        expandParentsOfSecret(secret.get());
        shown.push_back(secret.get());
    }
    m_outlineView->selectItems(shown);
    if (!secrets.empty())
        scrollToSecret(secrets.back().get());
}

// Finds the innermost folder that holds the whole selection. A folder counts as itself and an
// entry as its parent. With x in A/B and y in A selected, the candidate starts as B; A is not
// inside B, so the candidate climbs to A and stays there. Without a selection the result is null.
Secret::Ptr QuillMarigoldDocument::commonAncestorOfSelectedSecrets() const
{
    Secret::Ptr candidate;
    for (const Secret::Ptr &secret : selectedSecrets()) {
        const Secret::Ptr folder = secret->isFolder() ? secret : secret->parent();
        if (!folder)
            continue;
        if (!candidate) {
            candidate = folder;
            continue;
        }
        while (candidate && !folder->isSelfOrDescendantOf(candidate.get()))
            candidate = candidate->parent();
    }
    return candidate;
}

void QuillMarigoldDocument::endEditAndDeselect()
{
    // Must come before deselectAll, because selectedSecret reads the outline's current selection.
    if (const Secret::Ptr selected = selectedSecret())
        selected->setJustCreated(false);
    if (m_outlineView) {
        m_outlineView->endEditing();
        m_outlineView->deselectAll();
    }
    updateSecret(nullptr, true);
}

// --- change tracking

std::shared_ptr<ChangeStateInformation> QuillMarigoldDocument::getChangeStateInformation() const
{
    return std::make_shared<ChangeStateInformation>(isDocumentEdited(), m_metaInformationChanged,
                                                    selectedSecrets());
}

void QuillMarigoldDocument::resetChangeStateInformation(
    const std::shared_ptr<ChangeStateInformation> &snapshot)
{
    if (!snapshot)
        return;
    // The order matters. The edited state is changed only where it differs from the snapshot, and
    // the meta-information flag comes last because a Cleared change resets it: an unedited
    // snapshot with changed meta-information would otherwise lose that flag.
    selectSecrets(snapshot->selection());
    if (snapshot->edited() && !isDocumentEdited())
        updateChangeCount(ChangeKind::Done);
    else if (!snapshot->edited() && isDocumentEdited())
        updateChangeCount(ChangeKind::Cleared);
    setMetaInformationChanged(snapshot->metaInformationChanged());
}

void QuillMarigoldDocument::endEdit()
{
    // A rename still open is committed first, so that it counts as the change it is.
    if (m_outlineView)
        m_outlineView->endEditing();
    const std::shared_ptr<ChangeStateInformation> snapshot = getChangeStateInformation();
    // Drops the selection and reloads the outline; the snapshot then brings back the selection and
    // both change flags.
    endEditAndDeselect();
    resetChangeStateInformation(snapshot);
}

void QuillMarigoldDocument::updateChangeCount(ChangeKind kind)
{
    if (kind == ChangeKind::Cleared)
        setMetaInformationChanged(false);
    Document::updateChangeCount(kind);
    // After the count, so that the auto-save sees the edit it is to save (also one that no user
    // event follows, such as an entry made by a Service).
    if (kind != ChangeKind::Cleared)
        m_lock->resetAutoSaveAndLockTimer();
}

void QuillMarigoldDocument::setMetaInformationChanged(bool changed)
{
    m_metaInformationChanged = changed;
    if (changed && oxel::prefsGetBool(oxel::keys::MetaMarkAsUnsaved))
        Document::updateChangeCount(ChangeKind::Done); // the override's timer restart is not wanted here
    else
        m_lock->resetAutoSaveAndLockTimer();
}

// --- the text view and the entry it shows

bool QuillMarigoldDocument::textViewHasFocus() const
{
    if (!m_textView || !m_theWindow)
        return false;
    QWidget *focus = m_theWindow->focusWidget();
    return focus && (focus == m_textView || m_textView->isAncestorOf(focus));
}

void QuillMarigoldDocument::storeTextView()
{
    const Secret::Ptr &entry = m_lastSelectedSecret;
    if (!entry || entry->isFolder() || !m_textView)
        return;
    // Data that could not be read, or was shown only in part, stays as it is: the view does not
    // stand for it.
    if (m_shownEntryUnreadable || m_shownEntryPreviewed)
        return;
    QuillMarigoldTextView &view = *m_textView;
    view.removeURLs();
    // Only text the user changed is written anew: the rich-text layer does not keep everything of
    // every note, so writing back what nobody touched could lose what the note holds.
    if (view.document()->isModified()) {
        entry->setRTFDData(view.RTFDFromText());
        view.document()->setModified(false);
    }
    const QTextCursor cursor = view.textCursor();
    entry->setSelection(
        {quint64(cursor.selectionStart()), quint64(cursor.selectionEnd() - cursor.selectionStart())});
}

void QuillMarigoldDocument::updateTextView()
{
    m_shownEntryUnreadable = false;
    m_shownEntryPreviewed = false;
    if (!m_textView)
        return;
    // Each replacement starts the text's undo afresh: an undo never brings back another entry's text.
    QuillMarigoldTextView &view = *m_textView;
    view.setPlaceholderText(QString());
    view.showNotice(QString());
    const Secret::Ptr &entry = m_lastSelectedSecret;
    if (m_wholeNoteAskedFor.lock() != entry)
        m_wholeNoteAskedFor.reset();
    if (!entry || entry->isFolder()) {
        view.replaceTextWithEmptyText();
        view.setReadOnly(true);
        view.viewport()->update();
        return;
    }
    view.setReadOnly(false);
    if (entry->RTFData().isEmpty()) {
        view.replaceTextWithEmptyText();
        return;
    }
    const qsizetype size = QuillMarigoldTextView::richTextSizeOf(entry->RTFData(), entry->isRTFD());
    if (size > QuillMarigoldTextView::largestShownNoteBytes && m_wholeNoteAskedFor.expired()) {
        showNotePreview(size);
        return;
    }
    const bool read = entry->isRTFD() ? view.replaceTextWithRTFD(entry->RTFData())
                                      : view.replaceTextWithRTF(entry->RTFData());
    if (!read) {
        showEntryUnreadable();
        return;
    }
    // A selection stored before the data changed by another road may reach past the text's end.
    const QTextDocument &text = *view.document();
    const SecretSelection stored = entry->getSelection();
    const quint64 end = quint64(std::max(0, text.characterCount() - 1));
    const quint64 start = std::min(stored.location, end);
    const quint64 stop = std::min(start + std::min(stored.length, end), end);
    QTextCursor cursor = view.textCursor();
    cursor.setPosition(int(start));
    cursor.setPosition(int(stop), QTextCursor::KeepAnchor);
    view.setTextCursor(cursor);
    view.ensureCursorVisible();
    view.addURLs();
}

void QuillMarigoldDocument::showEntryUnreadable()
{
    m_shownEntryUnreadable = true;
    m_textView->replaceTextWithEmptyText();
    m_textView->setReadOnly(true);
    m_textView->setPlaceholderText(localizedString(QStringLiteral("UnreadableEntry")));
}

void QuillMarigoldDocument::showNotePreview(qsizetype richTextSize)
{
    QuillMarigoldTextView &view = *m_textView;
    const Secret::Ptr entry = m_lastSelectedSecret;
    m_shownEntryPreviewed = true;
    if (!view.replaceTextWithPreview(entry->RTFData(), entry->isRTFD())) {
        m_shownEntryPreviewed = false;
        showEntryUnreadable();
        return;
    }
    QString message = localizedString(QStringLiteral("LargeEntryPreview"));
    message.replace(QStringLiteral("%@"), QLocale().formattedDataSize(richTextSize));
    if (richTextSize > QuillMarigoldTextView::largestNoteShownOnRequestBytes) {
        view.showNotice(message);
        return;
    }
    QPointer<QuillMarigoldDocument> self(this);
    view.showNotice(message, localizedString(QStringLiteral("LargeEntryShowWhole")), [self, entry] {
        if (!self || self->m_lastSelectedSecret != entry)
            return;
        self->m_wholeNoteAskedFor = entry;
        self->updateTextView();
    });
}

void QuillMarigoldDocument::textViewFollowsLock(bool locked)
{
    // Nothing of a locked document's text stays in the view, its undo history included.
    if (!locked)
        return;
    storeTextView();
    m_lastSelectedSecret = nullptr;
    updateTextView();
}

// --- window delegate and focus chain

void QuillMarigoldDocument::windowDidMove()
{
    // Without a password, a move is not recorded as a change; resizing the window and dragging the
    // splitter follow the same rule.
    if (m_password.has_value())
        setMetaInformationChanged(true);
}

void QuillMarigoldDocument::windowDidResize()
{
    updateInfoLineSizes();
    if (m_password.has_value())
        setMetaInformationChanged(true);
}

void QuillMarigoldDocument::splitViewDidResizeSubviews()
{
    if (m_password.has_value())
        setMetaInformationChanged(true);
}

void QuillMarigoldDocument::tabInTextViewPressed()
{
    QToolBar *bar = toolbar();
    QWidget *searchWidget = m_toolbarController->searchItem() && bar
                                ? bar->widgetForAction(m_toolbarController->searchItem())
                                : nullptr;
    QuillMarigoldSearchField *searchField = m_quickFilter->searchField();
    if (searchWidget && searchField && bar->isVisible() && bar->toolButtonStyle() != Qt::ToolButtonTextOnly) {
        if (m_outlineView)
            QWidget::setTabOrder(searchField, m_outlineView);
        searchField->setFocus(Qt::TabFocusReason);
        return;
    }
    if (m_outlineView)
        m_outlineView->setFocus(Qt::TabFocusReason);
}

void QuillMarigoldDocument::tabInOutlineViewPressed()
{
    if (!m_outlineView)
        return;
    for (QWidget *next = m_outlineView->nextInFocusChain(); next && next != m_outlineView;
         next = next->nextInFocusChain()) {
        if (next->isVisible() && next->isEnabled() && (next->focusPolicy() & Qt::TabFocus) &&
            next->window() == m_outlineView->window()) {
            next->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

// --- geometry

QRectF QuillMarigoldDocument::frameToHeader(const QRect &frame, const QRect &primaryScreen)
{
    // The header measures from the primary screen's lower left corner, with y growing upwards to
    // the frame's lower edge. On a primary screen of 1920 by 1080 at the origin, a frame at (100,
    // 50) of 800 by 600 is stored with y = 1080 - 650 = 430. The sum of y and height is used
    // because QRect::bottom() is one less.
    const double primaryBottom = double(primaryScreen.y()) + primaryScreen.height();
    return QRectF(double(frame.x()) - primaryScreen.x(), primaryBottom - (double(frame.y()) + frame.height()),
                  frame.width(), frame.height());
}

QRect QuillMarigoldDocument::frameFromHeader(const QRectF &docFrame, const QRect &primaryScreen)
{
    // The numbers come from the header and may be anything. NaN and infinity become 0, and the
    // limit of a million either way keeps the sums below within the range of an int.
    const auto toInt = [](double value) {
        return std::isfinite(value) ? int(std::clamp(std::lround(value), -1000000L, 1000000L)) : 0;
    };
    const int width = std::max(toInt(docFrame.width()), 0);
    const int height = std::max(toInt(docFrame.height()), 0);
    const int x = toInt(docFrame.x()) + primaryScreen.x();
    // Reverses frameToHeader: with the numbers used there, 1080 - 430 - 600 gives 50 again. The
    // height must already be limited here, since the upper edge is derived from it.
    const int y = primaryScreen.y() + primaryScreen.height() - toInt(docFrame.y()) - height;
    return QRect(x, y, width, height);
}

QRect QuillMarigoldDocument::constrainFrameToScreen(const QRect &frame, const QRect &available)
{
    if (available.isEmpty())
        return frame;
    // The size is cut down before the position is clamped. Only then is the upper bound of each
    // clamp not below the lower one, which std::clamp requires. In an area of 1920 by 1040 at the
    // origin, a frame at (1700, 900) of 800 by 600 keeps its size and moves to (1120, 440).
    QRect constrained(frame.topLeft(), QSize(std::min(frame.width(), available.width()),
                                             std::min(frame.height(), available.height())));
    const int x =
        std::clamp(constrained.x(), available.x(), available.x() + available.width() - constrained.width());
    const int y =
        std::clamp(constrained.y(), available.y(), available.y() + available.height() - constrained.height());
    constrained.moveTo(x, y);
    return constrained;
}

QRect QuillMarigoldDocument::placedFrame(QRect frame, const QSize &decoration) const
{
    // As large as the window can be made, so that the window growing to its least keeps it on the
    // screen; a stored frame of a few pixels would otherwise end below or beside the screen's edge.
    frame.setSize(frame.size().expandedTo(m_theWindow->minimumSize() + decoration));
    return constrainFrameToScreen(frame, screenFor(frame)->availableGeometry());
}

QRectF QuillMarigoldDocument::windowFrameInHeaderCoordinates() const
{
    if (!m_theWindow)
        return {};
    // Uses the frame with its decorations, the same measure that applyHeaderGeometry takes them
    // off again from. Without a window the result is an empty rectangle.
    return frameToHeader(m_theWindow->frameGeometry(), QGuiApplication::primaryScreen()->geometry());
}

// --- hooks

void QuillMarigoldDocument::updateAction(const platform::ui::Notification &notification)
{
    m_lock->resetAutoSaveAndLockTimer();
    // The user is at this window: a question held back by an auto-save is asked now.
    if (m_theWindow && notification.object == m_theWindow)
        m_lock->askAboutChangedFileIfDue();
}

void QuillMarigoldDocument::prefsChanged(const platform::ui::Notification &)
{
    m_outlineSource->outlineViewSelectionDidChange();
}

bool QuillMarigoldDocument::hasAttachedSheet() const
{
    // A password sheet on its way counts already: it begins on a later pass of the main loop.
    return m_openSave->hasPasswordSheet();
}

bool QuillMarigoldDocument::validateUnlockedWithoutSheet() const
{
    // A file whose password was not yet right has no tree to work on, locked or not.
    return !m_locked && m_openSave->isReadWithRightPassword() && !hasAttachedSheet();
}
