/*
 * Turns the model's tree into a flat list of shown rows and handles the outline's selection, keys,
 * drags and drops on top of it. Row numbers come from a cache that signals from the model and the
 * view, and each relayout, mark stale; the next question about rows rebuilds it. Code that has a
 * secret instead of a row number mostly asks the model for its index and so avoids that walk. Key
 * presses end in the view's own calls, a signal or a delayed delegate call. Drag moves and drops
 * both pass through validate, which combines a proposal from the pointer position with the
 * delegate's answer.
 */
#include "document/QuillMarigoldOutlineView.h"

#include <QDrag>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>

#include <algorithm>

namespace
{

// Tab with one of these held does nothing: Shift, Control (Meta here) and Command (Ctrl here);
// Option (Alt) moves the focus like a plain Tab. The desktop reports no Function modifier.
constexpr Qt::KeyboardModifiers tabBlockingModifiers =
    Qt::ShiftModifier | Qt::MetaModifier | Qt::ControlModifier;

// Accepts exactly one UTF-16 unit from 0x20 to 0x100, except 0x7F. A space and "é" (0xE9) count;
// Escape (0x1B) and keys without text, such as Up, do not, so those reach the inherited key
// handling.
bool isTypeAheadCharacter(const QString &text)
{
    if (text.size() != 1)
        return false;
    const char16_t c = text.front().unicode();
    return c >= 0x20 && c <= 0x100 && c != 0x7F;
}

} // namespace

QuillMarigoldOutlineView::QuillMarigoldOutlineView(QWidget *parent)
    : QTreeView(parent), m_model(new QuillMarigoldOutlineModel(this))
{
    // Must come before anything that uses selectionModel(), because setModel is what creates it.
    setModel(m_model);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked |
                    QAbstractItemView::DoubleClicked);
    // Lets the tree view measure one row and use that height for the others, which keeps the
    // layout of a large tree cheap.
    setUniformRowHeights(true);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDropIndicatorShown(false); // the delegate may send a drop elsewhere: the view draws its own
    setAutoExpandDelay(700);
    header()->setStretchLastSection(true);
    header()->setSectionsClickable(true);
    header()->setSortIndicatorShown(false);

    // Only clears a flag, so it costs next to nothing when one change fires several of these
    // signals.
    const auto changed = [this] { rowsChanged(); };
    // Told before the change as well: whatever runs while the model changes reads the rows afresh.
    connect(m_model, &QAbstractItemModel::layoutAboutToBeChanged, this, changed);
    connect(m_model, &QAbstractItemModel::layoutChanged, this, changed);
    connect(m_model, &QAbstractItemModel::modelAboutToBeReset, this, changed);
    connect(m_model, &QAbstractItemModel::modelReset, this, changed);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, changed);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, changed);
    connect(m_model, &QAbstractItemModel::rowsMoved, this, changed);
    connect(this, &QTreeView::expanded, this, changed);
    // A collapse gets its own slot because it must correct the selection as well as drop the
    // cached rows.
    connect(this, &QTreeView::collapsed, this, &QuillMarigoldOutlineView::collapsedItem);
}

QuillMarigoldOutlineView::~QuillMarigoldOutlineView() = default;

// The view uses the delegate for the type-ahead, drags and drops, and the model uses it for
// renaming, so both have to be given the same one. With null, a drag does not start, drops are
// refused and typed letters are discarded.
void QuillMarigoldOutlineView::setDelegate(OutlineViewDelegate *delegate)
{
    m_delegate = delegate;
    m_model->setDelegate(delegate);
}

// --- rows

void QuillMarigoldOutlineView::rowsChanged()
{
    m_rowsValid = false;
}

