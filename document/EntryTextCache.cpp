#include "document/EntryTextCache.h"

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
#include <optional>

namespace
{

// Entries a worker makes at a time, and batches the main loop keeps in one pass (a few
// milliseconds of its time).
constexpr std::size_t kBatchSize = 512;
constexpr std::size_t kBatchesPerPass = 4;
// The longest text a thread's buffer is kept at between notes.
constexpr qsizetype kKeptBufferChars = 128 * 1024;

QString plainTextOf(const QByteArray &data, bool isRTFD)
{
    if (data.isEmpty())
        return {};
    return platform::text::plainTextOfData(data, isRTFD).value_or(QString());
}

} // namespace

// One entry's kept text, made away from the tree from its note's bytes.
struct EntryTextCache::Job {
    std::weak_ptr<const Secret> owner;
    const Secret *entry = nullptr;
    quint64 revision = 0;
    QByteArray data;
    bool isRTFD = false;
    findtext::KeptText kept;

    static Job of(const Secret &entry)
    {
        Job job;
        job.owner = entry.weak_from_this();
        job.entry = &entry;
        job.revision = entry.dataRevision();
        job.data = entry.RTFData();
        job.isRTFD = entry.isRTFD();
        return job;
    }
    void make()
    {
        kept = makeKept(data, isRTFD);
        // Let go of here rather than by the main thread, which has enough to do keeping the text.
        data = QByteArray();
    }
};

