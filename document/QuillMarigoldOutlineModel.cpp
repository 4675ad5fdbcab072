#include "document/QuillMarigoldOutlineModel.h"

#include <QFont>
#include <QSet>

#include <vector>

QuillMarigoldOutlineModel::QuillMarigoldOutlineModel(QObject *parent) : QAbstractItemModel(parent)
{
}

void QuillMarigoldOutlineModel::setRoot(const RootSecret::Ptr &root)
{
    beginResetModel();
    m_root = root;
    endResetModel();
    forgetHandedOut();
}

void QuillMarigoldOutlineModel::forgetHandedOut()
{
    m_handedOut.clear();
}

QModelIndex QuillMarigoldOutlineModel::makeIndex(int row, const Secret *secret) const
{
    Secret *node = const_cast<Secret *>(secret);
    m_handedOut.try_emplace(secret, node->shared_from_this());
    return createIndex(row, 0, node);
}

void QuillMarigoldOutlineModel::setShowsRows(bool shows)
{
    if (shows == m_showsRows)
        return;
    beginResetModel();
    m_showsRows = shows;
    endResetModel();
    forgetHandedOut();
}

void QuillMarigoldOutlineModel::setIcons(const QIcon &folder, const QIcon &entry)
{
    m_folderIcon = folder;
    m_entryIcon = entry;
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
    if (!index.isValid())
        return m_showsRows ? m_root.get() : nullptr;
    return static_cast<const Secret *>(index.internalPointer());
}

Secret *QuillMarigoldOutlineModel::secretAt(const QModelIndex &index)
{
    return index.isValid() ? static_cast<Secret *>(index.internalPointer()) : nullptr;
}

QModelIndex QuillMarigoldOutlineModel::indexOf(const Secret *secret) const
{
    if (!secret || !m_root || !m_showsRows || secret == m_root.get() || !secret->isDescendantOf(m_root.get()))
        return {};
    if (!secret->isVisible())
        return {};
    const Secret::Ptr parentNode = secret->parent();
    const QModelIndex parentIndex =
        parentNode.get() == m_root.get() ? QModelIndex() : indexOf(parentNode.get());
    if (parentNode.get() != m_root.get() && !parentIndex.isValid())
        return {};
    const int rows = parentNode->childCount(true);
    for (int row = 0; row < rows; ++row)
        if (parentNode->childAtIndex(row, true).get() == secret)
            return makeIndex(row, secret);
    return {};
}

void QuillMarigoldOutlineModel::reloadData()
{
    relayout();
}

void QuillMarigoldOutlineModel::reloadItem(const Secret *secret, bool children)
{
    if (children) {
        relayout();
        return;
    }
    const QModelIndex item = indexOf(secret);
    if (item.isValid())
        Q_EMIT dataChanged(item, item);
}

void QuillMarigoldOutlineModel::relayout()
{
    // The view keeps its expanded items and its selection through persistent indexes; each is moved
    // to where its secret stands now, or dropped when the secret is gone from the shown tree. A
    // pointer is only followed once it is known to be a node of the tree.
    Q_EMIT layoutAboutToBeChanged();
    QSet<const void *> live;
    if (m_root && m_showsRows) {
        std::vector<const Secret *> pending{m_root.get()};
        while (!pending.empty()) {
            const Secret *node = pending.back();
            pending.pop_back();
            for (const Secret::Ptr &child : node->childrenEnumerator()) {
                live.insert(child.get());
                pending.push_back(child.get());
            }
        }
    }
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex &index : before)
        after.append(live.contains(index.internalPointer()) ? indexOf(secretAt(index)) : QModelIndex());
    changePersistentIndexList(before, after);
    Q_EMIT layoutChanged();
    // No index of the view points at a removed node any more.
    std::erase_if(m_handedOut, [&live](const auto &entry) { return !live.contains(entry.first); });
}

QModelIndex QuillMarigoldOutlineModel::index(int row, int column, const QModelIndex &parent) const
{
    const Secret *node = nodeFor(parent);
    if (!node || column != 0 || row < 0)
        return {};
    const Secret::Ptr child = node->childAtIndex(row, true);
    return child ? makeIndex(row, child.get()) : QModelIndex();
}

QModelIndex QuillMarigoldOutlineModel::parent(const QModelIndex &child) const
{
    const Secret *node = secretAt(child);
    if (!node)
        return {};
    const Secret::Ptr parentNode = node->parent();
    if (!parentNode || parentNode.get() == m_root.get())
        return {};
    return indexOf(parentNode.get());
}

int QuillMarigoldOutlineModel::rowCount(const QModelIndex &parent) const
{
    if (parent.column() > 0)
        return 0;
    const Secret *node = nodeFor(parent);
    return node && node->isFolder() ? node->childCount(true) : 0;
}

int QuillMarigoldOutlineModel::columnCount(const QModelIndex &) const
{
    return 1;
}

bool QuillMarigoldOutlineModel::hasChildren(const QModelIndex &parent) const
{
    const Secret *node = nodeFor(parent);
    // A folder shows a disclosure triangle even when empty, as folders do.
    return node && node->isFolder() && (parent.isValid() ? true : node->childCount(true) > 0);
}

QVariant QuillMarigoldOutlineModel::data(const QModelIndex &index, int role) const
{
    const Secret *node = secretAt(index);
    if (!node)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return node->name();
    case Qt::DecorationRole:
        return node->isFolder() ? m_folderIcon : m_entryIcon;
    default:
        return {};
    }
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
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

QStringList QuillMarigoldOutlineModel::mimeTypes() const
{
    return {QString::fromLatin1(secretDragType), QStringLiteral("text/uri-list")};
}