void QuillMarigoldOutlineView::collapsedItem(const QModelIndex &index)
{
    rowsChanged();
    // Rows that the collapse hid are no longer selected, as they are no longer rows.
    QItemSelection kept;
    bool hidAny = false;
    // The indexes of a range share one parent, so one walk up from that parent decides for the
    // whole range. Only ranges strictly below the collapsed folder go, at any depth; the folder's
    // own row stays selected.
    for (const QItemSelectionRange &range : selectionModel()->selection()) {
        bool below = false;
        for (QModelIndex up = range.parent(); up.isValid(); up = up.parent())
            if (up == index) {
                below = true;
                break;
            }
        // The selection is replaced in one call, and only when something was hidden, so a collapse
        // that hides no selected row causes no selection change.
        if (below)
            hidAny = true;
        else
            kept.append(range);
    }
    if (hidAny)
        selectionModel()->select(kept, QItemSelectionModel::ClearAndSelect);
}

// Walks the open part of the tree depth first with its own stack and numbers the rows as it meets
// them. With an open folder A holding x and y, followed by a closed folder B, the rows are A 0, x
// 1, y 2, B 3. The lists hold plain pointers, which is why the cache must be marked stale before
// the model lets go of its nodes. It is const because the cache members are mutable.
void QuillMarigoldOutlineView::buildRows() const
{
    if (m_rowsValid)
        return;
    m_rows.clear();
    m_rowOf.clear();
    m_rowOf.reserve(m_rows.capacity());
    struct Level {
        QModelIndex parent;
        int next;
        int count;
    };
    std::vector<Level> stack{{QModelIndex(), 0, m_model->rowCount()}};
    while (!stack.empty()) {
        // This reference points into the vector, and the push_back at the end of the loop may move
        // its elements, so it must not be used after that call.
        Level &level = stack.back();
        if (level.next >= level.count) {
            stack.pop_back();
            continue;
        }
        // The position advances before any descent, so the walk resumes at the next sibling once
        // the children are done.
        const QModelIndex index = m_model->index(level.next++, 0, level.parent);
        Secret *secret = QuillMarigoldOutlineModel::secretAt(index);
        m_rowOf.emplace(secret, int(m_rows.size()));
        m_rows.push_back(secret);
        if (secret->isFolder() && isExpanded(index))
            stack.push_back({index, 0, m_model->rowCount(index)});
    }
    m_rowsValid = true;
}

// The rows are marked stale before the inherited layout runs, so code called during it cannot read
// the old list.
void QuillMarigoldOutlineView::doItemsLayout()
{
    rowsChanged();
    QTreeView::doItemsLayout();
}

QModelIndex QuillMarigoldOutlineView::indexAtRow(int row) const
{
    buildRows();
    if (row < 0 || std::size_t(row) >= m_rows.size())
        return {};
    return m_model->indexOf(m_rows[std::size_t(row)]);
}

int QuillMarigoldOutlineView::numberOfRows() const
{
    buildRows();
    return int(m_rows.size());
}

// Gives -1 in two cases: the model has no index for the secret, which is found without building
// the rows, or the secret lies inside a closed folder and is therefore missing from the map.
int QuillMarigoldOutlineView::rowForItem(const Secret *secret) const
{
    if (!m_model->indexOf(secret).isValid())
        return -1;
    buildRows();
    const auto found = m_rowOf.find(secret);
    return found == m_rowOf.end() ? -1 : found->second;
}

Secret *QuillMarigoldOutlineView::itemAtRow(int row) const
{
    buildRows();
    return row >= 0 && std::size_t(row) < m_rows.size() ? m_rows[std::size_t(row)] : nullptr;
}

