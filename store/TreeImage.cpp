#include "store/TreeImage.h"

#include "platform/archive/Archiver.h"

#include <algorithm>
#include <utility>

int TreeImageNode::height() const
{
    return children ? children->height : 0;
}

void TreeImageNode::encodeWithCoder(platform::archive::Archiver &coder) const
{
    std::optional<std::vector<platform::archive::ObjectPtr>> elements;
    if (children)
        elements.emplace(children->nodes.begin(), children->nodes.end());
    Secret::encodeFields(coder, name, data, rtfd, number, expanded, std::move(elements));
}

// The root's image with the fields only a root has, made anew for each snapshot.
struct TreeImage::RootObject final : platform::archive::Object {
    std::shared_ptr<TreeImageNode> root;
    std::shared_ptr<TreeImageNode> selected;
    qint16 sortMode = -1;

    const platform::archive::ClassChain &classChain() const override { return root->classChain(); }
    void encodeWithCoder(platform::archive::Archiver &coder) const override
    {
        root->encodeWithCoder(coder);
        RootSecret::encodeRootFields(coder, selected, sortMode);
    }
};

void TreeImage::makeImageOf(const Secret &secret)
{
    if (secret.isFolder() && !secret.m_childImages) {
        auto children = std::make_shared<TreeImageChildren>();
        children->nodes.reserve(secret.m_children->size());
        for (const Secret::Ptr &child : *secret.m_children) {
            children->height = std::max(children->height, child->m_image->height() + 1);
            children->nodes.push_back(child->m_image);
        }
        secret.m_childImages = std::move(children);
    }
    auto node = std::make_shared<TreeImageNode>();
    node->chain = &secret.classChain();
    node->name = secret.m_name;
    node->data = secret.m_rtfData;
    node->number = secret.m_number;
    node->rtfd = secret.m_rtfdFlag;
    node->expanded = secret.m_expandedFlag;
    node->children = secret.m_childImages;
    secret.m_image = std::move(node);
}

std::shared_ptr<const TreeImage> TreeImage::take(const RootSecret &root)
{
    // Depth first through the nodes whose image was dropped, each made after its children; a node
    // that kept its image kept those of its whole subtree. Without recursion: the tree may be
    // deeper than the stack allows.
    std::vector<std::pair<const Secret *, std::size_t>> pending;
    if (!root.m_image)
        pending.emplace_back(&root, 0);
    while (!pending.empty()) {
        auto &[secret, next] = pending.back();
        if (!secret->m_childImages) {
            const std::vector<Secret::Ptr> &children = secret->children();
            while (next < children.size() && children[next]->m_image)
                ++next;
            if (next < children.size()) {
                const Secret *child = children[next++].get();
                pending.emplace_back(child, 0);
                continue;
            }
        }
        makeImageOf(*secret);
        pending.pop_back();
    }

    auto image = std::make_shared<TreeImage>();
    image->m_root = root.m_image;
    const Secret::Ptr &selected = root.getSelectedSecret();
    // The root itself is never a selection; a reference to it would make the archive a cycle. A
    // selection outside the tree keeps an image the archive does not hold, and is written as none.
    if (selected && selected.get() != &root)
        image->m_selected = selected->m_image;
    image->m_sortMode = qint16(root.getSortMode());
    return image;
}

platform::archive::ObjectPtr TreeImage::rootObject() const
{
    auto object = std::make_shared<RootObject>();
    object->root = m_root;
    object->selected = m_selected;
    object->sortMode = m_sortMode;
    return object;
}
