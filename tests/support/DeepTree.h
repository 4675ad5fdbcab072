// A tree as deep as asked: folders down to the level above `levels`, where an entry named
// "deepest" holds a note.
#pragma once

#include "store/RootSecret.h"

namespace qmtest
{

inline RootSecret::Ptr deepTree(int levels)
{
    auto root = std::make_shared<RootSecret>();
    Secret::Ptr folder = root;
    for (int level = 1; level < levels; ++level) {
        auto inner = std::make_shared<Secret>(true, QString::number(level));
        folder->addChild(inner);
        folder = inner;
    }
    auto deepest = std::make_shared<Secret>(false, QStringLiteral("deepest"));
    deepest->setRTFData("{\\rtf1 deep}");
    folder->addChild(deepest);
    return root;
}

// The node at the bottom of a chain made by deepTree.
inline Secret::Ptr deepestOf(const Secret::Ptr &root)
{
    Secret::Ptr node = root;
    while (node->isFolder() && node->childCount(false) > 0)
        node = node->childAtIndex(0, false);
    return node;
}

} // namespace qmtest
