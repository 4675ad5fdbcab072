// The plain texts of a document's entries, kept between searches: each entry's text is made from its
// stored note once and made again only after the note changed. Whoever searches the stored texts
// (Find, Replace All) shares one cache per document.
#pragma once

#include "store/Secret.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

class EntryTextCache
{
  public:
    EntryTextCache() = default;
    ~EntryTextCache();
    EntryTextCache(const EntryTextCache &) = delete;
    EntryTextCache &operator=(const EntryTextCache &) = delete;

    // The character content of the entry's stored note (RTFD or RTF by its flag), attachments as
    // U+FFFC; empty for an entry without data or with data that cannot be read.
    const QString &text(const Secret &entry);
    // The same text case-folded unit for unit, or null where folding changes its length.
    const QString *foldedText(const Secret &entry);
    // Whether the entry's text is kept for its present note.
    bool isKept(const Secret &entry) const;
    // Makes the texts of entries not yet kept, several at a time, before a walk reads them one by one.
    void prefetch(const std::vector<const Secret *> &entries);

    // Forgets every text, overwriting what it held (a locked document keeps no plain text).
    void clear();
    std::size_t size() const { return m_slots.size(); }

  private:
    struct Slot {
        std::weak_ptr<const Secret> owner;
        // The revision of the note the text was made from (unique in the process, so a node made
        // where a deleted one was never passes for it).
        quint64 revision = 0;
        QString text;
        std::optional<QString> folded;
        bool foldedMade = false;
    };

    Slot &slotFor(const Secret &entry);
    static bool isCurrent(const Slot &slot, const Secret &entry);
    static QString makeText(const QByteArray &data, bool isRTFD);
    static void fill(Slot &slot, const Secret &entry, QString text);
    void pruneIfLarge();

    std::unordered_map<const Secret *, Slot> m_slots;
    std::size_t m_pruneAt = 1024;
};
