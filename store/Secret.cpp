/*
 * Builds, walks, orders and archives a tree whose folders own their children through shared
 * pointers, while each child holds a plain pointer back to its folder. Children carry ordinal
 * numbers and a folder keeps a counter above them; adding, renaming and sorting use those numbers
 * with the sort mode, which is looked up through the ancestors. Decoding goes through a blank node
 * that reads its fields in the order encodeFields writes them, then links its children and
 * rebuilds the counter. Edits to archived fields drop the cached images of the node and the
 * folders above it, and joins, leaves and visibility changes raise a process-wide revision.
 */
#include "store/Secret.h"

#include "platform/archive/Archiver.h"
#include "platform/archive/Foundation.h"
#include "platform/text/PlainText.h"
#include "store/QuillMarigoldUnarchiver.h"
#include "store/TreeImage.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <string>

using namespace platform::archive;

namespace
{

// Document versions at which the tree's archive gained fields.
constexpr quint16 versionWithNumbers = 272;
// Archives from 272 up to 322 carry the number and the expanded flag but no RTFD flag, so the
// three fields are gated by two separate versions.
constexpr quint16 versionWithRTFDFlag = 323;

const ClassFilter &childrenFilter()
{
    // Static as well, because the array filter below keeps a pointer to it for the rest of the
    // process.
    static const ClassFilter elements{{"Secret"}, nullptr};
    static const ClassFilter filter{{"NSMutableArray", "NSArray"}, &elements};
    return filter;
}

// Reduces a comparison result to -1, 0 or 1, so that it can be negated or multiplied by a
// direction whatever its magnitude was.
qint64 sign(int c)
{
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

} // namespace

Secret::Secret(bool isFolder, const QString &name) : m_name(name), m_visibleFlag(true)
{
    // The presence of the array, not its size, makes a folder: an empty folder holds an empty
    // array and an entry holds none.
    if (isFolder)
        m_children.emplace();
}

Secret::Secret(bool isFolder) : Secret(isFolder, QString())
{
}

Secret::Secret() : Secret(false)
{
}

// Leaves the node hidden, as the field's default is false; decodeFields turns the visible flag on.
Secret::Secret(Blank)
{
}

Secret::~Secret()
{
    // Children that outlive their folder (held by an undo step or a selection) must not point
    // at it any more.
    if (m_children)
        for (const Ptr &child : *m_children)
            if (child && child->m_parent == this)
                child->m_parent = nullptr;
}

const ClassChain &Secret::classChain() const
{
    static const ClassChain chain{{"Secret", 0}, {"NSObject", 0}};
    return chain;
}

// Recurses through the children and keeps their present order, numbers and counter, so later
// inserts carry on from the same ordinals. The copy gets its own data revision and no images. Its
// sorted mark stays empty, so the first child added to it sorts the whole folder; being detached,
// a copy reports sort mode 0 until it joins a tree.
Secret::Ptr Secret::copy() const
{
    auto duplicate = std::make_shared<Secret>();
    if (m_children) {
        duplicate->m_children.emplace();
        duplicate->m_children->reserve(m_children->size());
        for (const Ptr &child : *m_children) {
            Ptr childCopy = child->copy();
            // The back pointer must name the new folder; the source child's pointer still leads
            // into the source tree.
            childCopy->m_parent = duplicate.get();
            duplicate->m_children->push_back(std::move(childCopy));
        }
    }
    duplicate->m_name = m_name;
    duplicate->m_rtfData = m_rtfData;
    duplicate->m_rtfdFlag = m_rtfdFlag;
    duplicate->m_expandedFlag = m_expandedFlag;
    duplicate->m_number = m_number;
    duplicate->m_counter = m_counter;
    duplicate->m_selection = m_selection;
    return duplicate;
}

void Secret::encodeWithCoder(Archiver &coder) const
{
    // An empty optional stands for an entry and an empty vector for an empty folder. The
    // difference has to reach the archive, since decodeFields makes a folder only when it finds an
    // array.
    std::optional<std::vector<ObjectPtr>> elements;
    if (m_children)
        elements.emplace(m_children->begin(), m_children->end());
    encodeFields(coder, m_name, m_rtfData, m_rtfdFlag, m_number, m_expandedFlag, std::move(elements));
}

// The order and type codes here are the format: decodeFields must read the same sequence. The
// counter, the visible flag and the selection are not written; reading rebuilds the first and
// resets the other two.
void Secret::encodeFields(Archiver &coder, const QString &name, const QByteArray &data, bool isRTFD,
                          quint32 number, bool expanded, std::optional<std::vector<ObjectPtr>> children)
{
    // A null name is written as a null object and an empty one as an empty string, so the two stay
    // distinct in the archive. The data below is treated likewise.
    coder.encodeObject(name.isNull() ? nullptr : std::make_shared<StringObject>(name));
    coder.encodeObject(data.isNull() ? nullptr : std::make_shared<DataObject>(data));
    coder.encodeInteger('c', isRTFD ? 1 : 0);
    coder.encodeInteger('I', number);
    coder.encodeInteger('c', expanded ? 1 : 0);
    if (children)
        coder.encodeObject(std::make_shared<ArrayObject>(std::move(*children), true));
    else
        coder.encodeObject(nullptr);
}

// Fills a blank node, and on false leaves it half read, to be dropped by the caller. Children
// linked before a failure have their back pointers cleared by the destructor.
bool Secret::decodeFields(QuillMarigoldUnarchiver &coder)
{
    const quint16 version = coder.docVersion();
    // Straight into the fields: the archive's string and data objects are made only when
    // something else refers to them.
    if (!coder.decodeStringInto(m_name) || !coder.decodeDataInto(m_rtfData))
        return false;

    qint64 value = 0;
    // For older versions the flag keeps its default of false, and nothing is read, since reading a
    // field the archive lacks would shift all those after it.
    if (version >= versionWithRTFDFlag) {
        if (!coder.decodeInteger('c', value))
            return false;
        m_rtfdFlag = value != 0;
    }
    if (version >= versionWithNumbers) {
        if (!coder.decodeInteger('I', value))
            return false;
        m_number = quint32(value);
        if (!coder.decodeInteger('c', value))
            return false;
        m_expandedFlag = value != 0;
    }
    m_visibleFlag = true;
    m_selection = {};

    const ObjectPtr children = coder.decodeObject(&childrenFilter());
    // A null result can mean a failure or an entry's missing array, so the failure has to be ruled
    // out before null is taken to mean an entry.
    if (coder.failed())
        return false;
    if (!children) {
        TreeImage::makeImageOf(*this);
        return true;
    }
    const auto *arrayObject = dynamic_cast<const ArrayObject *>(children.get());
    if (!arrayObject) {
        coder.fail(QStringLiteral("a folder's children are not an array"));
        return false;
    }
    const ArrayObject &array = *arrayObject;
    m_children.emplace();
    m_children->reserve(array.count());
    // Wider than the numbers themselves, so that adding one cannot wrap before the range check
    // below.
    quint64 highest = 0;
    // Tells an empty folder, whose counter stays 0, from one whose highest number is 0, whose
    // counter becomes 1.
    bool any = false;
    for (size_t i = 0; i < array.count(); ++i) {
        auto child = std::dynamic_pointer_cast<Secret>(array.elements()[i]);
        // A node stands in one folder only: a second reference to it would share it.
        if (!child || child->m_parent) {
            coder.fail(QStringLiteral("a secret appears in more than one folder"));
            return false;
        }
        child->m_parent = this;
        // The child's image was made as it was read, before its number was known.
        if (version < versionWithNumbers) {
            // These archives hold no numbers, so the position in the array becomes the number, and
            // the counter below becomes the child count.
            child->m_number = quint32(i);
            TreeImage::makeImageOf(*child);
        }
        highest = any ? std::max<quint64>(highest, child->m_number) : child->m_number;
        any = true;
        m_children->push_back(std::move(child));
    }
    if (version < versionWithNumbers) {
        m_counter = quint32(m_children->size());
    } else if (any) {
        // One above the highest number must still be a number.
        if (highest >= std::numeric_limits<quint32>::max()) {
            coder.fail(QStringLiteral("a secret's number leaves no room for another"));
            return false;
        }
        // Gaps are kept: children numbered 0, 4 and 2 give a counter of 5, not 3.
        m_counter = quint32(highest + 1);
    }
    // While its fields are at hand, and on the reading thread: the first save after opening then
    // remakes only what changed since.
    TreeImage::makeImageOf(*this);
    return true;
}

Secret::Ptr Secret::initWithCoder(QuillMarigoldUnarchiver &coder)
{
    auto secret = std::make_shared<Secret>(Blank{});
    if (!secret->decodeFields(coder))
        return nullptr;
    return secret;
}

// The name has to be stored before the parent is sorted, as the sort reads it. The image is
// dropped even when the node keeps its place, because the name is part of what is archived.
void Secret::setName(const QString &name)
{
    m_name = name;
    imageChanged();
    if (m_parent)
        m_parent->resort(false);
}

namespace
{
// Relaxed ordering is enough because the value only shows that something changed; no other data is
// published through it.
std::atomic<quint64> structureRevisionCounter{0};
} // namespace

quint64 Secret::structureRevision()
{
    return structureRevisionCounter.load(std::memory_order_relaxed);
}

void Secret::structureChanged()
{
    structureRevisionCounter.fetch_add(1, std::memory_order_relaxed);
}

// Drops this node's image, then those of the folders above, which are built over it. The node's
// own children's images stay, since their fields did not change.
void Secret::imageChanged()
{
    m_image.reset();
    if (m_parent)
        m_parent->childImagesChanged();
}

// Climbs from this folder to the root and stops at the first folder without children's images.
// That early stop holds only while each change clears the whole path upwards, so a new mutator
// must go through here or imageChanged.
void Secret::childImagesChanged()
{
    // A folder whose children's images are gone already has none above it either.
    for (Secret *folder = this; folder && folder->m_childImages; folder = folder->m_parent) {
        folder->m_childImages.reset();
        folder->m_image.reset();
    }
}

quint64 Secret::nextDataRevision()
{
    static std::atomic<quint64> counter{0};
    // Increments before returning, so the first revision handed out is 1. The counter is atomic
    // because nodes may be made on a reading thread as well.
    return ++counter;
}

// Takes a new revision even when the bytes equal the old ones, so a cache keyed by the revision is
// refilled after each call.
void Secret::setRTFData(const QByteArray &data)
{
    m_rtfData = data;
    m_rtfdFlag = false;
    m_dataRevision = nextDataRevision();
    imageChanged();
}

void Secret::setRTFDData(const QByteArray &data)
{
    m_rtfData = data;
    m_rtfdFlag = true;
    m_dataRevision = nextDataRevision();
    imageChanged();
}

// Turns the plain back pointer into a shared one; the result is null for a detached node, and also
// when the parent is no longer owned by any shared pointer.
Secret::Ptr Secret::parent() const
{
    return m_parent ? m_parent->weak_from_this().lock() : nullptr;
}

Secret *Secret::topmost()
{
    Secret *node = this;
    while (node->m_parent)
        node = node->m_parent;
    return node;
}

bool Secret::isFolderEntry() const
{
    if (!isFolder())
        return false;
    // Data that cannot be decoded gives no text and counts as no note, just as empty text does.
    const std::optional<QString> text = platform::text::plainTextOfData(m_rtfData, m_rtfdFlag);
    return text && !text->isEmpty();
}

Secret::Ptr Secret::root()
{
    return topmost()->weak_from_this().lock();
}

// Searches the siblings one by one, so the cost grows with the folder; next and prev pay it on
// each call.
qint32 Secret::index() const
{
    if (!m_parent)
        return -1;
    const auto &siblings = *m_parent->m_children;
    for (size_t i = 0; i < siblings.size(); ++i)
        if (siblings[i].get() == this)
            return qint32(i);
    return -1;
}

qint32 Secret::childCount(bool visibleOnly) const
{
    if (!m_children)
        return 0;
    if (!visibleOnly)
        return qint32(m_children->size());
    return qint32(std::count_if(m_children->begin(), m_children->end(),
                                [](const Ptr &child) { return child->m_visibleFlag; }));
}

// With visibleOnly a hidden folder is skipped with all it contains, even entries whose own flag is
// set. For a folder holding one entry and a subfolder of two entries, all visible, the result is
// 3, or 4 with folders.
qint32 Secret::recursiveCount(bool withFolders, bool visibleOnly) const
{
    if (!m_children)
        return 0;
    qint32 count = 0;
    for (const Ptr &child : *m_children) {
        if (visibleOnly && !child->m_visibleFlag)
            continue;
        if (!child->isFolder())
            count += 1;
        else
            count += (withFolders ? 1 : 0) + child->recursiveCount(withFolders, visibleOnly);
    }
    return count;
}

Secret::EntryCounts Secret::entryCounts() const
{
    // Without recursion, as height(): the tree may be deeper than the stack allows.
    EntryCounts counts;
    // Each folder waits with whether it and all folders on the way to it are shown. The starting
    // node counts as shown whatever its own flag says.
    std::vector<std::pair<const Secret *, bool>> pending{{this, true}};
    while (!pending.empty()) {
        const auto [node, shown] = pending.back();
        pending.pop_back();
        if (!node->m_children)
            continue;
        for (const Ptr &child : *node->m_children) {
            const bool childShown = shown && child->m_visibleFlag;
            if (child->isFolder()) {
                pending.emplace_back(child.get(), childShown);
            } else {
                ++counts.total;
                counts.visible += childShown ? 1 : 0;
            }
        }
    }
    return counts;
}

Secret::Ptr Secret::childAtIndex(qint32 index, bool visibleOnly) const
{
    if (!m_children || index < 0)
        return nullptr;
    if (!visibleOnly)
        return size_t(index) < m_children->size() ? (*m_children)[size_t(index)] : nullptr;
    for (const Ptr &child : *m_children) {
        if (!child->m_visibleFlag)
            continue;
        // Only visible children use up the index. With A hidden and B and C visible, index 1
        // passes B, drops to 0 and returns C.
        if (index-- == 0)
            return child;
    }
    return nullptr;
}

std::vector<Secret::Ptr> Secret::childrenEnumerator() const
{
    return m_children ? *m_children : std::vector<Ptr>();
}

const std::vector<Secret::Ptr> &Secret::children() const
{
    static const std::vector<Ptr> none;
    return m_children ? *m_children : none;
}

Secret::Ptr Secret::next() const
{
    const qint32 i = index();
    // Without this check a detached node would go on to use a null parent.
    if (i < 0)
        return nullptr;
    return m_parent->childAtIndex(i + 1, false);
}

Secret::Ptr Secret::prev() const
{
    const qint32 i = index();
    if (i <= 0)
        return nullptr;
    return m_parent->childAtIndex(i - 1, false);
}

// Follows first children down until an entry or an empty folder, so for a folder with children the
// result is not the folder itself.
Secret::Ptr Secret::firstInTree()
{
    Ptr node = weak_from_this().lock();
    while (node && node->m_children && !node->m_children->empty())
        node = node->m_children->front();
    return node;
}

// Steps in pre-order: the first child, else the next sibling, else the next sibling of the nearest
// ancestor that has one. The climb goes on to the topmost node, so a walk begun inside a subfolder
// runs on past its end.
Secret::Ptr Secret::nextInTree() const
{
    if (m_children && !m_children->empty())
        return m_children->front();
    for (const Secret *node = this; node; node = node->m_parent) {
        if (Ptr sibling = node->next())
            return sibling;
    }
    return nullptr;
}

// The reverse of nextInTree: the previous sibling's last and deepest descendant comes just before
// this node, and a first child is preceded by its folder.
Secret::Ptr Secret::prevInTree() const
{
    Ptr node = prev();
    if (!node)
        return parent();
    while (node->m_children && !node->m_children->empty())
        node = node->m_children->back();
    return node;
}

int Secret::depth() const
{
    int levels = 0;
    for (const Secret *node = m_parent; node; node = node->m_parent)
        ++levels;
    return levels;
}

int Secret::height() const
{
    // Without recursion: the tree being measured may be too deep to be kept.
    int highest = 0;
    std::vector<std::pair<const Secret *, int>> pending{{this, 0}};
    while (!pending.empty()) {
        const auto [node, level] = pending.back();
        pending.pop_back();
        highest = std::max(highest, level);
        if (node->m_children)
            for (const Ptr &child : *node->m_children)
                pending.emplace_back(child.get(), level + 1);
    }
    return highest;
}

bool Secret::hasRoomFor(const Secret &child) const
{
    // A child of a folder at depth 2 stands at level 3; if it has one level below it, its deepest
    // node stands at 4, which is compared with the limit.
    return qint64(depth()) + 1 + child.height() <= maxDepth;
}

bool Secret::isDescendantOf(const Secret *ancestor) const
{
    if (!ancestor)
        return false;
    for (const Secret *node = m_parent; node; node = node->m_parent)
        if (node == ancestor)
            return true;
    return false;
}

bool Secret::isSelfOrDescendantOf(const Secret *ancestor) const
{
    return ancestor && (ancestor == this || isDescendantOf(ancestor));
}

// Climbs until an override answers, as the root's does with its stored mode. A tree without such a
// root gives 0, which sorts by number.
qint32 Secret::getSortMode() const
{
    return m_parent ? m_parent->getSortMode() : 0;
}

bool Secret::addChild(const Ptr &child)
{
    return addChild(child, -1);
}

// A refusal returns false before anything has changed. Otherwise the number is settled first and
// the place looked up after, because the sorted position depends on it.
bool Secret::addChild(const Ptr &child, qint32 number)
{
    if (!m_children || !child)
        return false;
    // A node in two folders, or a folder inside itself, would corrupt the tree.
    if (child->m_parent || child.get() == this || isDescendantOf(child.get()))
        return false;
    child->m_parent = this;
    structureChanged();
    // Clears the path upwards before siblings lose their images below; afterwards resetting a
    // sibling's image alone is enough.
    childImagesChanged();
    // Back in a folder the node is no longer deleted; its undo parent, often this very folder, would
    // otherwise own the folder that owns the node, and neither would ever be freed. It is let go only
    // on return, since it may be what keeps this folder alive now.
    const Ptr formerUndoParent = std::move(child->m_undoParent);
    child->m_undoParent.reset();
    const quint32 old = m_counter;
    m_counter = old + 1;
    child->m_number = old;
    // The unsigned conversion turns -1 into the largest value, so the minimum picks the counter
    // and the child is appended. With a counter of 3 and number 1, k is 1, siblings 1 and 2 become
    // 2 and 3, the child takes 1 and the counter ends at 4.
    const quint32 k = std::min(old, quint32(number));
    // Every number stays below the counter: an append (k == old) moves no sibling's.
    if (qint32(k) >= 0) {
        if (k < old)
            for (const Ptr &sibling : *m_children)
                if (sibling->m_number >= k) {
                    ++sibling->m_number;
                    sibling->m_image.reset();
                }
        child->m_number = k;
    }
    // The child's number is part of its image and has just changed. Its subtree did not, so its
    // children's images are kept.
    child->m_image.reset();
    // Shifting the numbers above k keeps the siblings' order: only the new child needs its place,
    // found by binary search, instead of a sort of the whole folder at every insert.
    const qint32 mode = getSortMode();
    // Binary search needs children already ordered for this very mode. After reading, copying or a
    // change of mode that is not so, and the full sort below sets the mark for later inserts.
    if (m_sortedFor == mode) {
        m_children->insert(sortedPlaceOf(*child, mode), child);
    } else {
        m_children->push_back(child);
        resort(false);
    }
    return true;
}

// Neither the counter nor the remaining numbers change: taking 1 out of 0, 1 and 2 leaves 0 and 2,
// and the next append gets 3. The sorted mark stays valid, since removal does not disturb the
// order.
bool Secret::removeChild(const Ptr &child)
{
    if (!child || !m_children || child->m_parent != this)
        return false;
    child->m_parent = nullptr;
    const auto it = std::find(m_children->begin(), m_children->end(), child);
    // The passed reference may be the very element of this vector, so nothing may use child after
    // the erase.
    if (it != m_children->end())
        m_children->erase(it);
    structureChanged();
    childImagesChanged();
    return true;
}

namespace
{

// A child's name folded once for a sort by name: comparing the folded code units orders names as
// QString::compare ignoring case does, while each comparison reads one small contiguous buffer
// instead of two nodes and their strings. A name with surrogates is compared the slow way.
struct NameKey {
    // Offset and length locate the folded name in the buffer shared by all keys. An offset is kept
    // rather than a pointer, because it stays right if the buffer moves while it is filled.
    qsizetype offset;
    qsizetype length;
    bool folded;
    quint32 number;
    Secret::Ptr child;
};

char16_t foldedUnit(char16_t unit)
{
    // ASCII is folded without a table lookup: 'A' is 0x41 and becomes 0x61, which is 'a'.
    if (unit < 0x80)
        return unit >= u'A' && unit <= u'Z' ? char16_t(unit + 0x20) : unit;
    // One unit always gives one unit, so a folded name keeps its length and can be compared
    // position by position.
    return char16_t(QChar::toCaseFolded(char32_t(unit)));
}

} // namespace

char16_t Secret::foldedForSort(char16_t unit)
{
    return foldedUnit(unit);
}

namespace
{

bool hasSurrogate(const QString &name)
{
    return std::any_of(name.begin(), name.end(), [](QChar c) { return c.isSurrogate(); });
}

// The order of resort's keys by name for two names.
int compareNamesForSort(const QString &a, const QString &b)
{
    if (hasSurrogate(a) || hasSurrogate(b))
        return int(sign(QString::compare(a, b, Qt::CaseInsensitive)));
    const qsizetype common = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < common; ++i) {
        const char16_t x = foldedUnit(a[i].unicode());
        const char16_t y = foldedUnit(b[i].unicode());
        if (x != y)
            return x < y ? -1 : 1;
    }
    // When one name is the beginning of the other, the shorter sorts first.
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

} // namespace

// Must order exactly as resort does, or an insert would break the order that the sorted mark
// promises. The child needs its final number by now. In mode 0, with siblings numbered 0, 2 and 3,
// a child numbered 1 lands before 2.
std::vector<Secret::Ptr>::iterator Secret::sortedPlaceOf(const Secret &child, qint32 mode)
{
    const auto byNumber = [](const Secret &a, const Secret &b) {
        return a.m_number == b.m_number ? 0 : (a.m_number < b.m_number ? -1 : 1);
    };
    const int direction = mode == 1 ? -1 : 1;
    const bool byName = mode == -1 || mode == 1;
    return std::upper_bound(m_children->begin(), m_children->end(), child,
                            [&](const Secret &value, const Ptr &element) {
                                int c = byName ? compareNamesForSort(value.m_name, element->m_name) : 0;
                                if (c == 0)
                                    c = byNumber(value, *element);
                                // The direction applies to name and number together, so a
                                // descending sort also puts the higher number first among equal
                                // names.
                                return direction * c < 0;
                            });
}

// Sorts by the mode in force; modes other than -1 and 1 sort by number. Recursion is needed when
// the mode itself changes, while a rename affects one folder only.
void Secret::resort(bool recursive)
{
    if (!m_children)
        return;
    // A resort that leaves the order as it was keeps the children's images: a new sort mode over a
    // tree already in order, a rename that keeps its place.
    std::vector<const Secret *> before;
    before.reserve(m_children->size());
    for (const Ptr &child : *m_children)
        before.push_back(child.get());
    const qint32 mode = getSortMode();
    if (mode == -1 || mode == 1) {
        std::u16string buffer;
        qsizetype total = 0;
        for (const Ptr &child : *m_children)
            total += child->m_name.size();
        buffer.reserve(std::size_t(total));
        std::vector<NameKey> keys;
        keys.reserve(m_children->size());
        for (Ptr &child : *m_children) {
            const qsizetype offset = qsizetype(buffer.size());
            bool folded = true;
            for (const QChar c : std::as_const(child->m_name)) {
                folded = folded && !c.isSurrogate();
                buffer.push_back(foldedUnit(c.unicode()));
            }
            // Moves the pointer out and leaves a null in the children until the loop after the
            // sort refills them, so nothing in between may walk this folder's children. The raw
            // pointers in before stay valid, as the keys own the nodes meanwhile.
            keys.push_back({offset, child->m_name.size(), folded, child->m_number, std::move(child)});
        }
        // Taken only once the buffer is complete, since growth could move its contents.
        const char16_t *units = buffer.data();
        const auto byName = [units](const NameKey &a, const NameKey &b) -> int {
            if (!a.folded || !b.folded)
                return int(sign(QString::compare(a.child->m_name, b.child->m_name, Qt::CaseInsensitive)));
            const qsizetype common = std::min(a.length, b.length);
            for (qsizetype i = 0; i < common; ++i)
                if (units[a.offset + i] != units[b.offset + i])
                    return units[a.offset + i] < units[b.offset + i] ? -1 : 1;
            return a.length == b.length ? 0 : (a.length < b.length ? -1 : 1);
        };
        // As compareAscendingWith and compareDescendingWith: the name, then the number.
        const int direction = mode == -1 ? 1 : -1;
        std::stable_sort(keys.begin(), keys.end(), [&](const NameKey &a, const NameKey &b) {
            int c = byName(a, b);
            if (c == 0)
                c = a.number == b.number ? 0 : (a.number < b.number ? -1 : 1);
            return direction * c < 0;
        });
        for (std::size_t i = 0; i < keys.size(); ++i)
            (*m_children)[i] = std::move(keys[i].child);
    } else {
        std::stable_sort(m_children->begin(), m_children->end(),
                         [](const Ptr &a, const Ptr &b) { return a->compareUnsortedWith(*b) < 0; });
    }
    // Recorded even when nothing moved, as this is what lets addChild use the binary search.
    m_sortedFor = mode;
    if (!std::equal(before.begin(), before.end(), m_children->begin(), m_children->end(),
                    [](const Secret *a, const Ptr &b) { return a == b.get(); }))
        childImagesChanged();
    if (recursive)
        for (const Ptr &child : *m_children)
            child->resort(true);
}

qint64 Secret::compareUnsortedWith(const Secret &other) const
{
    if (m_number == other.m_number)
        return 0;
    return m_number < other.m_number ? -1 : 1;
}

// Equal names, ignoring case, fall back to the numbers: "Mail" numbered 2 comes before "mail"
// numbered 5.
qint64 Secret::compareAscendingWith(const Secret &other) const
{
    const qint64 byName = sign(QString::compare(m_name, other.m_name, Qt::CaseInsensitive));
    return byName != 0 ? byName : compareUnsortedWith(other);
}

qint64 Secret::compareDescendingWith(const Secret &other) const
{
    // Negates the whole result, number included, so the order is the exact reverse of the
    // ascending one.
    return -compareAscendingWith(other);
}