QList<int> QuillMarigoldOutlineView::selectedRows() const
{
    QList<int> rows;
    if (!selectionModel())
        return rows;
    buildRows();
    // Selection ranges hold rows relative to their parent, so each one is translated through the
    // map into a row of the whole outline.
    for (const QItemSelectionRange &range : selectionModel()->selection()) {
        for (int r = range.top(); r <= range.bottom(); ++r) {
            const QModelIndex index = m_model->index(r, 0, range.parent());
            const auto found = m_rowOf.find(QuillMarigoldOutlineModel::secretAt(index));
            if (found != m_rowOf.end())
                rows.append(found->second);
        }
    }
    // Ranges come in the order they were selected and may overlap, hence the sort and the removal
    // of duplicates.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

int QuillMarigoldOutlineView::numberOfSelectedRows() const
{
    // A collapse deselects the rows it hides, so every selected index is a row.
    int count = 0;
    if (selectionModel())
        for (const QItemSelectionRange &range : selectionModel()->selection())
            count += range.height();
    return count;
}

std::vector<Secret *> QuillMarigoldOutlineView::selectedItems() const
{
    std::vector<Secret *> items;
    if (!selectionModel())
        return items;
    // Up to 64 selected rows are ordered by their paths, which touches only the selected items and
    // their ancestors. From 65 on, the laid-out rows are used instead.
    constexpr int fewRows = 64;
    if (numberOfSelectedRows() > fewRows) {
        for (const int row : selectedRows())
            items.push_back(itemAtRow(row));
        return items;
    }
    // Row order is the order of the paths of rows from the top.
    std::vector<std::pair<std::vector<int>, Secret *>> paths;
    for (const QModelIndex &index : selectionModel()->selectedIndexes()) {
        std::vector<int> path;
        // Collected from the item upwards and then reversed, so the path starts at the top level.
        // The first child of the third top-level folder gets {2, 0}, which sorts after {2}, its
        // folder, and before {3}, the next top-level row.
        for (QModelIndex up = index; up.isValid(); up = up.parent())
            path.push_back(up.row());
        std::reverse(path.begin(), path.end());
        paths.emplace_back(std::move(path), QuillMarigoldOutlineModel::secretAt(index));
    }
    std::sort(paths.begin(), paths.end());
    for (auto &[path, item] : paths)
        items.push_back(item);
    return items;
}

Secret *QuillMarigoldOutlineView::singleSelectedItem() const
{
    if (!selectionModel() || numberOfSelectedRows() != 1)
        return nullptr;
    // The heights of the ranges add up to one here, so the first range is the only one and its top
    // left index is the selected row.
    return QuillMarigoldOutlineModel::secretAt(selectionModel()->selection().first().topLeft());
}

int QuillMarigoldOutlineView::selectedRow() const
{
    const QModelIndex current = currentIndex();
    // The current index can stay on a row that is no longer selected, so it counts only while it
    // is selected. Otherwise the lowest selected row answers: 6 for a selection of 1, 4 and 6.
    if (current.isValid() && selectionModel()->isSelected(current))
        if (const int row = rowForItem(QuillMarigoldOutlineModel::secretAt(current)); row >= 0)
            return row;
    const QList<int> rows = selectedRows();
    return rows.isEmpty() ? -1 : rows.back();
}

bool QuillMarigoldOutlineView::isShown(const QModelIndex &index) const
{
    if (!index.isValid())
        return false;
    // Starts at the parent, so whether the index itself is open does not matter, and a top-level
    // row passes without any check.
    for (QModelIndex up = index.parent(); up.isValid(); up = up.parent())
        if (!isExpanded(up))
            return false;
    return true;
}

void QuillMarigoldOutlineView::selectIndex(const QModelIndex &index, bool extend)
{
    const auto flags = (extend ? QItemSelectionModel::Select : QItemSelectionModel::ClearAndSelect) |
                       QItemSelectionModel::Rows;
    // The current index is set first and without touching the selection. Handlers that run on the
    // selection change then already find the new row when they ask selectedRow().
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    selectionModel()->select(index, flags);
}

// A row out of range, -1 included, leaves the selection and the current index as they are.
void QuillMarigoldOutlineView::selectRow(int row, bool extend)
{
    const QModelIndex index = indexAtRow(row);
    if (index.isValid())
        selectIndex(index, extend);
}

bool QuillMarigoldOutlineView::selectItem(const Secret *secret, bool extend)
{
    const QModelIndex index = m_model->indexOf(secret);
    if (!isShown(index))
        return false;
    selectIndex(index, extend);
    return true;
}

int QuillMarigoldOutlineView::selectItems(const std::vector<const Secret *> &secrets)
{
    // One change of the selection for all of them: selecting row by row makes the selection
    // model merge a growing list and runs the selection handlers once per row.
    QItemSelection selection;
    QModelIndex last;
    for (const Secret *secret : secrets) {
        const QModelIndex index = m_model->indexOf(secret);
        if (!isShown(index))
            continue;
        // Appends one range per shown secret without merging, which is why the size of the
        // selection can serve as the count returned below.
        selection.select(index, index);
        last = index;
    }
    // No secret had a row, so the old selection is cleared rather than kept.
    if (!last.isValid()) {
        deselectAll();
        return 0;
    }
    selectionModel()->setCurrentIndex(last, QItemSelectionModel::NoUpdate);
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    return int(selection.size());
}

void QuillMarigoldOutlineView::scrollItemToVisible(const Secret *secret)
{
    // The inherited scroll would open the folders above a row that is not shown.
    const QModelIndex index = m_model->indexOf(secret);
    if (isShown(index))
        scrollTo(index);
}

void QuillMarigoldOutlineView::deselectAll()
{
    // Removes the selection but keeps the current index, so keyboard movement continues from the
    // same place.
    selectionModel()->clearSelection();
}

void QuillMarigoldOutlineView::editRow(int row)
{
    const QModelIndex index = indexAtRow(row);
    if (!index.isValid())
        return;
    // The editor selects its whole text when it opens.
    setCurrentIndex(index);
    edit(index);
}

bool QuillMarigoldOutlineView::isItemExpanded(const Secret *secret) const
{
    const QModelIndex index = m_model->indexOf(secret);
    return index.isValid() && isExpanded(index);
}

void QuillMarigoldOutlineView::expandItem(const Secret *secret)
{
    const QModelIndex index = m_model->indexOf(secret);
    if (index.isValid())
        expand(index);
}

void QuillMarigoldOutlineView::collapseItem(const Secret *secret)
{
    const QModelIndex index = m_model->indexOf(secret);
    if (index.isValid())
        collapse(index);
}

void QuillMarigoldOutlineView::collapseItemIfRead(const Secret *secret)
{
    const QModelIndex index = m_model->indexIfRead(secret);
    if (index.isValid())
        collapse(index);
}

// Does nothing unless the current row has a widget and the view is in its editing state. The
// commit has to come before the close, since closing alone would discard the typed name.
void QuillMarigoldOutlineView::endEditing()
{
    if (QWidget *editor = indexWidget(currentIndex()); editor && state() == EditingState) {
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

void QuillMarigoldOutlineView::closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint)
{
    // A name edit that ends with Return, Tab or Backtab leaves the selection on the edited row and
    // opens no other row for editing.
    if (hint == QAbstractItemDelegate::EditNextItem || hint == QAbstractItemDelegate::EditPreviousItem ||
        hint == QAbstractItemDelegate::SubmitModelCache)
        hint = QAbstractItemDelegate::NoHint;
    QTreeView::closeEditor(editor, hint);
}

// --- keys and the type-ahead

bool QuillMarigoldOutlineView::event(QEvent *event)
{
    // Tab would otherwise move the focus before the outline sees the key.
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            keyPressEvent(key);
            // Reported as handled even when keyPressEvent does nothing with it, so a Tab with a
            // blocking modifier, or a Backtab, leaves the focus where it is.
            return true;
        }
    }
    return QTreeView::event(event);
}

