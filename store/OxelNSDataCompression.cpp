#include "store/OxelNSDataCompression.h"

#include <QScopeGuard>
#include <QThreadPool>
#include <QtEndian>

#include "platform/memory/Wipe.h"

#include <isa-l/igzip_lib.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <latch>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <vector>

namespace OxelNSDataCompression
{

namespace
{

constexpr qsizetype kLengthFieldSize = 4;

// Deflate cannot do better than 1032 output bytes per input byte (a 258-byte match coded in two
// bits), so a stream of n bytes never inflates to more than 1032 * n bytes.
constexpr std::uint64_t kMaxDeflateRatio = 1032;

// The first buffer covers typical payloads (text and archives shrink a few times) in one piece;
// bigger results grow it as the stream actually produces bytes.
qsizetype initialCapacity(quint32 statedLength, qsizetype streamLength)
{
    const std::uint64_t guess = std::uint64_t(streamLength) * 8 + (1u << 20);
    return qsizetype(std::min<std::uint64_t>(statedLength, guess));
}

// Deflate's window: a block may refer back this far into the blocks before it.
constexpr qsizetype kDictionarySize = 32 * 1024;
// Keeps every block's length within zlib's unsigned int.
constexpr qsizetype kLargestBlock = qsizetype(1) << 30;
// compress2's settings: a 32 KiB window and zlib's default memory level.
constexpr int kWindowBits = 15;
constexpr int kMemoryLevel = 8;

bool isDeflatingLevel(int level)
{
    return level == Z_DEFAULT_COMPRESSION || (level >= 1 && level <= 9);
}

// The two bytes in front of the stream, as deflate writes them for this level without a preset
// dictionary (RFC 1950): method and window, then the level class and the check bits.
void writeStreamHeader(char *out, int level)
{
    if (level == Z_DEFAULT_COMPRESSION)
        level = 6;
    const unsigned levelClass = level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
    unsigned header = ((Z_DEFLATED + ((kWindowBits - 8) << 4)) << 8) | (levelClass << 6);
    header += 31 - header % 31;
    out[0] = char(header >> 8);
    out[1] = char(header & 0xFF);
}

// Makes `buffer` `size` bytes long with its first `keep` bytes as they were: a new buffer and the
// old one wiped, since letting the allocator move it would leave its bytes behind in freed memory.
void resizeWiped(QByteArray &buffer, qsizetype size, qsizetype keep)
{
    QByteArray resized(size, Qt::Uninitialized);
    std::memcpy(resized.data(), buffer.constData(), size_t(std::min({keep, size, buffer.size()})));
    platform::memory::wipe(buffer);
    buffer = std::move(resized);
}

// One block's share of the stream: raw deflate data, and the Adler-32 of the block's input.
struct Piece {
    QByteArray bytes;
    uLong adler = 0;
};

// A raw deflate stream, reset for every block a thread takes.
class BlockDeflater
{
  public:
    explicit BlockDeflater(int level)
        : m_ready(deflateInit2(&m_zs, level, Z_DEFLATED, -kWindowBits, kMemoryLevel, Z_DEFAULT_STRATEGY) ==
                  Z_OK)
    {
    }
    ~BlockDeflater()
    {
        if (m_ready)
            deflateEnd(&m_zs);
        platform::memory::wipe(m_scratch);
    }
    BlockDeflater(const BlockDeflater &) = delete;
    BlockDeflater &operator=(const BlockDeflater &) = delete;

