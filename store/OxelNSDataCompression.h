// Compressed form of the document's payloads: a 4-byte big-endian length of the uncompressed data,
// then a zlib stream (header and checksum included) as compress2 writes it.
#pragma once

#include <QByteArray>

#include <optional>

namespace OxelNSDataCompression
{

// Compresses data at the given zlib level (0-9, or -1 for zlib's default). No value when zlib refuses
// the level or the data is too long for the 32-bit length field.
std::optional<QByteArray> compressedDataWithData(const QByteArray &data, int compressionLevel);

// Inflates data in the form above. No value unless the stream is whole and inflates to exactly the
// stated length; the stated length is checked against what the stream can hold before any buffer for
// it is made, so a lying header cannot make a large allocation.
std::optional<QByteArray> uncompressedDataWithData(const QByteArray &data);

// The receiver forms; they call the two above.
inline std::optional<QByteArray> compressedDataWithCompressionLevel(const QByteArray &receiver,
                                                                    int compressionLevel)
{
    return compressedDataWithData(receiver, compressionLevel);
}

inline std::optional<QByteArray> uncompressedData(const QByteArray &receiver)
{
    return uncompressedDataWithData(receiver);
}

} // namespace OxelNSDataCompression
