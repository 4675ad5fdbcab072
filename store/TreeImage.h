// A document tree as it stood at one moment, for a save, archived later on any thread while the
// tree goes on changing; its archive is byte for byte the archive of the tree it was taken of.
//
// Every node of a tree keeps an immutable image of itself: its name and note (shared with the
// node, not copied), flags, number and its children's images. A node read from a file has its
// image made as it is read; a change drops the image of the node that changed and the children
// lists of the folders above it, and nothing else. Taking a snapshot remakes only the dropped
// images, so that its cost follows what changed since the last one rather than the tree's size,
// and an unchanged subtree's image is shared by every snapshot since it was made.
#pragma once

#include "platform/archive/Object.h"
#include "store/RootSecret.h"

#include <memory>
#include <vector>

struct TreeImageChildren;

// One node's image; never changed once made.
struct TreeImageNode final : platform::archive::Object {
    const platform::archive::ClassChain *chain = nullptr;
    QString name;
    QByteArray data;
    quint32 number = 0;
    bool rtfd = false;
    bool expanded = false;
    std::shared_ptr<const TreeImageChildren> children; // null for an entry

    const platform::archive::ClassChain &classChain() const override { return *chain; }
    void encodeWithCoder(platform::archive::Archiver &coder) const override;
    // The levels below this node, as Secret::height.
    int height() const;
};

// A folder's children's images in order, and the folder's height.
struct TreeImageChildren {
    std::vector<std::shared_ptr<TreeImageNode>> nodes;
    int height = 0;
};

class TreeImage
{
  public:
    // Remakes the images that changes dropped (on the tree's own thread), then holds the root's.
    static std::shared_ptr<const TreeImage> take(const RootSecret &root);
    // Makes the image of `secret` from its fields and its children's images, which must be whole.
    static void makeImageOf(const Secret &secret);

    // Levels below the root, as Secret::height.
    int height() const { return m_root->height(); }
    // The root as an archivable object (it keeps the image alive).
    platform::archive::ObjectPtr rootObject() const;

  private:
    struct RootObject;

    std::shared_ptr<TreeImageNode> m_root;
    // The selected node's image, or null; written only when the tree holds it.
    std::shared_ptr<TreeImageNode> m_selected;
    qint16 m_sortMode = -1;
};