    // Deflates data[start, start + length) with the bytes before it as dictionary; a sync flush ends
    // every block on a byte boundary, and only the last one ends the stream.
    bool deflateBlock(const Bytef *data, qsizetype start, qsizetype length, bool last, Piece &piece)
    {
        if (!m_ready || deflateReset(&m_zs) != Z_OK)
            return false;
        if (start > 0) {
            const qsizetype dictionary = std::min(start, kDictionarySize);
            if (deflateSetDictionary(&m_zs, data + start - dictionary, uInt(dictionary)) != Z_OK)
                return false;
        }
        // Room for the block's worst case and the flush marker, in a buffer the thread keeps from
        // block to block; grown should zlib still want more. The piece gets only what was made: a
        // batch's pieces wait together for their turn to be handed on.
        const qsizetype bound = qsizetype(deflateBound(&m_zs, uLong(length))) + 16;
        if (m_scratch.size() < bound)
            resizeWiped(m_scratch, bound, 0);
        m_zs.next_in = const_cast<Bytef *>(data + start);
        m_zs.avail_in = uInt(length);
        qsizetype produced = 0;
        for (;;) {
            m_zs.next_out = reinterpret_cast<Bytef *>(m_scratch.data() + produced);
            m_zs.avail_out = uInt(m_scratch.size() - produced);
            const int rc = deflate(&m_zs, last ? Z_FINISH : Z_SYNC_FLUSH);
            produced = m_scratch.size() - qsizetype(m_zs.avail_out);
            if (rc == Z_STREAM_END)
                break;
            if (rc != Z_OK && rc != Z_BUF_ERROR)
                return false;
            if (!last && m_zs.avail_in == 0 && m_zs.avail_out != 0)
                break; // the flush is complete
            resizeWiped(m_scratch, m_scratch.size() * 2, produced);
        }
        platform::memory::wipe(piece.bytes);
        piece.bytes = QByteArray(m_scratch.constData(), produced);
        piece.adler = adler32_z(1, data + start, z_size_t(length));
        return true;
    }

  private:
    z_stream m_zs{};
    bool m_ready;
    QByteArray m_scratch;
};

// The blocks of one run, taken in turn by whichever thread is free; the caller takes blocks too,
// so the work finishes even when the pool has no thread to spare (a save already on a pool thread).
// The blocks cover data[begin, end), each with the bytes before it (from data on) as dictionary;
// the last one ends the stream only when `endsStream`.
struct BlockJob {
    BlockJob(const Bytef *data, qsizetype begin, qsizetype end, bool endsStream, int level,
             qsizetype blockSize)
        : data(data), begin(begin), end(end), endsStream(endsStream), level(level), blockSize(blockSize),
          blocks(std::max<qsizetype>(1, (end - begin + blockSize - 1) / blockSize)), pieces(size_t(blocks)),
          done(blocks)
    {
    }

    qsizetype blockLength(qsizetype index) const
    {
        return std::min(blockSize, end - begin - index * blockSize);
    }

    void work()
    {
        std::optional<BlockDeflater> deflater;
        for (;;) {
            const qsizetype index = next.fetch_add(1, std::memory_order_relaxed);
            if (index >= blocks)
                return;
            bool ok = false;
            if (!failed.load(std::memory_order_relaxed)) {
                try {
                    if (!deflater)
                        deflater.emplace(level);
                    ok = deflater->deflateBlock(data, begin + index * blockSize, blockLength(index),
                                                endsStream && index == blocks - 1, pieces[size_t(index)]);
                } catch (const std::bad_alloc &) {
                    ok = false;
                }
            }
            if (!ok)
                failed.store(true, std::memory_order_relaxed);
            done.count_down();
        }
    }

    // Hands the blocks to as many pool threads as are free; work() and done.wait() finish them.
    static std::shared_ptr<BlockJob> start(std::shared_ptr<BlockJob> job)
    {
        QThreadPool *pool = QThreadPool::globalInstance();
        const qsizetype helpers = std::min<qsizetype>(job->blocks - 1, pool->maxThreadCount() - 1);
        for (qsizetype i = 0; i < helpers; ++i) {
            // A helper holds the job: one that starts late finds no block left and only lets go.
            if (!pool->tryStart([job] { job->work(); }))
                break;
        }
        return job;
    }

    // Runs what is left here and waits for the rest; false when a block failed.
    bool finish()
    {
        work();
        done.wait();
        return !failed.load();
    }

    // The Adler-32 of data[0, end) from that of data[0, begin).
    uLong adlerAfter(uLong adler) const
    {
        for (qsizetype i = 0; i < blocks; ++i)
            adler = adler32_combine(adler, pieces[size_t(i)].adler, z_off_t(blockLength(i)));
        return adler;
    }

