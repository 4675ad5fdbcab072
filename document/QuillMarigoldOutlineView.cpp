#include "document/QuillMarigoldOutlineView.h"

#include <QHeaderView>
#include <QItemSelectionModel>

#include <algorithm>

QuillMarigoldOutlineView::QuillMarigoldOutlineView(QWidget *parent)
    : QTreeView(parent), m_model(new QuillMarigoldOutlineModel(this))
{
    setModel(m_model);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    setUniformRowHeights(true);
    header()->setStretchLastSection(true);
    header()->setSectionsClickable(true);
}

QModelIndex QuillMarigoldOutlineView::indexAtRow(int row) const
{
    if (row < 0)
        return {};
    QModelIndex index = m_model->index(0, 0);
    for (int i = 0; i < row && index.isValid(); ++i)
        index = indexBelow(index);
    return index;
}

int QuillMarigoldOutlineView::numberOfRows() const
{
    int rows = 0;
    for (QModelIndex index = m_model->index(0, 0); index.isValid(); index = indexBelow(index))
        ++rows;
    return rows;
}

int QuillMarigoldOutlineView::rowForItem(const Secret *secret) const
{
    const QModelIndex wanted = m_model->indexOf(secret);
    if (!wanted.isValid())
        return -1;
    for (QModelIndex parent = wanted.parent(); parent.isValid(); parent = parent.parent())
        if (!isExpanded(parent))
            return -1;
    int row = 0;
    for (QModelIndex index = m_model->index(0, 0); index.isValid(); index = indexBelow(index), ++row)
        if (index == wanted)
            return row;
    return -1;
}

Secret *QuillMarigoldOutlineView::itemAtRow(int row) const
{
    return QuillMarigoldOutlineModel::secretAt(indexAtRow(row));
}

QList<int> QuillMarigoldOutlineView::selectedRows() const
{
    QList<int> rows;
    if (!selectionModel())
        return rows;
    int row = 0;
    for (QModelIndex index = m_model->index(0, 0); index.isValid(); index = indexBelow(index), ++row)
        if (selectionModel()->isSelected(index))
            rows.append(row);
    return rows;
}

void QuillMarigoldOutlineView::selectRow(int row, bool extend)
{
    const QModelIndex index = indexAtRow(row);
    if (!index.isValid())
        return;
    const auto flags = (extend ? QItemSelectionModel::Select : QItemSelectionModel::ClearAndSelect) |
                       QItemSelectionModel::Rows;
    selectionModel()->select(index, flags);
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
}

void QuillMarigoldOutlineView::deselectAll()
{
    selectionModel()->clearSelection();
}

void QuillMarigoldOutlineView::scrollRowToVisible(int row)
{
    const QModelIndex index = indexAtRow(row);
    if (index.isValid())
        scrollTo(index);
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

void QuillMarigoldOutlineView::endEditing()
{
    if (QWidget *editor = indexWidget(currentIndex()); editor && state() == EditingState) {
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}
