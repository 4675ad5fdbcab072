// Bytes handed from one stage of a read to the next in chunks: a producer fills the chunks of a
// small ring on a thread of its own while the consumer takes the ones before, so that the stages
// run side by side in bounded memory. Run inline, the consumer's own calls fill one chunk at a
// time, so small inputs need no thread.
#pragma once

#include <QByteArrayView>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class ChunkRing
{
  public:
    // Writes up to `room` bytes (at least one) to `to`; answers how many, 0 at the end, or -1 on a
    // failure. It is called from one thread at a time, and never again once it answered 0 or -1.
    using Produce = std::function<qint64(char *to, qint64 room)>;

    // `chunkCount` chunks of `chunkSize` bytes on the producer's own thread, or one chunk filled on
    // the consumer's calls when `onItsOwnThread` is false or no thread can be had.
    ChunkRing(Produce produce, qint64 chunkSize, int chunkCount, bool onItsOwnThread);
    // Stops the producer and waits for it, then wipes every chunk: they may hold decrypted bytes.
    ~ChunkRing();
    ChunkRing(const ChunkRing &) = delete;
    ChunkRing &operator=(const ChunkRing &) = delete;

    // The next chunk's bytes, valid until the next call; empty at the end and after a failure. The
    // chunk before goes back to the producer. One thread at a time may call it.
    QByteArrayView next();
    // Takes every chunk left, so that the producer sees its whole input through.
    void drain();
    // Whether the producer failed; final once next() answered empty.
    bool failed() const { return m_failed.load(); }
    bool threaded() const { return m_thread.joinable(); }

  private:
    struct Chunk {
        std::unique_ptr<char[]> bytes; // left uninitialised: every byte read was written first
        qint64 used = 0;
        qint64 written = 0; // the most bytes it ever held, to be wiped
    };
    void run();
    qint64 produceInto(Chunk &chunk);
    template <typename Ready> void waitUntil(Ready ready);
    void wake();

    Produce m_produce;
    qint64 m_chunkSize;
    std::vector<Chunk> m_chunks;
    // The counts move without the lock; the lock and the condition only put a side to sleep when
    // the other has kept it waiting for a while.
    std::atomic<uint64_t> m_published{0}; // chunks filled in all
    std::atomic<uint64_t> m_released{0};  // chunks the consumer is done with
    std::atomic<bool> m_ended{false};
    std::atomic<bool> m_failed{false};
    std::atomic<bool> m_cancelled{false};
    bool m_holding = false; // the consumer holds chunk m_released; the consumer's own
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::thread m_thread;
};
