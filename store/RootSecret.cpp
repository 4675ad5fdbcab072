#include "store/RootSecret.h"

#include "platform/archive/Archiver.h"
#include "store/QuillMarigoldUnarchiver.h"

using namespace platform::archive;

namespace
{

constexpr quint16 versionWithSelection = 272;
constexpr quint16 versionWithSortMode = 305;

const ClassFilter &selectionFilter()
{
    static const ClassFilter filter{{"Secret"}, nullptr};
    return filter;
}

} // namespace

RootSecret::RootSecret() : Secret(true)
{
}

RootSecret::RootSecret(Blank) : Secret(Blank{})
{
}

const ClassChain &RootSecret::classChain() const
{
    static const ClassChain chain{{"RootSecret", 0}, {"Secret", 0}, {"NSObject", 0}};
    return chain;
}

void RootSecret::encodeWithCoder(Archiver &coder) const
{
    Secret::encodeWithCoder(coder);
    // The root itself is never a selection; a reference to it would make the archive a cycle.
    encodeRootFields(coder, m_selectedSecret.get() == this ? nullptr : m_selectedSecret, m_sortmode);
}

void RootSecret::encodeRootFields(Archiver &coder, const ObjectPtr &selected, qint16 sortMode)
{
    coder.encodeConditionalObject(selected);
    coder.encodeInteger('s', sortMode);
}

RootSecret::Ptr RootSecret::initWithCoder(QuillMarigoldUnarchiver &coder)
{
    auto root = std::make_shared<RootSecret>(Blank{});
    if (!root->decodeFields(coder))
        return nullptr;
    if (coder.docVersion() >= versionWithSelection) {
        // The root itself (a reference back to the object being read) or a secret stored beside
        // the tree is not one of the tree's secrets: no selection, and the tree opens as it is.
        bool ancestor = false;
        const ObjectPtr selected = coder.decodeObjectOrAncestor(&selectionFilter(), ancestor);
        if (coder.failed())
            return nullptr;
        auto secret = std::dynamic_pointer_cast<Secret>(selected);
        if (secret && secret.get() != root.get() && secret->root().get() == root.get())
            root->m_selectedSecret = std::move(secret);
    }
    if (coder.docVersion() >= versionWithSortMode) {
        qint64 mode = -1;
        if (!coder.decodeInteger('s', mode))
            return nullptr;
        root->m_sortmode = qint16(mode);
    } else {
        root->m_sortmode = -1;
    }
    return root;
}

void RootSecret::setSortMode(qint32 mode)
{
    // Narrowed before the comparison, so that equal stored values count as unchanged: 65535
    // becomes -1 and does nothing when -1 is stored.
    const qint16 stored = qint16(mode);
    if (stored == m_sortmode)
        return;
    m_sortmode = stored;
    resort(true);
}
