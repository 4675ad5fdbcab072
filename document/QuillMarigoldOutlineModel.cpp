/*
 * Presents a tree of Secret nodes to a Qt view as a one-column item model, with the root itself
 * standing behind the invalid index. A folder's visible children are read the first time they are
 * asked for and kept in m_folders, while m_slots records the folder and row of each child, so that
 * going from a node back to its index needs no search among siblings. An index carries the bare
 * node pointer, and the shared pointers in m_folders keep that node alive. The cached rows do not
 * follow the tree by themselves: after a change, reloadData or reloadItem drops what is stale and
 * moves the persistent indexes. Renames and header state pass through without touching the rows.
 */
#include "document/QuillMarigoldOutlineModel.h"

#include "document/OutlineViewDelegate.h"

#include <QFont>

QuillMarigoldOutlineModel::QuillMarigoldOutlineModel(QObject *parent) : QAbstractItemModel(parent)
{
}

// Both caches are keyed by node addresses of the old tree, so they go inside the reset. A reset
// also invalidates the view's persistent indexes, which relayout would carry over.
void QuillMarigoldOutlineModel::setRoot(const RootSecret::Ptr &root)
{
    beginResetModel();
    m_root = root;
    m_folders.clear();
    m_slots.clear();
    endResetModel();
}

void QuillMarigoldOutlineModel::setShowsRows(bool shows)
{
    // An unchanged value must not reach the reset below, which would cost the view its expanded
    // items and selection.
    if (shows == m_showsRows)
        return;
    beginResetModel();
    m_showsRows = shows;
    m_folders.clear();
    m_slots.clear();
    endResetModel();
}

void QuillMarigoldOutlineModel::setIcons(const QIcon &folder, const QIcon &entry)
{
    m_folderIcon = folder;
    m_entryIcon = entry;
    // With no rows the last row would be -1, which gives no valid index to announce.
    if (rowCount() > 0)
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, 0), {Qt::DecorationRole});
}

void QuillMarigoldOutlineModel::setHeader(const QString &title, const QIcon &indicator, bool highlighted)
{
    m_headerTitle = title;
    m_headerIndicator = indicator;
    m_headerHighlighted = highlighted;
    Q_EMIT headerDataChanged(Qt::Horizontal, 0, 0);
}

const Secret *QuillMarigoldOutlineModel::nodeFor(const QModelIndex &index) const
{
    // Hiding the rows works through this one test: the invalid index then has no node, so index,
    // rowCount and hasChildren all report an empty model while m_root stays set.
    if (!index.isValid())
        return m_showsRows ? m_root.get() : nullptr;
    return static_cast<const Secret *>(index.internalPointer());
}

// Unlike nodeFor, this gives null for the invalid index, so the root is never named, edited or
// decorated as a row.
Secret *QuillMarigoldOutlineModel::secretAt(const QModelIndex &index)
{
    return index.isValid() ? static_cast<Secret *>(index.internalPointer()) : nullptr;
}

const QuillMarigoldOutlineModel::Folder &QuillMarigoldOutlineModel::folderFor(const Secret *folder) const
{
    const auto found = m_folders.find(folder);
    if (found != m_folders.end())
        return found->second;
    Folder &read = m_folders[folder];
    // The table grows by this count: with 100 slots held, 30 children and 127 buckets, 130 exceeds
    // 127 and room for 260 is reserved.
    const std::vector<Secret::Ptr> children = folder->childrenEnumerator();
    // Grown in steps, not by each folder, or reading many small folders would rehash every time.
    if (m_slots.size() + children.size() > m_slots.bucket_count())
        m_slots.reserve(2 * (m_slots.size() + children.size()));
    read.visible.reserve(children.size());
    for (const Secret::Ptr &child : children) {
        if (!child->isVisible())
            continue;
        // Rows count visible children only: of A, hidden B and C, A gets row 0 and C row 1.
        // Assigning matters for a node that moved here from a folder still cached, since its old
        // slot must give way to this one.
        m_slots.insert_or_assign(child.get(), Slot{folder, int(read.visible.size())});
        read.visible.push_back(child);
    }
    return read;
}

