// The outline's model over a tree of secrets: each folder's visible children in the tree's order,
// one column with the name, the folder or entry icon, and the header that shows the sort mode.
// A model index points at its Secret.
//
// The tree changes under the model and the document reloads afterwards, so the model answers from
// what it last read of each folder: the folder's visible children in an array, and each shown
// secret's folder and row. A row, a parent and an index are then one look-up each, and the nodes
// the arrays hold stay alive until the next reload has moved the view's persistent indexes off
// removed nodes. A folder is read again only when it is reloaded: after its children or their
// visible flags change (a quick filter), the document calls updateSecret for that folder (or for
// the whole tree) and the rows follow.
#pragma once

#include "store/RootSecret.h"

#include <QAbstractItemModel>
#include <QIcon>
#include <QPointer>

#include <unordered_map>
#include <vector>

class OutlineViewDelegate;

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
    // The delegate that renames; without one the names cannot be edited.
    void setDelegate(OutlineViewDelegate *delegate);

    void setIcons(const QIcon &folder, const QIcon &entry);
    // The header of the name column: title, indicator image and highlight.
    void setHeader(const QString &title, const QIcon &indicator, bool highlighted);
    QString headerTitle() const { return m_headerTitle; }
    bool isHeaderHighlighted() const { return m_headerHighlighted; }
    bool hasHeaderIndicator() const { return !m_headerIndicator.isNull(); }

    // The row of a secret, or an invalid index when the outline does not show it (hidden, or below
    // a folder the outline does not show).
    QModelIndex indexOf(const Secret *secret) const;
    // The same for a secret whose folder the model has read already, else an invalid index; reads
    // no folder. The view can show as expanded only a folder whose row the model made.
    QModelIndex indexIfRead(const Secret *secret) const;
    static Secret *secretAt(const QModelIndex &index);

    // Reads every folder again (the tree changed under the model).
    void reloadData();
    // The item's row again, and, when children is set, its folder's rows and everything below
    // them. A secret whose row moved (a rename re-sorted its folder) moves with a layout change.
    void reloadItem(const Secret *secret, bool children);

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    bool hasChildren(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    // A new name for the secret, through the delegate's rename.
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    // What the outline accepts dropped: secrets dragged from an outline, and files.
    QStringList mimeTypes() const override;
    Qt::DropActions supportedDropActions() const override;
    Qt::DropActions supportedDragActions() const override;

    // The private drag type of secrets; the drag carries only this marker.
    static constexpr const char *secretDragType = "QuillMarigoldSecretOutlineViewPboardType";

  private:
    // What the model last read of one folder.
    struct Folder {
        std::vector<Secret::Ptr> visible;
    };
    // Where a shown secret stands: its folder and its row there.
    struct Slot {
        const Secret *folder;
        int row;
    };

    const Secret *nodeFor(const QModelIndex &index) const;
    const Folder &folderFor(const Secret *folder) const;
    // Forgets what was read below folder (null: everything), keeping the nodes alive in graveyard.
    void forget(const Secret *folder, std::vector<Secret::Ptr> &graveyard);
    // Moves the persistent indexes to where their secrets stand now.
    void relayout(const Secret *folder);
    bool liveRowsDiffer(const Secret *folder) const;

    RootSecret::Ptr m_root;
    mutable std::unordered_map<const Secret *, Folder> m_folders;
    mutable std::unordered_map<const Secret *, Slot> m_slots;
    bool m_showsRows = true;
    QPointer<OutlineViewDelegate> m_delegate;
    QIcon m_folderIcon;
    QIcon m_entryIcon;
    QString m_headerTitle;
    QIcon m_headerIndicator;
    bool m_headerHighlighted = false;
};
