#include "document/OutlineDataSource.h"

#include "document/QuillMarigoldOutlineView.h"
#include "document/QuillMarigoldTextView.h"
#include "platform/ui/Resources.h"

#include <QMimeData>
#include <QUrl>

#include <unordered_set>

using platform::ui::ChangeKind;

namespace
{

constexpr const char *privateSecretsMarker = "Private Secrets";

// The data source whose outline started the drag under way; one drag runs at a time in a program.
QPointer<OutlineDataSource> &dragSource()
{
    static QPointer<OutlineDataSource> source;
    return source;
}

QString privateType()
{
    return QString::fromLatin1(QuillMarigoldOutlineModel::secretDragType);
}

// The files of a drop from the file manager; addresses of anything else are not read.
QStringList localFilePaths(const QMimeData *info)
{
    QStringList paths;
    if (!info || !info->hasUrls())
        return paths;
    for (const QUrl &url : info->urls())
        if (url.isLocalFile() && !url.toLocalFile().isEmpty())
            paths.append(url.toLocalFile());
    return paths;
}

bool copyModifierHeld(Qt::KeyboardModifiers modifiers)
{
    return modifiers.testFlag(Qt::ControlModifier);
}

} // namespace

OutlineDataSource::OutlineDataSource(Host &host, QObject *parent) : OutlineViewDelegate(parent), m_host(host)
{
}

OutlineDataSource::~OutlineDataSource() = default;

// --- rows and renaming

qint32 OutlineDataSource::outlineViewNumberOfChildrenOfItem(const Secret *item) const
{
    if (m_host.isLocked() || !m_host.rootSecret())
        return 0;
    return (item ? item : m_host.rootSecret().get())->childCount(true);
}

Secret::Ptr OutlineDataSource::outlineViewChildOfItem(qint32 index, const Secret *item) const
{
    if (m_host.isLocked() || !m_host.rootSecret() || index < 0)
        return nullptr;
    return (item ? item : m_host.rootSecret().get())->childAtIndex(index, true);
}

void OutlineDataSource::outlineViewSetObjectValueForTableColumnByItem(const QString &value, Secret *item)
{
    if (!item)
        return;
    const Secret::Ptr remembered = m_host.lastSelectedSecret();
    const Secret::Ptr secret = item->shared_from_this();
    // The same name again is no change: nothing re-sorts and the document stays as clean as it was.
    if (value != secret->name()) {
        secret->setName(value);
        m_host.updateSecret(secret->parent().get(), true);
        m_host.updateChangeCount(ChangeKind::Done);
    }
    if (secret == remembered) {
        m_host.selectSecret(secret.get());
        QWidget *focus = nullptr;
        if (!secret->isFolder() && secret->wasJustCreated())
            focus = m_host.textView();
        if (!focus)
            focus = m_host.outlineView();
        if (focus)
            focus->setFocus(Qt::OtherFocusReason);
    }
    secret->setJustCreated(false);
}

// --- selection, expansion, sorting

void OutlineDataSource::outlineViewSelectionDidChange()
{
    m_host.storeTextView();
    m_host.setLastSelectedSecret(m_host.selectedSecret());
    m_host.updateTextView();
    m_host.setMetaInformationChanged(true);
}

void OutlineDataSource::outlineViewItemDidExpand(Secret *secret)
{
    if (!secret)
        return;
    secret->setExpandedFlag(true);
    m_host.setMetaInformationChanged(true);
}

void OutlineDataSource::outlineViewItemWillCollapse(Secret *secret)
{
    if (!secret)
        return;
    for (Secret::Ptr up = secret->parent(); up && up != m_host.rootSecret(); up = up->parent())
        if (!up->getExpandedFlag())
            return;
    secret->setExpandedFlag(false);
    m_host.setMetaInformationChanged(true);
}

bool OutlineDataSource::outlineViewShouldSelectTableColumn(int)
{
    // A locked document's tree is not reached, its order included.
    if (m_host.isLocked() || !m_host.rootSecret())
        return false;
    const std::vector<Secret::Ptr> selection = m_host.selectedSecrets();
    const qint32 mode = m_host.rootSecret()->getSortMode();
    m_host.rootSecret()->setSortMode(mode == -1 ? 1 : (mode == 1 ? 0 : -1));
    m_host.updateSecret(nullptr, true);
    m_host.selectSecrets(selection);
    m_host.updateSortModeDisplay();
    m_host.setMetaInformationChanged(true);
    return false;
}

// --- type-ahead

Secret::Ptr OutlineDataSource::findSecretWithPrefix(const Secret *folder, const QString &text)
{
    if (!folder)
        return nullptr;
    for (const Secret::Ptr &child : folder->childrenEnumerator()) {
        if (!child->isVisible())
            continue;
        if (child->name().size() >= text.size() && child->name().startsWith(text, Qt::CaseInsensitive))
            return child;
        if (child->isFolder())
            if (Secret::Ptr found = findSecretWithPrefix(child.get(), text))
                return found;
    }
    return nullptr;
}

void OutlineDataSource::autoLocator(const QString &typed)
{
    const Secret::Ptr found =
        m_host.isLocked() ? nullptr : findSecretWithPrefix(m_host.rootSecret().get(), typed);
    if (found)
        m_host.selectSecret(found.get());
    else
        platform::ui::beep();
}

// --- drag and drop

bool OutlineDataSource::outlineViewWriteItemsToPasteboard(const std::vector<Secret::Ptr> &items,
                                                          QMimeData *pasteboard)
{
    // A copy made from the drag carries the text being typed, not the text last stored.
    m_host.storeTextView();
    pasteboard->setData(privateType(), QByteArray(privateSecretsMarker));
    m_locallyDraggedSecrets = items;
    dragSource() = this;
    QStringList names;
    names.reserve(qsizetype(items.size()));
    for (const Secret::Ptr &item : items)
        names.append(item->name());
    pasteboard->setText(names.join(QLatin1Char('\n')));
    return true;
}