// Gives an invalid index for null, for the root and for a node that is hidden, lies under a hidden
// folder or belongs to another tree. It may read folders on the way, so a call can fill the
// caches.
QModelIndex QuillMarigoldOutlineModel::indexOf(const Secret *secret) const
{
    if (!secret || !m_root || !m_showsRows || secret == m_root.get())
        return {};
    auto slot = m_slots.find(secret);
    if (slot == m_slots.end()) {
        // Not read yet: its folders are read from the root down, as the outline would reach it.
        std::vector<const Secret *> folders;
        // The climb collects the nearest folder first, hence the reversed walk below. For root > A
        // > B > secret it holds B, A; reading the root gives A its slot, reading A gives B its
        // slot, and reading B reaches the secret. Running out of parents before the root means the
        // node is not in this tree.
        Secret::Ptr parentNode = secret->parent();
        for (; parentNode && parentNode.get() != m_root.get(); parentNode = parentNode->parent())
            folders.push_back(parentNode.get());
        if (!parentNode)
            return {};
        folderFor(m_root.get());
        for (auto it = folders.rbegin(); it != folders.rend(); ++it) {
            if (!m_slots.contains(*it))
                return {};
            folderFor(*it);
        }
        slot = m_slots.find(secret);
        if (slot == m_slots.end())
            return {};
    }
    // Shown only when every folder above it is.
    for (const Secret *folder = slot->second.folder; folder != m_root.get();) {
        const auto above = m_slots.find(folder);
        if (above == m_slots.end())
            return {};
        folder = above->second.folder;
    }
    return createIndex(slot->second.row, 0, const_cast<Secret *>(secret));
}

// Never reads a folder for a node without a slot; until one is found, the pointer serves only as a
// key.
QModelIndex QuillMarigoldOutlineModel::indexIfRead(const Secret *secret) const
{
    return m_slots.contains(secret) ? indexOf(secret) : QModelIndex();
}

// Drops the cached rows of a folder and of the folders below it, or of the whole tree for null.
// The dropped nodes are handed to the graveyard, whose owner decides how long they live.
void QuillMarigoldOutlineModel::forget(const Secret *folder, std::vector<Secret::Ptr> &graveyard)
{
    if (!folder) {
        for (auto &[node, read] : m_folders)
            graveyard.insert(graveyard.end(), read.visible.begin(), read.visible.end());
        m_folders.clear();
        m_slots.clear();
        return;
    }
    const auto found = m_folders.find(folder);
    if (found == m_folders.end())
        return;
    // Taken out before the erase destroys the entry; the recursion erases further entries, so
    // nothing here may refer into m_folders.
    std::vector<Secret::Ptr> children = std::move(found->second.visible);
    m_folders.erase(found);
    for (const Secret::Ptr &child : children) {
        const auto slot = m_slots.find(child.get());
        // A child since read under another folder has its slot there. If it moved from A to B,
        // forgetting A must leave the slot that names B.
        if (slot != m_slots.end() && slot->second.folder == folder)
            m_slots.erase(slot);
        if (child->isFolder())
            forget(child.get(), graveyard);
    }
    graveyard.insert(graveyard.end(), children.begin(), children.end());
}

void QuillMarigoldOutlineModel::reloadData()
{
    relayout(nullptr);
}

// Compares the cached rows with the live visible children, in order. Shown A, B against live A, C,
// B differs at row 1.
bool QuillMarigoldOutlineModel::liveRowsDiffer(const Secret *folder) const
{
    const auto found = m_folders.find(folder);
    if (found == m_folders.end())
        return false; // never read: nothing shown to move
    const std::vector<Secret::Ptr> &shown = found->second.visible;
    std::size_t row = 0;
    for (const Secret::Ptr &child : folder->childrenEnumerator()) {
        if (!child->isVisible())
            continue;
        if (row >= shown.size() || shown[row] != child)
            return true;
        ++row;
    }
    // Catches rows lost from the end: shown A, B, C against live A, B matches twice and stops at
    // 2, not 3.
    return row != shown.size();
}

void QuillMarigoldOutlineModel::reloadItem(const Secret *secret, bool children)
{
    // The root has no row of its own, so without its children there is nothing to refresh.
    if (!secret || secret == m_root.get()) {
        if (children)
            relayout(nullptr);
        return;
    }
    if (children && secret->isFolder()) {
        relayout(secret);
        return;
    }
    // The change may also have moved or hidden the item, and dataChanged cannot express that; the
    // rows around it are compared first.
    const Secret::Ptr folder = secret->parent();
    if (folder && liveRowsDiffer(folder.get())) {
        relayout(folder.get());
        return;
    }
    const QModelIndex item = indexOf(secret);
    if (item.isValid())
        Q_EMIT dataChanged(item, item);
}

