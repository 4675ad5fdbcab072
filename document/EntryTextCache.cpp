#include "document/EntryTextCache.h"

#include "document/FindText.h"

#include "platform/memory/Wipe.h"
#include "platform/text/PlainText.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace
{

// Entries a worker makes at a time, and batches the main loop keeps in one pass (a few
// milliseconds of its time).
constexpr std::size_t kBatchSize = 512;
constexpr std::size_t kBatchesPerPass = 4;

void wipeText(QString &text)
{
    if (!text.isEmpty() && text.isDetached())
        platform::memory::wipe(text.data(), std::size_t(text.size()) * sizeof(QChar));
    text = QString();
}

void wipeFolded(std::optional<QString> &folded)
{
    if (folded)
        wipeText(*folded);
    folded.reset();
}

} // namespace

// One entry's texts, made away from the tree from its note's bytes.
struct EntryTextCache::Job {
    std::weak_ptr<const Secret> owner;
    const Secret *entry = nullptr;
    quint64 revision = 0;
    QByteArray data;
    bool isRTFD = false;
    bool hasText = false; // the text is kept already: only the folded one is made
    bool withFolded = false;
    QString text;
    std::optional<QString> folded;

    void make()
    {
        if (!hasText)
            text = makeText(data, isRTFD);
        if (withFolded)
            folded = makeFolded(text);
    }
    void wipe()
    {
        // The folded text may share the text's characters: the last holder overwrites them.
        wipeFolded(folded);
        wipeText(text);
    }
};

struct EntryTextCache::Batch {
    std::vector<Job> jobs;
    ~Batch()
    {
        for (Job &job : jobs)
            job.wipe();
    }
};

// A background fill: workers hand their batches over here; the main loop takes them.
struct EntryTextCache::Filling {
    std::mutex mutex;
    std::condition_variable workersDone;
    std::deque<std::shared_ptr<Batch>> ready;
    std::size_t running = 0;
    bool deliveryPosted = false;
    std::atomic<bool> cancelled{false};
    EntryTextCache *cache = nullptr; // read and written on the main thread only
};

EntryTextCache::~EntryTextCache()
{
    clear();
}

bool EntryTextCache::isCurrent(const Slot &slot, const Secret &entry)
{
    return slot.revision == entry.dataRevision() && !slot.owner.expired();
}

void EntryTextCache::fill(Slot &slot, const Secret &entry, QString text)
{
    wipeFolded(slot.folded);
    wipeText(slot.text);
    slot.owner = entry.weak_from_this();
    slot.revision = entry.dataRevision();
    slot.text = std::move(text);
    slot.foldedMade = false;
}

void EntryTextCache::fillFolded(Slot &slot, std::optional<QString> folded)
{
    wipeFolded(slot.folded);
    // Most notes fold to themselves: the folded text then shares the text's characters.
    if (folded && *folded == slot.text) {
        wipeText(*folded);
        folded = slot.text;
    }
    slot.folded = std::move(folded);
    slot.foldedMade = true;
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

std::optional<QString> EntryTextCache::makeFolded(const QString &text)
{
    return findtext::foldedForSearch(text);
}

EntryTextCache::Slot &EntryTextCache::slotFor(const Secret &entry)
{
    if (!m_slots.contains(&entry))
        pruneIfLarge();
    Slot &slot = m_slots[&entry];
    if (!isCurrent(slot, entry)) {
        fill(slot, entry, makeText(entry.RTFData(), entry.isRTFD()));
        ++m_textsMade;
    }
    return slot;
}

const QString &EntryTextCache::text(const Secret &entry)
{
    return slotFor(entry).text;
}

const QString *EntryTextCache::foldedText(const Secret &entry)
{
    return texts(entry).folded;
}

EntryTextCache::Texts EntryTextCache::texts(const Secret &entry)
{
    Slot &slot = slotFor(entry);
    if (!slot.foldedMade)
        fillFolded(slot, makeFolded(slot.text));
    return {&slot.text, slot.folded ? &*slot.folded : nullptr};
}

void EntryTextCache::keep(Batch &batch)
{
    for (Job &job : batch.jobs) {
        const std::shared_ptr<const Secret> entry = job.owner.lock();
        // A note changed (or an entry gone) since the job took its bytes: the text is not its own.
        if (!entry || entry->dataRevision() != job.revision)
            continue;
        Slot &slot = m_slots[job.entry];
        if (!job.hasText) {
            if (isCurrent(slot, *entry))
                continue;
            fill(slot, *entry, std::move(job.text));
            ++m_textsMade;
        } else if (!isCurrent(slot, *entry) || slot.foldedMade) {
            continue;
        }
        if (job.withFolded)
            fillFolded(slot, std::move(job.folded));
    }
}

void EntryTextCache::prefetch(const std::vector<const Secret *> &entries, bool withFolded)
{
    Batch batch;
    for (const Secret *entry : entries) {
        const auto found = m_slots.find(entry);
        const bool kept = found != m_slots.end() && isCurrent(found->second, *entry);
        if (kept && (!withFolded || found->second.foldedMade))
            continue;
        Job job;
        job.owner = entry->weak_from_this();
        job.entry = entry;
        job.revision = entry->dataRevision();
        job.hasText = kept;
        job.withFolded = withFolded;
        if (kept) {
            job.text = found->second.text;
        } else {
            job.data = entry->RTFData();
            job.isRTFD = entry->isRTFD();
        }
        batch.jobs.push_back(std::move(job));
    }
    if (batch.jobs.size() < 2)
        return;
    pruneIfLarge();
    // Reading notes touches nothing but the bytes each job holds.
    QtConcurrent::blockingMap(batch.jobs, [](Job &job) { job.make(); });
    keep(batch);
}

void EntryTextCache::fillInBackground(const Secret &root)
{
    if (m_filling) {
        m_filling->cancelled = true;
        m_filling->cache = nullptr;
    }
    m_filling.reset();
    if (!QCoreApplication::instance())
        return;
    auto filling = std::make_shared<Filling>();
    filling->cache = this;
    std::vector<std::shared_ptr<Batch>> batches;
    // Without recursion: the tree may be deeper than the stack allows.
    std::vector<const Secret *> pending{&root};
    while (!pending.empty()) {
        const Secret *node = pending.back();
        pending.pop_back();
        for (const Secret::Ptr &child : node->childrenEnumerator()) {
            if (child->isFolder()) {
                pending.push_back(child.get());
                continue;
            }
            if (isKept(*child))
                continue;
            if (batches.empty() || batches.back()->jobs.size() == kBatchSize) {
                batches.push_back(std::make_shared<Batch>());
                batches.back()->jobs.reserve(kBatchSize);
            }
            Job &job = batches.back()->jobs.emplace_back();
            job.owner = child;
            job.entry = child.get();
            job.revision = child->dataRevision();
            job.data = child->RTFData();
            job.isRTFD = child->isRTFD();
            job.withFolded = true;
        }
    }
    if (batches.empty())
        return;
    pruneIfLarge();
    filling->running = batches.size();
    m_filling = filling;
    for (std::shared_ptr<Batch> &batch : batches) {
        QThreadPool::globalInstance()->start([filling, batch = std::move(batch)] {
            for (Job &job : batch->jobs) {
                if (filling->cancelled.load(std::memory_order_relaxed))
                    break;
                job.make();
            }
            std::lock_guard lock(filling->mutex);
            --filling->running;
            if (!filling->cancelled)
                filling->ready.push_back(batch);
            filling->workersDone.notify_all();
            if (!filling->deliveryPosted && !filling->cancelled) {
                filling->deliveryPosted = true;
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(), [filling] { deliver(filling, false); },
                    Qt::QueuedConnection);
            }
        });
    }
}

