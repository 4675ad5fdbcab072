#include "store/OxelNSDataCompression.h"

#include <QScopeGuard>
#include <QtEndian>

#include <zlib.h>

#include <algorithm>
#include <cstdint>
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

std::optional<QByteArray> inflateExactly(const char *stream, qsizetype streamLength, quint32 statedLength)
{
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK)
        return std::nullopt;
    const auto end = qScopeGuard([&zs] { inflateEnd(&zs); });

    qsizetype capacity = initialCapacity(statedLength, streamLength);
    QByteArray out(capacity, Qt::Uninitialized);
    qsizetype produced = 0;

    const char *input = stream;
    qsizetype inputLeft = streamLength;
    unsigned char overflowProbe = 0;

    for (;;) {
        if (zs.avail_in == 0 && inputLeft > 0) {
            const auto chunk = uInt(std::min<qsizetype>(inputLeft, std::numeric_limits<uInt>::max()));
            zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(input));
            zs.avail_in = chunk;
            input += chunk;
            inputLeft -= chunk;
        }
        if (produced == capacity && capacity < qsizetype(statedLength)) {
            capacity = qsizetype(std::min<std::uint64_t>(statedLength, std::uint64_t(capacity) * 2));
            out.resize(capacity);
        }
        // Once the stated length is reached, the stream may still have to end (checksum), but any
        // further byte of output means it is longer than stated.
        const bool full = produced == qsizetype(statedLength);
        if (full) {
            zs.next_out = &overflowProbe;
            zs.avail_out = 1;
        } else {
            zs.next_out = reinterpret_cast<Bytef *>(out.data() + produced);
            zs.avail_out = uInt(std::min<qsizetype>(capacity - produced, std::numeric_limits<uInt>::max()));
        }
        const uInt room = zs.avail_out;
        const int rc = inflate(&zs, Z_NO_FLUSH);
        const uInt written = room - zs.avail_out;
        if (full && written > 0)
            return std::nullopt;
        produced += written;
        if (rc == Z_STREAM_END)
            break;
        if (rc == Z_BUF_ERROR && zs.avail_in == 0 && inputLeft == 0)
            return std::nullopt; // truncated
        if (rc != Z_OK && rc != Z_BUF_ERROR)
            return std::nullopt;
    }
    if (produced != qsizetype(statedLength))
        return std::nullopt;
    return out;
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
    if (data.size() < kLengthFieldSize)
        return std::nullopt;
    const quint32 statedLength = qFromBigEndian<quint32>(data.constData());
    const qsizetype streamLength = data.size() - kLengthFieldSize;
    if (statedLength > kMaxDeflateRatio * std::uint64_t(streamLength))
        return std::nullopt;
    try {
        return inflateExactly(data.constData() + kLengthFieldSize, streamLength, statedLength);
    } catch (const std::bad_alloc &) {
        return std::nullopt;
    }
}

} // namespace OxelNSDataCompression