void QuillMarigoldOutlineModel::relayout(const Secret *folder)
{
    // The view keeps its expanded items, its selection and an open editor through persistent
    // indexes; each moves to where its secret stands now, or goes when the secret is no longer
    // shown. The nodes read before stay alive until then, so every pointer followed is a live node.
    Q_EMIT layoutAboutToBeChanged();
    std::vector<Secret::Ptr> graveyard;
    forget(folder, graveyard);
    // Taken after the signal, because views may create persistent indexes in answer to it. The two
    // lists must match entry by entry, so a node no longer shown keeps its place as an invalid
    // index.
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex &index : before)
        after.append(indexOf(secretAt(index)));
    changePersistentIndexList(before, after);
    Q_EMIT layoutChanged();
}

QModelIndex QuillMarigoldOutlineModel::index(int row, int column, const QModelIndex &parent) const
{
    const Secret *node = nodeFor(parent);
    if (!node || column != 0 || row < 0 || !node->isFolder())
        return {};
    const Folder &read = folderFor(node);
    if (std::size_t(row) >= read.visible.size())
        return {};
    return createIndex(row, 0, read.visible[std::size_t(row)].get());
}

// The answer is the folder's own position, hence the second lookup: for an entry at row 4 of a
// folder at top-level row 2, the result has row 2. Children of the root get the invalid index.
QModelIndex QuillMarigoldOutlineModel::parent(const QModelIndex &child) const
{
    const Secret *node = secretAt(child);
    if (!node)
        return {};
    const auto slot = m_slots.find(node);
    if (slot == m_slots.end() || slot->second.folder == m_root.get())
        return {};
    const Secret *folder = slot->second.folder;
    const auto above = m_slots.find(folder);
    if (above == m_slots.end())
        return {};
    return createIndex(above->second.row, 0, const_cast<Secret *>(folder));
}

int QuillMarigoldOutlineModel::rowCount(const QModelIndex &parent) const
{
    if (parent.column() > 0)
        return 0;
    const Secret *node = nodeFor(parent);
    return node && node->isFolder() ? int(folderFor(node).visible.size()) : 0;
}

int QuillMarigoldOutlineModel::columnCount(const QModelIndex &) const
{
    return 1;
}

// For a valid index the answer comes without rowCount, so drawing a collapsed folder does not read
// its children.
bool QuillMarigoldOutlineModel::hasChildren(const QModelIndex &parent) const
{
    const Secret *node = nodeFor(parent);
    if (!node || !node->isFolder())
        return false;
    // A folder shows a disclosure triangle even when empty, as folders do.
    return parent.isValid() || rowCount(parent) > 0;
}

QVariant QuillMarigoldOutlineModel::data(const QModelIndex &index, int role) const
{
    const Secret *node = secretAt(index);
    if (!node)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
    case Qt::AccessibleTextRole:
        return node->name();
    case Qt::DecorationRole:
        return node->isFolder() ? m_folderIcon : m_entryIcon;
    default:
        return {};
    }
}

void QuillMarigoldOutlineModel::setDelegate(OutlineViewDelegate *delegate)
{
    m_delegate = delegate;
}

// The text goes to the delegate, and true says only that it was handed over. Without a delegate
// each edit is refused.
bool QuillMarigoldOutlineModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    Secret *node = secretAt(index);
    if (!node || role != Qt::EditRole || !m_delegate)
        return false;
    m_delegate->outlineViewSetObjectValueForTableColumnByItem(value.toString(), node);
    return true;
}

QVariant QuillMarigoldOutlineModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (section != 0 || orientation != Qt::Horizontal)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return m_headerTitle;
    case Qt::DecorationRole:
        return m_headerIndicator.isNull() ? QVariant() : QVariant(m_headerIndicator);
    case Qt::FontRole: {
        QFont font;
        font.setBold(m_headerHighlighted);
        return font;
    }
    default:
        return {};
    }
}

Qt::ItemFlags QuillMarigoldOutlineModel::flags(const QModelIndex &index) const
{
    const Secret *node = secretAt(index);
    // The invalid index is the empty area of the view; a drop there is allowed only while rows are
    // shown.
    if (!node)
        return m_showsRows ? Qt::ItemIsDropEnabled : Qt::NoItemFlags;
    const Qt::ItemFlags common =
        Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsDragEnabled;
    return node->isFolder() ? common | Qt::ItemIsDropEnabled : common | Qt::ItemNeverHasChildren;
}

QStringList QuillMarigoldOutlineModel::mimeTypes() const
{
    return {QString::fromLatin1(secretDragType), QStringLiteral("text/uri-list")};
}

Qt::DropActions QuillMarigoldOutlineModel::supportedDropActions() const
{
    return Qt::CopyAction | Qt::MoveAction;
}

// Link is offered for drags out of the view but is not among the actions accepted for drops.
Qt::DropActions QuillMarigoldOutlineModel::supportedDragActions() const
{
    return Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
}
