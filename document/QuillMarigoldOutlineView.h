// The outline of a document's tree: a tree view over QuillMarigoldOutlineModel, several rows
// selectable, one name column whose header shows the sort mode.
#pragma once

#include "document/QuillMarigoldOutlineModel.h"

#include <QTreeView>

class QuillMarigoldDocument;

class QuillMarigoldOutlineView : public QTreeView
{
    Q_OBJECT
  public:
    explicit QuillMarigoldOutlineView(QWidget *parent = nullptr);

    QuillMarigoldOutlineModel *outlineModel() const { return m_model; }

    // Rows as the outline shows them, top to bottom (expanded folders' children included).
    int numberOfRows() const;
    int rowForItem(const Secret *secret) const;
    Secret *itemAtRow(int row) const;
    // Selected rows in ascending order.
    QList<int> selectedRows() const;
    void selectRow(int row, bool extend);
    void deselectAll();
    void scrollRowToVisible(int row);

    bool isItemExpanded(const Secret *secret) const;
    void expandItem(const Secret *secret);
    void collapseItem(const Secret *secret);
    // Ends a rename in progress, keeping the typed name.
    void endEditing();

  private:
    QModelIndex indexAtRow(int row) const;

    QuillMarigoldOutlineModel *m_model;
};