void OutlineDataSource::outlineViewDraggingSessionEnded()
{
    m_locallyDraggedSecrets.reset();
    if (dragSource() == this)
        dragSource() = nullptr;
}

std::vector<Secret::Ptr> OutlineDataSource::draggedSecrets(const QMimeData *info)
{
    if (!info || !info->hasFormat(privateType()))
        return {};
    OutlineDataSource *source = dragSource();
    if (!source || !source->m_locallyDraggedSecrets)
        return {};
    return *source->m_locallyDraggedSecrets;
}

Qt::DropAction OutlineDataSource::outlineViewValidateDrop(const QMimeData *info, Secret::Ptr &item,
                                                          qint32 &childIndex, Qt::KeyboardModifiers modifiers)
{
    if (m_host.isLocked() || !m_host.rootSecret() || !info)
        return Qt::IgnoreAction;
    const bool secrets = info->hasFormat(privateType());
    if (!secrets && localFilePaths(info).isEmpty())
        return Qt::IgnoreAction;

    const qint32 sortMode = m_host.rootSecret()->getSortMode();
    Secret::Ptr target = item == m_host.rootSecret() ? nullptr : item;
    // Onto an entry: nowhere while unsorted, else into the entry's folder. Onto no item is onto
    // the root, which is a folder, so that an empty unsorted document takes a drop too.
    if (childIndex < 0 && target && !target->isFolder()) {
        if (sortMode == 0)
            return Qt::IgnoreAction;
        target = target->parent();
        if (target == m_host.rootSecret())
            target = nullptr;
    }
    const std::vector<Secret::Ptr> dragged = secrets ? draggedSecrets(info) : std::vector<Secret::Ptr>();
    if (!dragged.empty()) {
        const std::unordered_set<const Secret *> draggedSet = [&] {
            std::unordered_set<const Secret *> set;
            for (const Secret::Ptr &secret : dragged)
                set.insert(secret.get());
            return set;
        }();
        // Never into a dragged secret or below it.
        for (Secret::Ptr folder = target; folder; folder = folder->parent())
            if (draggedSet.contains(folder.get()))
                return Qt::IgnoreAction;
    }
    item = target;
    if (sortMode != 0)
        childIndex = -1; // a sorted folder places the drop by its name
    if (!dragged.empty() && dragged.front()->root() == m_host.rootSecret())
        return copyModifierHeld(modifiers) ? Qt::CopyAction : Qt::MoveAction;
    return Qt::CopyAction;
}

bool OutlineDataSource::outlineViewAcceptDrop(const QMimeData *info, const Secret::Ptr &item,
                                              qint32 childIndex, Qt::KeyboardModifiers modifiers)
{
    if (m_host.isLocked() || !m_host.rootSecret() || !info)
        return false;
    const Secret::Ptr target = item ? item : Secret::Ptr(m_host.rootSecret());
    if (!target->isFolder())
        return false;
    // Every secret of the drop takes the number of the visible child it lands before (-1 appends),
    // so several dropped before a child end up in the reverse of their dragged order.
    qint32 number = -1;
    if (childIndex >= 0 && childIndex < target->childCount(true))
        number = qint32(target->childAtIndex(childIndex, true)->getNumber());

    if (info->hasFormat(privateType())) {
        const std::vector<Secret::Ptr> selection = m_host.selectedSecrets();
        const std::vector<Secret::Ptr> dragged = draggedSecrets(info);
        std::unordered_set<const Secret *> draggedSet;
        for (const Secret::Ptr &secret : dragged)
            draggedSet.insert(secret.get());
        const bool copyHeld = copyModifierHeld(modifiers);
        bool inserted = false;
        for (const Secret::Ptr &secret : dragged) {
            bool travelsWithFolder = false;
            for (Secret::Ptr up = secret->parent(); up && !travelsWithFolder; up = up->parent())
                travelsWithFolder = draggedSet.contains(up.get());
            if (travelsWithFolder)
                continue;
            if (!copyHeld && secret->root() == m_host.rootSecret()) {
                const Secret::Ptr from = secret->parent();
                // Into itself the secret would leave the tree for good.
                if (!from || target->isSelfOrDescendantOf(secret.get()))
                    continue;
                from->removeChild(secret);
                inserted = target->addChild(secret, number) || inserted;
            } else {
                const Secret::Ptr copy = secret->copy();
                if (!target->addChild(copy, number))
                    continue;
                inserted = true;
                m_host.updateSecret(nullptr, true);
                m_host.initExpansions(copy.get());
            }
        }
        // Nothing found to drop (a drag from another program) changes nothing.
        if (!inserted)
            return false;
        m_host.updateSecret(nullptr, true);
        m_host.updateChangeCount(ChangeKind::Done);
        m_host.selectSecrets(selection);
        return true;
    }

    const QStringList paths = localFilePaths(info);
    if (paths.isEmpty())
        return false;
    Secret::Ptr folder;
    if (paths.size() >= 2)
        folder =
            std::make_shared<Secret>(true, platform::ui::localizedString(QStringLiteral("Imported Entries")));
    Secret::Ptr made = m_host.importFromFilenameEnumerator(paths, folder, QString());
    // A folder of files none of which could be read is not worth a place in the tree.
    if (folder && folder->childCount(false) == 0)
        made = nullptr;
    if (!made || !m_host.insertEntry(made, target == m_host.rootSecret() ? nullptr : target, false, number))
        return false;
    m_host.initExpansions(made.get());
    return true;
}
