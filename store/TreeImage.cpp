#include "store/TreeImage.h"

#include "platform/archive/Archiver.h"

#include <algorithm>

std::shared_ptr<const TreeImage> TreeImage::take(const RootSecret &root)
{
    std::shared_ptr<TreeImage> image(new TreeImage);
    image->m_sortMode = qint16(root.getSortMode());
    const Secret *selected = root.getSelectedSecret().get();
    // Breadth first, so that every folder's children stand together; the vector is its own queue.
    // The sources are kept beside it only while the walk goes on.
    std::vector<const Secret *> sources{&root};
    std::vector<int> levels{0};
    std::vector<Node> &nodes = image->m_nodes;
    const auto addNode = [&](const Secret &secret) {
        Node &node = nodes.emplace_back();
        node.chain = &secret.classChain();
        node.name = secret.name();
        node.data = secret.RTFData();
        node.number = secret.getNumber();
        node.rtfd = secret.isRTFD();
        node.expanded = secret.getExpandedFlag();
        node.folder = secret.isFolder();
    };
    addNode(root);
    for (std::size_t i = 0; i < sources.size(); ++i) {
        const Secret &source = *sources[i];
        if (&source == selected && i > 0)
            image->m_selected = i;
        if (!source.isFolder())
            continue;
        const std::vector<Secret::Ptr> &children = source.children();
        nodes[i].firstChild = quint32(nodes.size());
        nodes[i].childCount = quint32(children.size());
        image->m_height = std::max(image->m_height, children.empty() ? levels[i] : levels[i] + 1);
        for (const Secret::Ptr &child : children) {
            addNode(*child);
            sources.push_back(child.get());
            levels.push_back(levels[i] + 1);
        }
    }
    for (Node &node : nodes)
        node.image = image.get();
    return image;
}

platform::archive::ObjectPtr TreeImage::objectAt(std::size_t index) const
{
    // Shares the image's ownership: the node lives as long as the archiver holds it.
    auto self = std::const_pointer_cast<TreeImage>(shared_from_this());
    return platform::archive::ObjectPtr(self, &self->m_nodes[index]);
}

void TreeImage::Node::encodeWithCoder(platform::archive::Archiver &coder) const
{
    std::optional<std::vector<platform::archive::ObjectPtr>> children;
    if (folder) {
        children.emplace();
        children->reserve(childCount);
        for (quint32 i = 0; i < childCount; ++i)
            children->push_back(image->objectAt(firstChild + i));
    }
    Secret::encodeFields(coder, name, data, rtfd, number, expanded, std::move(children));
    if (this == &image->m_nodes.front())
        RootSecret::encodeRootFields(coder, image->m_selected ? image->objectAt(*image->m_selected) : nullptr,
                                     image->m_sortMode);
}
