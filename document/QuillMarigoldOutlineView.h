// The outline of a document's tree: a tree view over QuillMarigoldOutlineModel, several rows
// selectable, one name column whose header shows the sort mode. Keys of its own (Return renames,
// Right and Left open and close folders, Delete deletes, Tab leaves the outline), a type-ahead that
// hands the letters typed within half a second to the delegate, and drags and drops that the
// delegate decides: the view only proposes where a drop goes and never removes rows itself.
#pragma once

#include "document/OutlineViewDelegate.h"
#include "document/QuillMarigoldOutlineModel.h"
#include "platform/ui/RunLoop.h"

#include <QPointer>
#include <QTreeView>

#include <unordered_map>
#include <vector>

class QuillMarigoldOutlineView : public QTreeView
{
    Q_OBJECT
  public:
    explicit QuillMarigoldOutlineView(QWidget *parent = nullptr);
    ~QuillMarigoldOutlineView() override;

    QuillMarigoldOutlineModel *outlineModel() const { return m_model; }
    // The delegate that answers the type-ahead, renames and decides drops.
    void setDelegate(OutlineViewDelegate *delegate);
    OutlineViewDelegate *delegate() const { return m_delegate; }

    // Rows as the outline shows them, top to bottom (expanded folders' children included).
    int numberOfRows() const;
    int rowForItem(const Secret *secret) const;
    Secret *itemAtRow(int row) const;
    // Selected rows in ascending order.
    QList<int> selectedRows() const;
    // How many rows are selected, and the item of the one when exactly one is; without laying out
    // the rows.
    int numberOfSelectedRows() const;
    // The selected items in row order; a few are ordered by their places in the tree, many by
    // the laid-out rows.
    std::vector<Secret *> selectedItems() const;
    Secret *singleSelectedItem() const;
    // The row the selection grew by last (the current row while it is selected), -1 for none.
    int selectedRow() const;
    void selectRow(int row, bool extend);
    // Selects the item's row (added to the selection when extending) without laying out the rows;
    // false when the item has no row (hidden, or inside a closed folder).
    bool selectItem(const Secret *secret, bool extend);
    // Selects the rows of those that have one, all in one change, the last of them current;
    // answers how many rows were selected (none selected when none has a row).
    int selectItems(const std::vector<const Secret *> &secrets);
    void scrollItemToVisible(const Secret *secret);
    void deselectAll();
    // Opens the name of the row for editing, all of it selected.
    void editRow(int row);

    bool isItemExpanded(const Secret *secret) const;
    void expandItem(const Secret *secret);
    void collapseItem(const Secret *secret);
    // Collapses the folder when the view has a row for it; reads no folder to find out.
    void collapseItemIfRead(const Secret *secret);
    // The next relayout waits for the event loop, so that many expansions in a row cost one.
    void deferItemsLayout() { scheduleDelayedItemsLayout(); }
    // Ends a rename in progress, keeping the typed name.
    void endEditing();
    bool isEditing() const { return state() == EditingState; }

    // The letters collected for the type-ahead since the last search.
    const QString &autoLocatorString() const { return m_autoLocatorString; }
    // The pending type-ahead timer fired: the delegate searches, the letters are forgotten.
    void autoLocatorCallback();
    static constexpr double autoLocatorDelay = 0.5;

    // What a drag from here offers: every operation inside the program, Copy to other programs.
    static Qt::DropActions draggingSourceOperationMaskForLocal(bool local);

    // Where a drop at a point of the viewport goes before the delegate looks at it: the folder
    // (null for the root) and the child index (-1 onto the folder itself).
    struct DropProposal {
        Secret::Ptr item;
        int childIndex = -1;
    };
    DropProposal proposedDrop(const QPoint &viewportPoint) const;

  Q_SIGNALS:
    // Delete or Backspace: the selection is to be deleted.
    void deleteRequested();
    // A plain Tab (or with Alt): the focus is to leave the outline.
    void tabPressed();

  protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    // Every relayout of the view, expandAll and collapseAll included, reads the rows afresh.
    void doItemsLayout() override;

  private:
    QModelIndex indexAtRow(int row) const;
    // The index has a row: every folder above it is open.
    bool isShown(const QModelIndex &index) const;
    void selectIndex(const QModelIndex &index, bool extend);
    void rowsChanged();
    void buildRows() const;
    void collapsedItem(const QModelIndex &index);
    // Asks the delegate about a drop at the event's point; the indicator follows the answer.
    Qt::DropAction validate(QDropEvent *event, DropProposal &drop);
    void clearDropIndicator();
    QRect dropIndicatorRect() const;

    QuillMarigoldOutlineModel *m_model;
    QPointer<OutlineViewDelegate> m_delegate;
    QString m_autoLocatorString;
    platform::ui::DelayedCallId m_autoLocatorTimer = 0;

    // The shown rows, read again after any expansion or layout change.
    mutable std::vector<Secret *> m_rows;
    mutable std::unordered_map<const Secret *, int> m_rowOf;
    mutable bool m_rowsValid = false;

    bool m_dropIndicatorShown = false;
    DropProposal m_dropIndicator;
};
