// An ordered, duplicate-free selection of secrets, each added subtree in tree order, with its
// entry and folder counts and the nearest secret that contains all of them.
#pragma once

#include "store/Secret.h"

#include <QtGlobal>

#include <cstddef>
#include <optional>
#include <unordered_set>
#include <vector>

class SecretEnumerator
{
  public:
    SecretEnumerator() = default;

    // Adds `start` (unless `inclusive` is false) and, when `recursive`, its whole subtree in
    // pre-order. Hidden nodes are skipped with `onlyVisible`, folders without `withFolders`, and
    // secrets already collected always; a skipped folder's descendants are still looked at.
    // Every call starts the enumeration again from the first collected secret.
    void addSecretsFrom(const Secret::Ptr &start, bool recursive, bool inclusive, bool onlyVisible,
                        bool withFolders);

    // The next collected secret in order; null after the last.
    Secret::Ptr nextObject();

    // The collected secrets in the order they were added; null before the first add.
    const std::vector<Secret::Ptr> *secretArray() const { return m_secretArray ? &*m_secretArray : nullptr; }
    // The nearest secret that is, or contains, every collected one; null while nothing is
    // collected, and when the collected secrets share no tree.
    const Secret::Ptr &commonAncestor() const { return m_commonAncestor; }
    qint64 entryCount() const { return m_entryCount; }
    qint64 folderCount() const { return m_folderCount; }

  private:
    void visit(const Secret::Ptr &node, bool onlyVisible, bool withFolders);

    std::optional<std::vector<Secret::Ptr>> m_secretArray;
    std::optional<std::size_t> m_arrayEnumerator;
    Secret::Ptr m_commonAncestor;
    qint64 m_entryCount = 0;
    qint64 m_folderCount = 0;
    // Identity of every collected secret, so that a large selection is checked in constant time.
    std::unordered_set<const Secret *> m_collected;
};