// Handles the outline's own keys first and passes on only what is left, such as Up and Down. The
// branches return even when they find nothing to act on, so the inherited behaviour of those keys
// never runs.
void QuillMarigoldOutlineView::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (const int row = selectedRow(); row >= 0)
            editRow(row);
        return;
    }
    if (key == Qt::Key_Right) {
        const int row = selectedRow();
        const QModelIndex index = indexAtRow(row);
        if (index.isValid() && QuillMarigoldOutlineModel::secretAt(index)->isFolder())
            expand(index);
        return;
    }
    if (key == Qt::Key_Left) {
        const int row = selectedRow();
        const QModelIndex index = indexAtRow(row);
        if (!index.isValid())
            return;
        // The folder itself when it is open, else the open folder that holds it.
        QModelIndex folder = index;
        // On an entry or a closed folder, Left acts on the parent; at the top level there is no
        // parent and nothing happens.
        if (!(QuillMarigoldOutlineModel::secretAt(index)->isFolder() && isExpanded(index)))
            folder = index.parent();
        if (!folder.isValid())
            return;
        // The folder is selected before it closes. In the other order, the collapse would first
        // deselect the hidden row, and handlers would briefly see a selection without it or its
        // folder.
        selectRow(rowForItem(QuillMarigoldOutlineModel::secretAt(folder)), false);
        collapse(folder);
        return;
    }
    if (key == Qt::Key_Delete || key == Qt::Key_Backspace) {
        Q_EMIT deleteRequested();
        return;
    }
    if (isTypeAheadCharacter(event->text())) {
        // Each letter replaces the pending timer, so the search waits for a pause of half a
        // second. With "a" typed at 0 s and "b" at 0.3 s, the delegate gets "ab" once, at about
        // 0.8 s.
        m_autoLocatorString += event->text();
        platform::ui::cancelDelayedCall(m_autoLocatorTimer);
        m_autoLocatorTimer =
            platform::ui::performAfterDelay(this, autoLocatorDelay, [this] { autoLocatorCallback(); });
        return;
    }
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
        if (key == Qt::Key_Tab && !(event->modifiers() & tabBlockingModifiers))
            Q_EMIT tabPressed();
        return;
    }
    QTreeView::keyPressEvent(event);
}

