// The texts of a document's entries as the searches read them, kept between searches: each entry's
// kept text is made from its stored note once and made again only after the note changed. Whoever
// searches the stored texts (the quick filter, Find, Replace All) shares one cache per document;
// after the document opens, worker threads fill it, so that the first search reads no note.
//
// One form serves every search (see findtext::KeptText): the text case-folded, mostly a byte a
// character. Where that form tells only that a match may be there (case counted, whole words), the
// searcher makes the note's own text for that entry.
#pragma once

#include "document/FindText.h"
#include "store/Secret.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <memory>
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
    // U+FFFC; empty for an entry without data or with data that cannot be read. Made afresh, not
    // kept: the caller wipes it when done.
    static QString plainText(const Secret &entry);
    // The entry's text in the searches' form; valid until the cache next changes.
    const findtext::KeptText &keptText(const Secret &entry);
    // Whether the entry's text is kept for its present note.
    bool isKept(const Secret &entry) const;
    // Makes the kept texts of entries not yet kept, several at a time, before a walk reads them one
    // by one.
    void prefetch(const std::vector<const Secret *> &entries);

    // Makes the kept texts of every entry below root on worker threads; the main loop keeps them a
    // batch at a time as they come. Texts kept meanwhile win over those made earlier.
    void fillInBackground(const Secret &root);
    // Workers are still making texts, or made some that are not kept yet.
    bool isFilling() const;
    // Waits for the workers and keeps everything they made.
    void finishFilling();
    // Keeps what the workers made, batch by batch as they come, until the entry's text is kept or
    // the fill has ended: a walk in the fill's order goes on while the workers make the rest.
    void awaitKept(const Secret &entry);

    // Forgets every text, overwriting what it held (a locked document keeps no plain text); what the
    // workers are still making is dropped.
    void clear();
    std::size_t size() const { return m_slots.size(); }
    // The bytes the kept texts take.
    std::size_t textBytes() const;
    // How many texts were made from notes since the cache was made.
    std::size_t textsMade() const { return m_textsMade; }

  private:
    struct Slot {
        std::weak_ptr<const Secret> owner;
        // The revision of the note the text was made from (unique in the process, so a node made
        // where a deleted one was never passes for it).
        quint64 revision = 0;
        findtext::KeptText kept;
    };
    struct Job;
    struct Batch;
    struct Filling;

    static bool isCurrent(const Slot &slot, const Secret &entry);
    static findtext::KeptText makeKept(const QByteArray &data, bool isRTFD);
    static void fill(Slot &slot, const Secret &entry, findtext::KeptText kept);
    void keep(Batch &batch);
    static void deliver(const std::shared_ptr<Filling> &filling, bool all);
    void pruneIfLarge();

    std::unordered_map<const Secret *, Slot> m_slots;
    std::size_t m_pruneAt = 1024;
    std::size_t m_textsMade = 0;
    std::shared_ptr<Filling> m_filling;
};