    const Bytef *data;
    const qsizetype begin;
    const qsizetype end;
    const bool endsStream;
    const int level;
    const qsizetype blockSize;
    const qsizetype blocks;
    std::vector<Piece> pieces;
    std::atomic<qsizetype> next{0};
    std::atomic<bool> failed{false};
    std::latch done;
};

} // namespace

std::optional<QByteArray> compressedDataInBlocks(const QByteArray &data, int compressionLevel,
                                                 qsizetype blockSize)
{
    if (std::uint64_t(data.size()) > std::numeric_limits<quint32>::max() ||
        !isDeflatingLevel(compressionLevel) || blockSize < 1)
        return std::nullopt;
    try {
        const auto job = BlockJob::start(
            std::make_shared<BlockJob>(reinterpret_cast<const Bytef *>(data.constData()), 0, data.size(),
                                       true, compressionLevel, std::min(blockSize, kLargestBlock)));
        if (!job->finish())
            return std::nullopt;

        qsizetype total = kLengthFieldSize + 2 + 4;
        for (const Piece &piece : job->pieces)
            total += piece.bytes.size();
        QByteArray out(total, Qt::Uninitialized);
        char *at = out.data();
        qToBigEndian<quint32>(quint32(data.size()), at);
        writeStreamHeader(at + kLengthFieldSize, compressionLevel);
        at += kLengthFieldSize + 2;
        for (const Piece &piece : job->pieces) {
            std::memcpy(at, piece.bytes.constData(), size_t(piece.bytes.size()));
            at += piece.bytes.size();
        }
        qToBigEndian<quint32>(quint32(job->adlerAfter(adler32_z(0, nullptr, 0))), at);
        return out;
    } catch (const std::bad_alloc &) {
        return std::nullopt;
    }
}

std::optional<QByteArray> compressedDataWithData(const QByteArray &data, int compressionLevel)
{
    if (std::uint64_t(data.size()) > std::numeric_limits<quint32>::max())
        return std::nullopt;
    if (data.size() > parallelBlockSize && isDeflatingLevel(compressionLevel))
        return compressedDataInBlocks(data, compressionLevel);
    const auto length = quint32(data.size());
    try {
        uLongf compressedLength = compressBound(length);
        QByteArray out(kLengthFieldSize + qsizetype(compressedLength), Qt::Uninitialized);
        const int rc = compress2(reinterpret_cast<Bytef *>(out.data() + kLengthFieldSize), &compressedLength,
                                 reinterpret_cast<const Bytef *>(data.constData()), length, compressionLevel);
        if (rc != Z_OK)
            return std::nullopt;
        out.truncate(kLengthFieldSize + qsizetype(compressedLength));
        qToBigEndian<quint32>(length, out.data());
        return out;
    } catch (const std::bad_alloc &) {
        return std::nullopt;
    }
}

struct Deflater::Batch {
    std::shared_ptr<BlockJob> job;
};

Deflater::Deflater(int compressionLevel, Output output, qsizetype batchBlocks)
    : m_level(compressionLevel), m_output(std::move(output))
{
    // Four blocks a thread: the pool waits for the batch's slowest block only once in four. The
    // batches start at a block a thread and grow with the stream, each at most an eighth of what
    // came before it, so that the two batch buffers stay small beside a small document.
    const qsizetype threads = std::max(1, QThreadPool::globalInstance()->maxThreadCount());
    if (batchBlocks <= 0) {
        m_batchBytes = std::min<qsizetype>(threads, 256) * parallelBlockSize;
        m_largestBatchBytes = std::min<qsizetype>(4 * threads, 256) * parallelBlockSize;
    } else {
        m_batchBytes = m_largestBatchBytes = std::min<qsizetype>(batchBlocks, 256) * parallelBlockSize;
    }
    // Stored data (level 0) and levels zlib refuses stay whole, as compressedDataWithData keeps them.
    if (!isDeflatingLevel(compressionLevel))
        m_batchBytes = m_largestBatchBytes = std::numeric_limits<qsizetype>::max();
}

Deflater::~Deflater()
{
    // The pool's threads read the batch in place: they are done before its buffer goes.
    if (m_running)
        m_running->job->finish();
    platform::memory::wipe(m_filling);
    platform::memory::wipe(m_deflating);
}

bool Deflater::handOn(QByteArrayView bytes)
{
    if (!m_failed && !bytes.isEmpty() && !m_output(bytes))
        m_failed = true;
    return !m_failed;
}

bool Deflater::add(QByteArrayView data)
{
    if (m_failed || m_finished)
        return false;
    m_total += std::uint64_t(data.size());
    if (m_total > std::numeric_limits<quint32>::max()) {
        m_failed = true;
        return false;
    }
    try {
        while (!data.isEmpty()) {
            // A full batch goes once more data shows it is not the stream's last.
            if (m_fill == m_batchBytes && !startBatch(false))
                return false;
            const qsizetype room = m_batchBytes - m_fill;
            if (m_filling.size() < m_window + m_fill + std::min(room, data.size())) {
                // Level 0 grows as compressedDataWithData's input would; a deflating level has the
                // whole batch at once, so no half-written copy of the data is left behind in freed memory.
                if (isDeflatingLevel(m_level)) {
                    resizeWiped(m_filling, kDictionarySize + m_batchBytes, m_window + m_fill);
                } else {
                    QByteArray grown(std::max(m_fill * 2, m_fill + data.size()), Qt::Uninitialized);
                    std::memcpy(grown.data(), m_filling.constData(), size_t(m_fill));
                    platform::memory::wipe(m_filling);
                    m_filling = std::move(grown);
                }
            }
            const qsizetype n = std::min(room, data.size());
            std::memcpy(m_filling.data() + m_window + m_fill, data.data(), size_t(n));
            m_fill += n;
            data = data.sliced(n);
        }
    } catch (const std::bad_alloc &) {
        m_failed = true;
    }
    return !m_failed;
}

// Sends the filled batch to the pool, once the one before it is handed on, and starts the next
// batch behind the window the sent one ends with.
bool Deflater::startBatch(bool endsStream)
{
    if (!endBatch())
        return false;
    if (!m_started) {
        char header[2];
        writeStreamHeader(header, m_level);
        if (!handOn(QByteArrayView(header, 2)))
            return false;
        m_started = true;
    }
    m_running = std::make_shared<Batch>();
    m_running->job = BlockJob::start(
        std::make_shared<BlockJob>(reinterpret_cast<const Bytef *>(m_filling.constData()), m_window,
                                   m_window + m_fill, endsStream, m_level, parallelBlockSize));
    if (endsStream)
        return true;
    const qsizetype grown = qsizetype(m_total / 8) / parallelBlockSize * parallelBlockSize;
    m_batchBytes = std::clamp(grown, m_batchBytes, m_largestBatchBytes);
    const qsizetype window = std::min(m_window + m_fill, kDictionarySize);
    // The buffer held the batch before the one on the pool, whose blocks are all handed on.
    if (m_deflating.size() < kDictionarySize + m_batchBytes)
        resizeWiped(m_deflating, kDictionarySize + m_batchBytes, 0);
    std::memcpy(m_deflating.data(), m_filling.constData() + m_window + m_fill - window, size_t(window));
    std::swap(m_filling, m_deflating);
    m_window = window;
    m_fill = 0;
    return true;
}

// Waits for the batch on the pool and hands its blocks on, each wiped once it went.
bool Deflater::endBatch()
{
    if (!m_running)
        return !m_failed;
    const std::shared_ptr<BlockJob> job = std::move(m_running->job);
    m_running.reset();
    if (!job->finish()) {
        m_failed = true;
        return false;
    }
    m_adler = job->adlerAfter(m_adler);
    for (Piece &piece : job->pieces) {
        handOn(piece.bytes);
        platform::memory::wipe(piece.bytes);
    }
    return !m_failed;
}

std::optional<quint32> Deflater::finish()
{
    if (m_failed || m_finished)
        return std::nullopt;
    m_finished = true;
    try {
        if (!m_started && (m_fill <= parallelBlockSize || !isDeflatingLevel(m_level))) {
            // One block or less: compress2's own stream, as compressedDataWithData makes it.
            std::optional<QByteArray> whole =
                compressedDataWithData(QByteArray::fromRawData(m_filling.constData(), m_fill), m_level);
            if (!whole) {
                m_failed = true;
                return std::nullopt;
            }
            QByteArray form = std::move(*whole);
            const platform::memory::WipeOnExit wipeForm(form);
            if (!handOn(QByteArrayView(form).sliced(kLengthFieldSize)))
                return std::nullopt;
            return quint32(m_total);
        }
        if (!startBatch(true) || !endBatch())
            return std::nullopt;
        char checksum[4];
        qToBigEndian<quint32>(quint32(m_adler), checksum);
        if (!handOn(QByteArrayView(checksum, 4)))
            return std::nullopt;
        return quint32(m_total);
    } catch (const std::bad_alloc &) {
        m_failed = true;
        return std::nullopt;
    }
}

std::optional<QByteArray> uncompressedDataWithData(const QByteArray &data)
{
    bool given = false;
    const auto wholeData = [&]() -> QByteArrayView {
        if (given)
            return {};
        given = true;
        return QByteArrayView(data);
    };
    try {
        Inflater inflater(wholeData, data.size());
        if (!inflater.start())
            return std::nullopt;
        const qsizetype statedLength = qsizetype(inflater.length());
        qsizetype capacity = initialCapacity(inflater.length(), data.size() - kLengthFieldSize);
        QByteArray out(capacity, Qt::Uninitialized);
        qsizetype produced = 0;
        // The buffer grows only as the stream actually gives bytes, so a stated length that the
        // stream does not back never turns into one large allocation.
        while (produced < statedLength) {
            if (produced == capacity) {
                capacity = qsizetype(std::min<std::uint64_t>(statedLength, std::uint64_t(capacity) * 2));
                out.resize(capacity);
            }
            if (!inflater.read(out.data() + produced, capacity - produced))
                return std::nullopt;
            produced = capacity;
        }
        if (!inflater.finish())
            return std::nullopt;
        return out;
    } catch (const std::bad_alloc &) {
        return std::nullopt;
    }
}

// Inflating goes through ISA-L's inflater, about three times as fast as zlib's on this form, for
// streams with deflate's full 32 KiB window (all that compress2 writes). A stream whose header
// names a smaller window goes through zlib, which refuses matches that reach past it; ISA-L would
// take them. The header is checked here as zlib checks it, the checksum by the inflater. Both
// engines keep a window of inflated bytes, which may be the notes in the clear; ISA-L's is wiped.
struct Inflater::Stream {
    const uint8_t *in = nullptr;
    std::uint32_t inLeft = 0;
    std::unique_ptr<inflate_state> fast;
    std::unique_ptr<z_stream> zlib;
    ~Stream()
    {
        if (fast)
            platform::memory::wipe(fast.get(), sizeof *fast);
        if (zlib)
            inflateEnd(zlib.get());
    }

