// A document tree as it stood at one moment, for a save: every node's name, note, flags, number
// and place, taken on the main thread in one walk (the names and notes are shared with the tree,
// not copied), and archived later on any thread while the tree goes on changing. Its archive is
// byte for byte the archive of the tree it was taken of.
#pragma once

#include "platform/archive/Object.h"
#include "store/RootSecret.h"

#include <memory>
#include <optional>
#include <vector>

class TreeImage : public std::enable_shared_from_this<TreeImage>
{
  public:
    static std::shared_ptr<const TreeImage> take(const RootSecret &root);

    // Levels below the root, as Secret::height.
    int height() const { return m_height; }
    // The root as an archivable object (it keeps the image alive).
    platform::archive::ObjectPtr rootObject() const { return objectAt(0); }

  private:
    struct Node final : platform::archive::Object {
        // Moved, never copied, as the image grows: a copy would touch every name's and note's count.
        Node() = default;
        Node(Node &&) noexcept = default;
        Node &operator=(Node &&) noexcept = default;
        const platform::archive::ClassChain *chain = nullptr;
        const TreeImage *image = nullptr;
        QString name;
        QByteArray data;
        quint32 number = 0;
        bool rtfd = false;
        bool expanded = false;
        bool folder = false;
        quint32 firstChild = 0; // the children stand together, in order, from here
        quint32 childCount = 0;

        const platform::archive::ClassChain &classChain() const override { return *chain; }
        void encodeWithCoder(platform::archive::Archiver &coder) const override;
    };

    TreeImage() = default;
    platform::archive::ObjectPtr objectAt(std::size_t index) const;

    std::vector<Node> m_nodes; // breadth first, the root first
    std::optional<std::size_t> m_selected;
    qint16 m_sortMode = -1;
    int m_height = 0;
};
