/*
 * Keeps one slot per entry address and trusts it only while its revision matches the entry's and
 * its owner is alive. text() and foldedText() both go through slotFor(), which refills a stale
 * slot; the folded copy is made on its first request. prefetch() converts several notes in
 * parallel, then stores the results on the calling thread.
 */
#include "document/EntryTextCache.h"

#include "document/FindText.h"

#include "platform/memory/Wipe.h"
#include "platform/text/PlainText.h"

#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>

namespace
{

void wipeText(QString &text)
{
    // Only a sole holder of the buffer is wiped: data() on a shared string would detach first, and
    // the wipe would hit a fresh copy.
    if (!text.isEmpty() && text.isDetached())
        platform::memory::wipe(text.data(), std::size_t(text.size()) * sizeof(QChar));
    text = QString();
}

} // namespace

EntryTextCache::~EntryTextCache()
{
    clear();
}

bool EntryTextCache::isCurrent(const Slot &slot, const Secret &entry)
{
    // The key is a bare address, which a new entry may reuse after the old one is freed; the owner
    // and the revision tell them apart.
    return slot.revision == entry.dataRevision() && !slot.owner.expired();
}

void EntryTextCache::fill(Slot &slot, const Secret &entry, QString text)
{
    wipeText(slot.text);
    if (slot.folded)
        wipeText(*slot.folded);
    slot.owner = entry.weak_from_this();
    slot.revision = entry.dataRevision();
    slot.text = std::move(text);
    slot.folded.reset();
    slot.foldedMade = false;
}

bool EntryTextCache::isKept(const Secret &entry) const
{
    const auto found = m_slots.find(&entry);
    return found != m_slots.end() && isCurrent(found->second, entry);
}

QString EntryTextCache::makeText(const QByteArray &data, bool isRTFD)
{
    if (data.isEmpty())
        return {};
    return platform::text::plainTextOfData(data, isRTFD).value_or(QString());
}

EntryTextCache::Slot &EntryTextCache::slotFor(const Secret &entry)
{
    // Pruning comes before the slot is made, because a new slot's empty owner counts as expired
    // and would be erased.
    if (!m_slots.contains(&entry))
        pruneIfLarge();
    Slot &slot = m_slots[&entry];
    if (!isCurrent(slot, entry))
        fill(slot, entry, makeText(entry.RTFData(), entry.isRTFD()));
    return slot;
}

// The reference holds until the slot is refilled, pruned or cleared.
const QString &EntryTextCache::text(const Secret &entry)
{
    return slotFor(entry).text;
}

const QString *EntryTextCache::foldedText(const Secret &entry)
{
    Slot &slot = slotFor(entry);
    // The flag also remembers a failed folding, which leaves folded empty, so it is not tried
    // again.
    if (!slot.foldedMade) {
        slot.folded = findtext::foldedForSearch(slot.text);
        slot.foldedMade = true;
    }
    return slot.folded ? &*slot.folded : nullptr;
}

void EntryTextCache::prefetch(const std::vector<const Secret *> &entries)
{
    struct Job {
        const Secret *entry;
        QByteArray data;
        bool isRTFD;
        QString text;
    };
    std::vector<Job> jobs;
    for (const Secret *entry : entries) {
        const auto found = m_slots.find(entry);
        if (found != m_slots.end() && isCurrent(found->second, *entry))
            continue;
        jobs.push_back({entry, entry->RTFData(), entry->isRTFD(), {}});
    }
    // A single note gains nothing from threads; slotFor() makes it on demand.
    if (jobs.size() < 2)
        return;
    pruneIfLarge();
    // Reading notes touches nothing but the bytes each job holds.
    QtConcurrent::blockingMap(jobs, [](Job &job) { job.text = makeText(job.data, job.isRTFD); });
    for (Job &job : jobs)
        fill(m_slots[job.entry], *job.entry, std::move(job.text));
}

void EntryTextCache::pruneIfLarge()
{
    if (m_slots.size() < m_pruneAt)
        return;
    // Entries deleted for good leave slots behind; their owners are gone.
    for (auto it = m_slots.begin(); it != m_slots.end();) {
        if (it->second.owner.expired()) {
            wipeText(it->second.text);
            if (it->second.folded)
                wipeText(*it->second.folded);
            it = m_slots.erase(it);
        } else {
            ++it;
        }
    }
    // 1500 slots left put the next scan at 3000, 300 left put it at 1024.
    m_pruneAt = std::max<std::size_t>(1024, m_slots.size() * 2);
}

void EntryTextCache::clear()
{
    for (auto &[entry, slot] : m_slots) {
        wipeText(slot.text);
        if (slot.folded)
            wipeText(*slot.folded);
    }
    m_slots.clear();
    m_pruneAt = 1024;
}