struct EntryTextCache::Batch {
    std::vector<Job> jobs;
    ~Batch()
    {
        for (Job &job : jobs)
            job.kept.wipe();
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
    // The key is a bare address, which a new entry may reuse after the old one is freed; the owner
    // and the revision tell them apart.
    return slot.revision == entry.dataRevision() && !slot.owner.expired();
}

void EntryTextCache::fill(Slot &slot, const Secret &entry, findtext::KeptText kept)
{
    slot.kept.wipe();
    slot.owner = entry.weak_from_this();
    slot.revision = entry.dataRevision();
    slot.kept = std::move(kept);
}

bool EntryTextCache::isKept(const Secret &entry) const
{
    const auto found = m_slots.find(&entry);
    return found != m_slots.end() && isCurrent(found->second, entry);
}

QString EntryTextCache::plainText(const Secret &entry)
{
    return plainTextOf(entry.RTFData(), entry.isRTFD());
}

findtext::KeptText EntryTextCache::makeKept(const QByteArray &data, bool isRTFD)
{
    if (data.isEmpty())
        return {};
    // One buffer a thread, grown to the longest usual note it read: a fill then allocates little
    // more than the kept texts, and its workers seldom wait for each other in the allocator. One
    // grown for a large note is let go of.
    thread_local QString text;
    text.truncate(0);
    const bool made = platform::text::appendPlainTextOfData(data, isRTFD, text);
    std::optional<findtext::KeptText> kept;
    if (made)
        kept.emplace(text);
    platform::memory::wipe(text);
    text.truncate(0);
    if (text.capacity() > kKeptBufferChars)
        text = QString();
    return made ? std::move(*kept) : findtext::KeptText();
}

const findtext::KeptText &EntryTextCache::keptText(const Secret &entry)
{
    if (!m_slots.contains(&entry))
        pruneIfLarge();
    Slot &slot = m_slots[&entry];
    if (!isCurrent(slot, entry)) {
        fill(slot, entry, makeKept(entry.RTFData(), entry.isRTFD()));
        ++m_textsMade;
    }
    return slot.kept;
}

void EntryTextCache::keep(Batch &batch)
{
    // Each job's entry lies anywhere in memory: waiting for it, one after the other, would take
    // most of the time. Asked for some jobs ahead, the entries (and the counts of their owners,
    // which make_shared puts just before them) arrive while the jobs before them are kept.
    constexpr std::size_t kAhead = 8;
    for (std::size_t i = 0; i < batch.jobs.size(); ++i) {
        if (i + kAhead < batch.jobs.size()) {
            const char *ahead = reinterpret_cast<const char *>(batch.jobs[i + kAhead].entry);
            __builtin_prefetch(ahead - 64);
            __builtin_prefetch(ahead);
        }
        Job &job = batch.jobs[i];
        const std::shared_ptr<const Secret> entry = job.owner.lock();
        // A note changed (or an entry gone) since the job took its bytes: the text is not its own.
        if (!entry || entry->dataRevision() != job.revision)
            continue;
        const auto [at, made] = m_slots.try_emplace(job.entry);
        Slot &slot = at->second;
        if (!made && isCurrent(slot, *entry))
            continue;
        slot.kept.wipe();
        slot.owner = std::move(job.owner);
        slot.revision = job.revision;
        slot.kept = std::move(job.kept);
        ++m_textsMade;
    }
}

void EntryTextCache::prefetch(const std::vector<const Secret *> &entries)
{
    Batch batch;
    for (const Secret *entry : entries) {
        if (!isKept(*entry))
            batch.jobs.push_back(Job::of(*entry));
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
    pruneIfLarge();
    std::shared_ptr<Batch> current;
    std::size_t jobs = 0;
    // Each batch goes to the workers when it is full, so that they read notes while the walk goes on.
    const auto start = [this, &filling, &current] {
        if (!current)
            return;
        {
            std::lock_guard lock(filling->mutex);
            ++filling->running;
        }
        m_filling = filling;
        QThreadPool::globalInstance()->start([filling, batch = std::move(current)] {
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
        current.reset();
    };
    // In tree order, as Find walks, so that a search right after the opening finds the texts it
    // reads first made first. Without recursion: the tree may be deeper than the stack allows.
    struct Level {
        const std::vector<Secret::Ptr> *children;
        std::size_t next;
    };
    std::vector<Level> pending{{&root.children(), 0}};
    while (!pending.empty()) {
        Level &level = pending.back();
        if (level.next == level.children->size()) {
            pending.pop_back();
            continue;
        }
        const Secret::Ptr &child = (*level.children)[level.next++];
        if (child->isFolder()) {
            pending.push_back({&child->children(), 0});
            continue;
        }
        if (isKept(*child))
            continue;
        if (!current) {
            current = std::make_shared<Batch>();
            current->jobs.reserve(kBatchSize);
        }
        current->jobs.push_back(Job::of(*child));
        ++jobs;
        if (current->jobs.size() == kBatchSize)
            start();
    }
    start();
    // Room for every text the workers make, made once rather than step by step as they come.
    m_slots.reserve(m_slots.size() + jobs);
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
    // What the workers made is kept while they make the rest.
    for (;;) {
        {
            std::unique_lock lock(filling->mutex);
            filling->workersDone.wait(
                lock, [&filling] { return filling->running == 0 || !filling->ready.empty(); });
            if (filling->running == 0)
                break;
        }
        deliver(filling, false);
    }
    deliver(filling, true);
}

void EntryTextCache::awaitKept(const Secret &entry)
{
    while (m_filling && !isKept(entry)) {
        const std::shared_ptr<Filling> filling = m_filling;
        {
            std::unique_lock lock(filling->mutex);
            filling->workersDone.wait(
                lock, [&filling] { return filling->running == 0 || !filling->ready.empty(); });
        }
        // With the workers done and nothing ready, this ends the fill (m_filling goes).
        deliver(filling, false);
    }
}

void EntryTextCache::pruneIfLarge()
{
    if (m_slots.size() < m_pruneAt)
        return;
    // Entries deleted for good leave slots behind; their owners are gone.
    for (auto it = m_slots.begin(); it != m_slots.end();) {
        if (it->second.owner.expired()) {
            it->second.kept.wipe();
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
    for (const auto &[entry, slot] : m_slots)
        bytes += slot.kept.bytes();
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
    for (auto &[entry, slot] : m_slots)
        slot.kept.wipe();
    m_slots.clear();
    m_pruneAt = 1024;
}
