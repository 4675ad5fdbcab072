#include "store/SecretEnumerator.h"

#include <utility>

void SecretEnumerator::addSecretsFrom(const Secret::Ptr &start, bool recursive, bool inclusive,
                                      bool onlyVisible, bool withFolders)
{
    m_arrayEnumerator.reset();
    if (!m_secretArray) {
        m_secretArray.emplace();
        m_commonAncestor = nullptr;
        m_entryCount = 0;
        m_folderCount = 0;
    }
    if (!start)
        return;

    if (inclusive)
        visit(start, onlyVisible, withFolders);
    if (!recursive || !start->isFolder())
        return;

    // Pre-order over the subtree of `start`, which is what the tree-order walk from `start` up to
    // the next sibling of it or of its nearest ancestor covers. Walking by child index keeps it
    // linear in wide folders, and the explicit stack keeps deep trees off the call stack.
    std::vector<std::pair<const Secret *, qint32>> pending{{start.get(), 0}};
    while (!pending.empty()) {
        auto &[folder, nextIndex] = pending.back();
        Secret::Ptr child = folder->childAtIndex(nextIndex++, false);
        if (!child) {
            pending.pop_back();
            continue;
        }
        visit(child, onlyVisible, withFolders);
        if (child->isFolder())
            pending.emplace_back(child.get(), 0);
    }
}

void SecretEnumerator::visit(const Secret::Ptr &node, bool onlyVisible, bool withFolders)
{
    if (onlyVisible && !node->isVisible())
        return;
    if (!withFolders && node->isFolder())
        return;
    if (!m_collected.insert(node.get()).second)
        return;

    const bool first = m_secretArray->empty();
    m_secretArray->push_back(node);
    if (node->isFolder())
        ++m_folderCount;
    else
        ++m_entryCount;

    if (first) {
        m_commonAncestor = node;
        return;
    }
    // Climbing stops at the top: secrets of two separate trees have no common ancestor.
    while (m_commonAncestor && !node->isSelfOrDescendantOf(m_commonAncestor.get()))
        m_commonAncestor = m_commonAncestor->parent();
}

Secret::Ptr SecretEnumerator::nextObject()
{
    if (!m_secretArray)
        return nullptr;
    if (!m_arrayEnumerator)
        m_arrayEnumerator = 0;
    if (*m_arrayEnumerator >= m_secretArray->size())
        return nullptr;
    return (*m_secretArray)[(*m_arrayEnumerator)++];
}
