#include "store/OxelNSDataCompression.h"

#include <QScopeGuard>
#include <QtEndian>

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>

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

} // namespace

std::optional<QByteArray> compressedDataWithData(const QByteArray &data, int compressionLevel)
{
    if (std::uint64_t(data.size()) > std::numeric_limits<quint32>::max())
        return std::nullopt;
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
