#include "store/OxelNSDataCompression.h"

#include <QScopeGuard>
#include <QThreadPool>
#include <QtEndian>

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
        // Room for the block's worst case and the flush marker; grown should zlib still want more.
        piece.bytes.resize(qsizetype(deflateBound(&m_zs, uLong(length))) + 16);
        m_zs.next_in = const_cast<Bytef *>(data + start);
        m_zs.avail_in = uInt(length);
        qsizetype produced = 0;
        for (;;) {
            m_zs.next_out = reinterpret_cast<Bytef *>(piece.bytes.data() + produced);
            m_zs.avail_out = uInt(piece.bytes.size() - produced);
            const int rc = deflate(&m_zs, last ? Z_FINISH : Z_SYNC_FLUSH);
            produced = piece.bytes.size() - qsizetype(m_zs.avail_out);
            if (rc == Z_STREAM_END)
                break;
            if (rc != Z_OK && rc != Z_BUF_ERROR)
                return false;
            if (!last && m_zs.avail_in == 0 && m_zs.avail_out != 0)
                break; // the flush is complete
            piece.bytes.resize(piece.bytes.size() * 2);
        }
        piece.bytes.truncate(produced);
        piece.adler = adler32_z(1, data + start, z_size_t(length));
        return true;
    }

  private:
    z_stream m_zs{};
    bool m_ready;
};

// The blocks of one call, taken in turn by whichever thread is free; the caller takes blocks too,
// so the work finishes even when the pool has no thread to spare (a save already on a pool thread).
struct BlockJob {
    BlockJob(const QByteArray &data, int level, qsizetype blockSize)
        : data(reinterpret_cast<const Bytef *>(data.constData())), size(data.size()), level(level),
          blockSize(blockSize), blocks(std::max<qsizetype>(1, (size + blockSize - 1) / blockSize)),
          pieces(size_t(blocks)), done(blocks)
    {
    }

    qsizetype blockLength(qsizetype index) const { return std::min(blockSize, size - index * blockSize); }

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
                    ok = deflater->deflateBlock(data, index * blockSize, blockLength(index),
                                                index == blocks - 1, pieces[size_t(index)]);
                } catch (const std::bad_alloc &) {
                    ok = false;
                }
            }
            if (!ok)
                failed.store(true, std::memory_order_relaxed);
            done.count_down();
        }
    }

    const Bytef *data;
    const qsizetype size;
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
        const auto job =
            std::make_shared<BlockJob>(data, compressionLevel, std::min(blockSize, kLargestBlock));
        QThreadPool *pool = QThreadPool::globalInstance();
        const qsizetype helpers = std::min<qsizetype>(job->blocks - 1, pool->maxThreadCount() - 1);
        for (qsizetype i = 0; i < helpers; ++i) {
            // A helper holds the job: one that starts late finds no block left and only lets go.
            if (!pool->tryStart([job] { job->work(); }))
                break;
        }
        job->work();
        job->done.wait();
        if (job->failed.load())
            return std::nullopt;

        qsizetype total = kLengthFieldSize + 2 + 4;
        for (const Piece &piece : job->pieces)
            total += piece.bytes.size();
        QByteArray out(total, Qt::Uninitialized);
        char *at = out.data();
        qToBigEndian<quint32>(quint32(data.size()), at);
        writeStreamHeader(at + kLengthFieldSize, compressionLevel);
        at += kLengthFieldSize + 2;
        uLong adler = job->pieces.front().adler;
        for (qsizetype i = 0; i < job->blocks; ++i) {
            const Piece &piece = job->pieces[size_t(i)];
            std::memcpy(at, piece.bytes.constData(), size_t(piece.bytes.size()));
            at += piece.bytes.size();
            if (i > 0)
                adler = adler32_combine(adler, piece.adler, z_off_t(job->blockLength(i)));
        }
        qToBigEndian<quint32>(quint32(adler), at);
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

struct Inflater::Stream {
    z_stream zs{};
    bool initialised = false;
    ~Stream()
    {
        if (initialised)
            inflateEnd(&zs);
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
    const qint64 taken = std::min<qint64>({m_pending.size(), m_formLeft, std::numeric_limits<uInt>::max()});
    m_formLeft -= taken;
    m_stream->zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(m_pending.data()));
    m_stream->zs.avail_in = uInt(taken);
    // Bytes of a piece beyond the form are not the stream's.
    m_pending = m_formLeft == 0 ? QByteArrayView() : m_pending.sliced(taken);
    return true;
}

bool Inflater::start()
{
    if (m_started || m_failed)
        return !m_failed && m_started;
    m_started = true;
    const qint64 streamLength = m_formLeft - kLengthFieldSize;
    unsigned char field[kLengthFieldSize];
    qint64 have = 0;
    z_stream &zs = m_stream->zs;
    while (have < kLengthFieldSize) {
        if (zs.avail_in == 0 && !pullInput()) {
            m_failed = true;
            return false;
        }
        const qint64 n = std::min<qint64>(kLengthFieldSize - have, zs.avail_in);
        std::memcpy(field + have, zs.next_in, size_t(n));
        zs.next_in += n;
        zs.avail_in -= uInt(n);
        have += n;
    }
    m_statedLength = qFromBigEndian<quint32>(field);
    if (m_statedLength > kMaxDeflateRatio * std::uint64_t(streamLength) || inflateInit(&zs) != Z_OK) {
        m_failed = true;
        return false;
    }
    m_stream->initialised = true;
    return true;
}

// Runs the stream until `count` bytes are written to `to`, or, as a probe, until it ends: once the
// stated length is reached the stream may still have to end (its checksum), but any further byte
// of output means it is longer than stated.
bool Inflater::inflateInto(unsigned char *to, qint64 count, bool probe)
{
    z_stream &zs = m_stream->zs;
    qint64 left = count;
    for (;;) {
        if (!probe && left == 0)
            return true;
        if (zs.avail_in == 0) {
            pullInput();
            if (m_failed)
                return false;
        }
        zs.next_out = to;
        zs.avail_out = probe ? 1 : uInt(std::min<qint64>(left, std::numeric_limits<uInt>::max()));
        const uInt room = zs.avail_out;
        const int rc = inflate(&zs, Z_NO_FLUSH);
        const uInt written = room - zs.avail_out;
        if (probe && written > 0)
            return false;
        to += written;
        left -= written;
        if (rc == Z_STREAM_END) {
            m_ended = true;
            return probe || left == 0;
        }
        if (rc == Z_BUF_ERROR && zs.avail_in == 0 && m_formLeft == 0)
            return false; // truncated
        if (rc != Z_OK && rc != Z_BUF_ERROR)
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
