// The outline's model over a tree of secrets: each folder's visible children in the tree's order,
// one column with the name, the folder or entry icon, and the header that shows the sort mode.
// A model index points at its Secret. The tree changes under the model (the document reloads
// afterwards), so the model itself keeps every node it handed out an index for alive until the
// next reload has moved the view's persistent indexes off removed nodes.
#pragma once

#include "store/RootSecret.h"

#include <QAbstractItemModel>
#include <QIcon>

#include <unordered_map>

class QuillMarigoldOutlineModel : public QAbstractItemModel
{
    Q_OBJECT
  public:
    explicit QuillMarigoldOutlineModel(QObject *parent = nullptr);

    // A null root, or a locked document's (hidden) one, shows no rows.
    void setRoot(const RootSecret::Ptr &root);
    RootSecret::Ptr root() const { return m_root; }
    void setShowsRows(bool shows);
    bool showsRows() const { return m_showsRows; }

    void setIcons(const QIcon &folder, const QIcon &entry);
    // The header of the name column: title, indicator image and highlight.
    void setHeader(const QString &title, const QIcon &indicator, bool highlighted);
    QString headerTitle() const { return m_headerTitle; }
    bool isHeaderHighlighted() const { return m_headerHighlighted; }
    bool hasHeaderIndicator() const { return !m_headerIndicator.isNull(); }

    // The row of a secret, or an invalid index when the outline does not show it (hidden, or below
    // a folder the outline does not show).
    QModelIndex indexOf(const Secret *secret) const;
    static Secret *secretAt(const QModelIndex &index);

    // Rebuilds every row (the tree changed under the model).
    void reloadData();
    // The item's row again, and the rows below it when children is set.
    void reloadItem(const Secret *secret, bool children);

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    bool hasChildren(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    // What the outline accepts dropped: secrets dragged from an outline, and files.
    QStringList mimeTypes() const override;

    // The private drag type of secrets; the drag carries only this marker.
    static constexpr const char *secretDragType = "QuillMarigoldSecretOutlineViewPboardType";

  private:
    const Secret *nodeFor(const QModelIndex &index) const;
    QModelIndex makeIndex(int row, const Secret *secret) const;
    void relayout();
    void forgetHandedOut();

    RootSecret::Ptr m_root;
    mutable std::unordered_map<const Secret *, Secret::Ptr> m_handedOut;
    bool m_showsRows = true;
    QIcon m_folderIcon;
    QIcon m_entryIcon;
    QString m_headerTitle;
    QIcon m_headerIndicator;
    bool m_headerHighlighted = false;
};