// The letters and the timer id are reset before the delegate is called, so anything typed or asked
// during the search starts from an empty string.
void QuillMarigoldOutlineView::autoLocatorCallback()
{
    const QString typed = m_autoLocatorString;
    m_autoLocatorString.clear();
    m_autoLocatorTimer = 0;
    if (m_delegate)
        m_delegate->autoLocator(typed);
}

// --- drag and drop

Qt::DropActions QuillMarigoldOutlineView::draggingSourceOperationMaskForLocal(bool local)
{
    return local ? Qt::CopyAction | Qt::MoveAction | Qt::LinkAction : Qt::CopyAction;
}

// Collects the selected items, lets the delegate write them into the mime data and runs the drag
// until it ends. The shared pointers in items keep the secrets alive meanwhile, even if the drop
// changes the tree.
void QuillMarigoldOutlineView::startDrag(Qt::DropActions)
{
    // Not the inherited drag: after a move it removes the source rows, while here the drop side
    // has moved the secrets already.
    QPointer<OutlineViewDelegate> delegate = m_delegate;
    if (!delegate)
        return;
    std::vector<Secret::Ptr> items;
    for (Secret *secret : selectedItems())
        if (secret)
            items.push_back(secret->shared_from_this());
    if (items.empty())
        return;
    auto *mime = new QMimeData;
    if (!delegate->outlineViewWriteItemsToPasteboard(items, mime)) {
        // The mime data belongs to this method until setMimeData hands it to the drag, so it has
        // to be deleted on this path.
        delete mime;
        return;
    }
    auto *drag = new QDrag(this);
    drag->setMimeData(mime);
    // Only the topmost selected row is pictured, since the items are in row order. A row of 200 by
    // 20 is held at (50, 10).
    if (const int row = rowForItem(items.front().get()); row >= 0) {
        const QRect rect = visualRect(indexAtRow(row));
        drag->setPixmap(viewport()->grab(rect));
        drag->setHotSpot(QPoint(rect.width() / 4, rect.height() / 2));
    }
    // A drop in another program takes the names as text; nothing is ever removed here afterwards,
    // so whatever that program answers it gets a copy.
    QPointer<QuillMarigoldOutlineView> self(this);
    drag->exec(draggingSourceOperationMaskForLocal(true), Qt::MoveAction);
    if (delegate)
        delegate->outlineViewDraggingSessionEnded();
    if (self) {
        self->stopAutoScroll();
        self->setState(NoState);
    }
}