void EntryTextCache::deliver(const std::shared_ptr<Filling> &filling, bool all)
{
    for (;;) {
        std::vector<std::shared_ptr<Batch>> taken;
        {
            std::lock_guard lock(filling->mutex);
            filling->deliveryPosted = false;
            while (!filling->ready.empty() && (all || taken.size() < kBatchesPerPass)) {
                taken.push_back(std::move(filling->ready.front()));
                filling->ready.pop_front();
            }
            // More than a pass takes: the rest on the loop's next pass, so that events come between.
            if (!all && !filling->ready.empty() && filling->cache) {
                filling->deliveryPosted = true;
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(), [filling] { deliver(filling, false); },
                    Qt::QueuedConnection);
            }
        }
        if (EntryTextCache *cache = filling->cache)
            for (const std::shared_ptr<Batch> &batch : taken)
                cache->keep(*batch);
        if (EntryTextCache *cache = filling->cache) {
            std::lock_guard lock(filling->mutex);
            if (filling->running == 0 && filling->ready.empty() && cache->m_filling == filling)
                cache->m_filling.reset();
        }
        if (!all || taken.empty())
            return;
    }
}

bool EntryTextCache::isFilling() const
{
    if (!m_filling)
        return false;
    std::lock_guard lock(m_filling->mutex);
    return m_filling->running > 0 || !m_filling->ready.empty();
}

void EntryTextCache::finishFilling()
{
    if (!m_filling)
        return;
    const std::shared_ptr<Filling> filling = m_filling;
    {
        std::unique_lock lock(filling->mutex);
        filling->workersDone.wait(lock, [&filling] { return filling->running == 0; });
    }
    deliver(filling, true);
}

void EntryTextCache::pruneIfLarge()
{
    if (m_slots.size() < m_pruneAt)
        return;
    // Entries deleted for good leave slots behind; their owners are gone.
    for (auto it = m_slots.begin(); it != m_slots.end();) {
        if (it->second.owner.expired()) {
            wipeFolded(it->second.folded);
            wipeText(it->second.text);
            it = m_slots.erase(it);
        } else {
            ++it;
        }
    }
    m_pruneAt = std::max<std::size_t>(1024, m_slots.size() * 2);
}

std::size_t EntryTextCache::textBytes() const
{
    std::size_t bytes = 0;
    for (const auto &[entry, slot] : m_slots) {
        bytes += std::size_t(slot.text.capacity()) * sizeof(QChar);
        if (slot.folded && !slot.folded->isSharedWith(slot.text))
            bytes += std::size_t(slot.folded->capacity()) * sizeof(QChar);
    }
    return bytes;
}

void EntryTextCache::clear()
{
    if (m_filling) {
        m_filling->cancelled = true;
        m_filling->cache = nullptr;
        std::lock_guard lock(m_filling->mutex);
        m_filling->ready.clear();
    }
    m_filling.reset();
    for (auto &[entry, slot] : m_slots) {
        wipeFolded(slot.folded);
        wipeText(slot.text);
    }
    m_slots.clear();
    m_pruneAt = 1024;
}