    // Inflates into `to` from the input at hand; false on a damaged stream. `ended` once it is
    // whole and its checksum right.
    bool run(unsigned char *&to, std::uint32_t &room, bool &ended)
    {
        if (fast) {
            fast->next_in = const_cast<uint8_t *>(in);
            fast->avail_in = inLeft;
            fast->next_out = to;
            fast->avail_out = room;
            const int rc = isal_inflate(fast.get());
            in = fast->next_in;
            inLeft = fast->avail_in;
            to = fast->next_out;
            room = fast->avail_out;
            ended = fast->block_state == ISAL_BLOCK_FINISH;
            return rc >= 0 && rc != ISAL_NEED_DICT;
        }
        zlib->next_in = const_cast<Bytef *>(in);
        zlib->avail_in = inLeft;
        zlib->next_out = to;
        zlib->avail_out = room;
        const int rc = inflate(zlib.get(), Z_NO_FLUSH);
        in = zlib->next_in;
        inLeft = zlib->avail_in;
        to = zlib->next_out;
        room = zlib->avail_out;
        ended = rc == Z_STREAM_END;
        return rc == Z_OK || rc == Z_BUF_ERROR || rc == Z_STREAM_END;
    }
};

Inflater::Inflater(Input input, qint64 formLength)
    : m_input(std::move(input)), m_formLeft(std::max<qint64>(formLength, 0)),
      m_stream(std::make_unique<Stream>())
{
    if (formLength < kLengthFieldSize)
        m_failed = true;
}

Inflater::~Inflater() = default;

// Makes the next piece of input the stream's; false when the form has no more or the input
// cannot give it.
bool Inflater::pullInput()
{
    if (m_formLeft == 0)
        return false;
    if (m_pending.isEmpty()) {
        m_pending = m_input();
        if (m_pending.isEmpty()) {
            m_failed = true;
            return false;
        }
    }
    const qint64 taken =
        std::min<qint64>({m_pending.size(), m_formLeft, std::numeric_limits<std::uint32_t>::max()});
    m_formLeft -= taken;
    m_stream->in = reinterpret_cast<const uint8_t *>(m_pending.data());
    m_stream->inLeft = std::uint32_t(taken);
    // Bytes of a piece beyond the form are not the stream's.
    m_pending = m_formLeft == 0 ? QByteArrayView() : m_pending.sliced(taken);
    return true;
}

// Takes `count` bytes of the form as they come, across pieces.
bool Inflater::takeInput(unsigned char *to, qint64 count)
{
    Stream &stream = *m_stream;
    qint64 have = 0;
    while (have < count) {
        if (stream.inLeft == 0 && !pullInput())
            return false;
        const qint64 n = std::min<qint64>(count - have, stream.inLeft);
        std::memcpy(to + have, stream.in, size_t(n));
        stream.in += n;
        stream.inLeft -= std::uint32_t(n);
        have += n;
    }
    return true;
}

bool Inflater::start()
{
    if (m_started || m_failed)
        return !m_failed && m_started;
    m_started = true;
    const qint64 streamLength = m_formLeft - kLengthFieldSize;
    unsigned char field[kLengthFieldSize];
    unsigned char header[2];
    if (!takeInput(field, kLengthFieldSize)) {
        m_failed = true;
        return false;
    }
    m_statedLength = qFromBigEndian<quint32>(field);
    // RFC 1950's header as zlib takes it: deflate with a window of at most 32 KiB, the check
    // bits right, no preset dictionary.
    if (m_statedLength > kMaxDeflateRatio * std::uint64_t(streamLength) || !takeInput(header, 2) ||
        (header[0] & 0x0F) != Z_DEFLATED || (header[0] >> 4) > 7 ||
        (header[0] * 256u + header[1]) % 31 != 0 || (header[1] & 0x20) != 0) {
        m_failed = true;
        return false;
    }
    Stream &stream = *m_stream;
    if ((header[0] >> 4) == 7) {
        stream.fast = std::make_unique<inflate_state>();
        isal_inflate_init(stream.fast.get());
        // Raw deflate data, then the Adler-32 of the output, which the inflater checks.
        stream.fast->crc_flag = ISAL_ZLIB_NO_HDR_VER;
        return true;
    }
    stream.zlib = std::make_unique<z_stream>();
    *stream.zlib = z_stream{};
    // The header again, now that zlib reads the stream.
    static_assert(sizeof header == 2);
    stream.zlib->next_in = header;
    stream.zlib->avail_in = 2;
    unsigned char none = 0;
    stream.zlib->next_out = &none;
    stream.zlib->avail_out = 0;
    if (inflateInit(stream.zlib.get()) != Z_OK) {
        stream.zlib.reset();
        m_failed = true;
        return false;
    }
    const int rc = inflate(stream.zlib.get(), Z_NO_FLUSH);
    if ((rc != Z_OK && rc != Z_BUF_ERROR) || stream.zlib->avail_in != 0) {
        m_failed = true;
        return false;
    }
    return true;
}

// Runs the stream until `count` bytes are written to `to`, or, as a probe, until it ends: once the
// stated length is reached the stream may still have to end (its checksum), but any further byte
// of output means it is longer than stated.
bool Inflater::inflateInto(unsigned char *to, qint64 count, bool probe)
{
    Stream &stream = *m_stream;
    qint64 left = count;
    for (;;) {
        if (!probe && left == 0)
            return true;
        if (stream.inLeft == 0) {
            pullInput();
            if (m_failed)
                return false;
        }
        const std::uint32_t inBefore = stream.inLeft;
        std::uint32_t room =
            probe ? 1 : std::uint32_t(std::min<qint64>(left, std::numeric_limits<std::uint32_t>::max()));
        const std::uint32_t asked = room;
        bool ended = false;
        const bool ok = stream.run(to, room, ended);
        const std::uint32_t written = asked - room;
        if (probe && written > 0)
            return false;
        left -= written;
        if (!ok)
            return false;
        if (ended) {
            m_ended = true;
            return probe || left == 0;
        }
        // Nothing moved and nothing more to give: the stream is cut short.
        if (written == 0 && stream.inLeft == inBefore && (stream.inLeft > 0 || m_formLeft == 0))
            return false;
    }
}

bool Inflater::read(char *to, qint64 count)
{
    if (!m_started || m_failed || count < 0 || count > bytesLeft())
        return false;
    if (count == 0)
        return true;
    if (m_ended || !inflateInto(reinterpret_cast<unsigned char *>(to), count, false)) {
        m_failed = true;
        return false;
    }
    m_produced += count;
    return true;
}

bool Inflater::finish()
{
    if (!m_started || m_failed)
        return false;
    unsigned char scratch[16384];
    while (bytesLeft() > 0) {
        if (!read(reinterpret_cast<char *>(scratch), std::min<qint64>(bytesLeft(), sizeof scratch)))
            return false;
    }
    unsigned char probe = 0;
    if (!m_ended && !inflateInto(&probe, 1, true)) {
        m_failed = true;
        return false;
    }
    return true;
}

} // namespace OxelNSDataCompression