// Divides the row under the pointer into an upper edge, a lower edge and a middle. The child index
// it returns counts the folder's visible children, as it comes from the model's rows.
QuillMarigoldOutlineView::DropProposal QuillMarigoldOutlineView::proposedDrop(const QPoint &point) const
{
    const QModelIndex index = indexAt(point);
    // Over empty space the proposal is the root itself: a null item with child index -1.
    if (!index.isValid())
        return {};
    Secret *secret = QuillMarigoldOutlineModel::secretAt(index);
    const Secret::Ptr parentItem =
        index.parent().isValid() ? QuillMarigoldOutlineModel::secretAt(index.parent())->shared_from_this()
                                 : nullptr;
    const QRect rect = visualRect(index);
    // The edge is about a row height divided by 5.5, kept between 2 and 12 pixels. A 22 pixel row
    // gets 4: offsets 0 to 3 are above, 18 to 21 below, and 4 to 17 onto a folder. On an entry the
    // middle is split instead, 4 to 9 above and 10 to 17 below.
    const int margin = std::clamp(int(rect.height() / 5.5 + 0.5), 2, 12);
    enum { Above, Below, Onto } where;
    if (point.y() - rect.top() < margin)
        where = Above;
    else if (rect.bottom() - point.y() < margin)
        where = Below;
    else if (secret->isFolder())
        where = Onto;
    else
        where = point.y() < rect.center().y() ? Above : Below;

    switch (where) {
    case Above:
        return {parentItem, index.row()};
    case Below:
        // Below an open folder is before its first child.
        if (secret->isFolder() && isExpanded(index) && m_model->rowCount(index) > 0)
            return {secret->shared_from_this(), 0};
        return {parentItem, index.row() + 1};
    case Onto:
        break;
    }
    return {secret->shared_from_this(), -1};
}

Qt::DropAction QuillMarigoldOutlineView::validate(QDropEvent *event, DropProposal &drop)
{
    drop = proposedDrop(event->position().toPoint());
    if (!m_delegate)
        return Qt::IgnoreAction;
    const Qt::DropAction operation = m_delegate->outlineViewValidateDrop(event->mimeData(), drop.item,
                                                                         drop.childIndex, event->modifiers());
    // An operation the drag source does not offer becomes IgnoreAction, which both callers treat
    // as a refusal. The proposal is filled in either way.
    return event->possibleActions() & operation ? operation : Qt::IgnoreAction;
}

void QuillMarigoldOutlineView::dragEnterEvent(QDragEnterEvent *event)
{
    QTreeView::dragEnterEvent(event);
    // Every move over the outline is asked about; the enter only needs a type the outline reads.
    const QMimeData *mime = event->mimeData();
    // Runs after the inherited handler so that this decision replaces its own. The enter must be
    // accepted, or Qt sends no move events for the drag, and a folder held over opens only in
    // DraggingState.
    const bool readable =
        m_model->showsRows() &&
        (mime->hasFormat(QString::fromLatin1(QuillMarigoldOutlineModel::secretDragType)) || mime->hasUrls());
    if (readable) {
        setState(DraggingState);
        event->accept();
    } else {
        event->ignore();
    }
}

