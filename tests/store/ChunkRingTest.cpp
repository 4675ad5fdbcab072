// The ring between two stages of a read: every byte arrives once and in order, a producer's
// failure reaches the consumer after the chunks before it, and a ring dropped early stops its
// producer, even one waiting for room.
#include "store/ChunkRing.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <atomic>
#include <stdexcept>

namespace
{

// Counts up from 0 a byte at a time, `total` bytes in all, failing instead of giving byte
// `failAt`; a chunk never holds more than `most` bytes.
struct Counter {
    qint64 total;
    qint64 failAt = -1;
    qint64 most = 1 << 20;
    std::atomic<qint64> made{0};
    qint64 produce(char *to, qint64 room)
    {
        const qint64 start = made.load();
        if (start == failAt)
            return -1;
        qint64 count = std::min({room, total - start, most});
        if (failAt >= 0)
            count = std::min(count, failAt - start);
        for (qint64 i = 0; i < count; ++i)
            to[i] = char((start + i) & 0xFF);
        made = start + count;
        return count;
    }
};

struct RingRow {
    const char *name;
    qint64 chunkSize;
    int chunks;
    bool threaded;
};

void PrintTo(const RingRow &row, std::ostream *os)
{
    *os << row.name;
}

class Ring : public testing::TestWithParam<RingRow>
{
};

TEST_P(Ring, GivesEveryByteOnceInOrderThenTheProducersOutcome)
{
    const RingRow &row = GetParam();
    for (const qint64 failAt : {qint64(-1), qint64(0), qint64(5000)}) {
        SCOPED_TRACE(failAt);
        Counter counter{20000, failAt, 777};
        ChunkRing ring([&](char *to, qint64 room) { return counter.produce(to, room); }, row.chunkSize,
                       row.chunks, row.threaded);
        EXPECT_EQ(ring.threaded(), row.threaded);
        QByteArray got;
        for (QByteArrayView chunk = ring.next(); !chunk.isEmpty(); chunk = ring.next()) {
            EXPECT_LE(chunk.size(), row.chunkSize);
            got += chunk.toByteArray();
        }
        EXPECT_TRUE(ring.next().isEmpty()) << "the end stays the end";
        const qint64 expected = failAt < 0 ? counter.total : failAt;
        ASSERT_EQ(got.size(), expected);
        for (qint64 i = 0; i < expected; ++i)
            ASSERT_EQ(quint8(got[i]), quint8(i & 0xFF)) << i;
        EXPECT_EQ(ring.failed(), failAt >= 0);
    }
}

TEST_P(Ring, DroppedEarlyStopsItsProducer)
{
    const RingRow &row = GetParam();
    Counter counter{qint64(1) << 40}; // far more than the ring holds
    {
        ChunkRing ring([&](char *to, qint64 room) { return counter.produce(to, room); }, row.chunkSize,
                       row.chunks, row.threaded);
        EXPECT_FALSE(ring.next().isEmpty());
        // The producer now waits for room, or would run on for ever.
    }
    EXPECT_LE(counter.made.load(), row.chunkSize * (row.chunks + 2));
}

TEST_P(Ring, AProducerThatThrowsFailsTheRing)
{
    const RingRow &row = GetParam();
    int calls = 0;
    ChunkRing ring(
        [&](char *to, qint64) -> qint64 {
            if (++calls == 2)
                throw std::bad_alloc();
            to[0] = 'x';
            return 1;
        },
        row.chunkSize, row.chunks, row.threaded);
    ring.drain();
    EXPECT_TRUE(ring.failed());
}

const RingRow ringRows[] = {
    {"inline", 64, 4, false},
    {"threaded_two_chunks", 64, 2, true},
    {"threaded_eight_chunks_of_one_byte", 1, 8, true},
    {"threaded_chunks_larger_than_a_piece", 4096, 4, true},
};

INSTANTIATE_TEST_SUITE_P(Shapes, Ring, testing::ValuesIn(ringRows), testing::PrintToStringParamName());

} // namespace
