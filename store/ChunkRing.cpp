#include "store/ChunkRing.h"

#include "platform/memory/Wipe.h"

#include <chrono>
#include <system_error>

namespace
{

// A side that finds nothing to do looks again for this long before it sleeps: a chunk takes about
// as long to make, and a thread woken on a busy machine may wait far longer for a processor.
constexpr auto spinTime = std::chrono::microseconds(50);

inline void cpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

} // namespace

ChunkRing::ChunkRing(Produce produce, qint64 chunkSize, int chunkCount, bool onItsOwnThread)
    : m_produce(std::move(produce)), m_chunkSize(std::max<qint64>(chunkSize, 1))
{
    const int count = onItsOwnThread ? std::max(chunkCount, 2) : 1;
    m_chunks.resize(size_t(count));
    for (Chunk &chunk : m_chunks)
        chunk.bytes.reset(new char[size_t(m_chunkSize)]);
    if (!onItsOwnThread)
        return;
    try {
        m_thread = std::thread([this] { run(); });
    } catch (const std::system_error &) {
        // No thread to be had: the consumer fills the chunks itself, one at a time.
        m_chunks.resize(1);
    }
}

ChunkRing::~ChunkRing()
{
    m_cancelled.store(true);
    wake();
    if (m_thread.joinable())
        m_thread.join();
    for (Chunk &chunk : m_chunks)
        platform::memory::wipe(chunk.bytes.get(), size_t(chunk.written));
}

template <typename Ready> void ChunkRing::waitUntil(Ready ready)
{
    if (ready())
        return;
    const auto until = std::chrono::steady_clock::now() + spinTime;
    do {
        for (int i = 0; i < 64; ++i) {
            cpuRelax();
            if (ready())
                return;
        }
    } while (std::chrono::steady_clock::now() < until);
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, ready);
}

// After a count or flag moved: a side asleep sees it. Taking the lock orders the change before
// the sleeper's last look, so no wake-up is lost.
void ChunkRing::wake()
{
    {
        const std::lock_guard lock(m_mutex);
    }
    m_changed.notify_all();
}

qint64 ChunkRing::produceInto(Chunk &chunk)
{
    try {
        const qint64 got = m_produce(chunk.bytes.get(), m_chunkSize);
        // A producer that failed may have written anywhere in the chunk.
        chunk.written = got < 0 ? m_chunkSize : std::max(chunk.written, got);
        return got;
    } catch (const std::bad_alloc &) {
        chunk.written = m_chunkSize;
        return -1;
    }
}

void ChunkRing::run()
{
    for (;;) {
        const uint64_t published = m_published.load();
        waitUntil([&] { return m_cancelled.load() || published - m_released.load() < m_chunks.size(); });
        if (m_cancelled.load())
            return;
        // The chunk is the producer's alone until it is published.
        Chunk &chunk = m_chunks[size_t(published % m_chunks.size())];
        const qint64 got = produceInto(chunk);
        if (got <= 0) {
            m_failed.store(got < 0);
            m_ended.store(true);
        } else {
            chunk.used = got;
            m_published.store(published + 1);
        }
        wake();
        if (got <= 0)
            return;
    }
}

QByteArrayView ChunkRing::next()
{
    if (!m_thread.joinable()) {
        if (m_ended.load())
            return {};
        Chunk &chunk = m_chunks.front();
        const qint64 got = produceInto(chunk);
        if (got <= 0) {
            m_failed.store(got < 0);
            m_ended.store(true);
            return {};
        }
        return QByteArrayView(chunk.bytes.get(), got);
    }
    uint64_t released = m_released.load();
    if (m_holding) {
        m_holding = false;
        m_released.store(++released);
        wake();
    }
    // The end is set after the last chunk was published: once it is seen, the count is final.
    waitUntil([&] { return m_published.load() > released || m_ended.load(); });
    if (m_published.load() == released)
        return {};
    m_holding = true;
    const Chunk &chunk = m_chunks[size_t(released % m_chunks.size())];
    return QByteArrayView(chunk.bytes.get(), chunk.used);
}

void ChunkRing::drain()
{
    while (!next().isEmpty()) {
    }
}