void QuillMarigoldOutlineView::dragMoveEvent(QDragMoveEvent *event)
{
    // The inherited handling scrolls at the edges and opens a folder held over.
    QTreeView::dragMoveEvent(event);
    DropProposal drop;
    const Qt::DropAction operation = validate(event, drop);
    if (operation == Qt::IgnoreAction) {
        clearDropIndicator();
        event->ignore();
        return;
    }
    // Set after the inherited handler and the delegate have answered, so the indicator shows the
    // drop as validated, and the accept below overrides what the inherited handler decided.
    m_dropIndicator = drop;
    m_dropIndicatorShown = true;
    viewport()->update();
    event->setDropAction(operation);
    event->accept();
}

void QuillMarigoldOutlineView::dragLeaveEvent(QDragLeaveEvent *event)
{
    QTreeView::dragLeaveEvent(event);
    clearDropIndicator();
}

// The drop is validated again at its own position instead of reusing the last move's answer. The
// inherited dropEvent is not called, since it would pass the data to the model; the delegate
// carries out the drop.
void QuillMarigoldOutlineView::dropEvent(QDropEvent *event)
{
    DropProposal drop;
    const Qt::DropAction operation = validate(event, drop);
    // Stops the scrolling and the folder timer of the drag.
    QDragLeaveEvent leave;
    QTreeView::dragLeaveEvent(&leave);
    // Cleared before the delegate acts, because the drop may change the tree that the indicator
    // refers to; the local proposal still holds the target.
    clearDropIndicator();
    QPointer<OutlineViewDelegate> delegate = m_delegate;
    if (operation == Qt::IgnoreAction || !delegate ||
        !delegate->outlineViewAcceptDrop(event->mimeData(), drop.item, drop.childIndex, event->modifiers())) {
        event->ignore();
        return;
    }
    event->setDropAction(operation);
    event->accept();
}

void QuillMarigoldOutlineView::clearDropIndicator()
{
    if (!m_dropIndicatorShown)
        return;
    m_dropIndicatorShown = false;
    // Also releases the indicator's shared hold on the target folder.
    m_dropIndicator = {};
    viewport()->update();
}

// A height of 0 means a line between rows and any other height a box around the target; paintEvent
// relies on this.
QRect QuillMarigoldOutlineView::dropIndicatorRect() const
{
    const QModelIndex folder = m_model->indexOf(m_dropIndicator.item.get());
    const int width = viewport()->width();
    // Onto a folder the box covers its full row; onto the root it covers the viewport, inset by
    // one pixel.
    if (m_dropIndicator.childIndex < 0) {
        if (!folder.isValid())
            return viewport()->rect().adjusted(1, 1, -1, -1);
        const QRect row = visualRect(folder);
        return QRect(0, row.top(), width, row.height());
    }
    const int count = m_model->rowCount(folder);
    if (count == 0)
        return QRect(0, folder.isValid() ? visualRect(folder).bottom() + 1 : 0, width, 0);
    if (m_dropIndicator.childIndex < count) {
        const QRect child = visualRect(m_model->index(m_dropIndicator.childIndex, 0, folder));
        return QRect(child.left(), child.top(), width - child.left(), 0);
    }
    // After the last child: below everything shown inside it.
    QModelIndex last = m_model->index(count - 1, 0, folder);
    const int left = visualRect(last).left();
    // Follows the last child down through open folders to the lowest shown row. If the last child
    // b is open and ends with c, the line runs below c but starts at b's indent, which shows that
    // the drop lands beside b.
    while (isExpanded(last) && m_model->rowCount(last) > 0)
        last = m_model->index(m_model->rowCount(last) - 1, 0, last);
    return QRect(left, visualRect(last).bottom() + 1, width - left, 0);
}

void QuillMarigoldOutlineView::paintEvent(QPaintEvent *event)
{
    // The rows are painted first so that the indicator lies on top of them.
    QTreeView::paintEvent(event);
    if (!m_dropIndicatorShown)
        return;
    QPainter painter(viewport());
    painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
    const QRect rect = dropIndicatorRect();
    if (rect.height() == 0)
        painter.drawLine(rect.topLeft(), rect.topRight());
    else
        painter.drawRect(rect.adjusted(0, 0, -1, -1));
}
