// Compressed form of the document's payloads: a 4-byte big-endian length of the uncompressed data,
// then a zlib stream (header and checksum included) as compress2 writes it.
#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace OxelNSDataCompression
{

// Compresses data at the given zlib level (0-9, or -1 for zlib's default). No value when zlib refuses
// the level or the data is too long for the 32-bit length field. Data of one block or less
// (parallelBlockSize) gives exactly compress2's stream; longer data at levels 1 to 9 is deflated in
// blocks side by side (compressedDataInBlocks).
std::optional<QByteArray> compressedDataWithData(const QByteArray &data, int compressionLevel);

inline constexpr qsizetype parallelBlockSize = 128 * 1024;

// The same form, with one zlib stream made of blocks of `blockSize` bytes deflated on as many
// threads as are free (the caller's among them): each block is deflated with the 32 KiB before it
// as its dictionary and ends on a sync flush, the last with the stream's end; one header in front,
// one Adler-32 of the whole data behind. Every inflater reads it as one stream; it is a few bytes
// per block longer than compress2's. No value for a level outside 1 to 9 and -1, a block size
// below 1, or data too long for the length field.
std::optional<QByteArray> compressedDataInBlocks(const QByteArray &data, int compressionLevel,
                                                 qsizetype blockSize = parallelBlockSize);

// The same form made as the data comes, for a writer that never holds all of it: the bytes it
// hands on are exactly those of compressedDataWithData(the whole data) after its length field, which
// only finish() can tell. It holds a window and a batch of blocks at a time (two while a batch
// deflates on the pool as the next one fills); the batch's size changes where the work goes, never
// the bytes.
class Deflater
{
  public:
    // Takes the next compressed bytes, valid during the call; false stops the stream.
    using Output = std::function<bool(QByteArrayView)>;

    // `batchBlocks` 0: a block for each of the pool's threads at first, growing to four as the
    // stream grows; otherwise that many blocks every batch.
    Deflater(int compressionLevel, Output output, qsizetype batchBlocks = 0);
    ~Deflater();
    Deflater(const Deflater &) = delete;
    Deflater &operator=(const Deflater &) = delete;

    // False once anything failed: the output refused, zlib refused the level, memory ran out, or
    // the data grew past the length field.
    bool add(QByteArrayView data);
    // Hands on the rest of the stream; answers the length of all the data added (the length
    // field's value), no value on any failure. Nothing can be added after it.
    std::optional<quint32> finish();
    bool failed() const { return m_failed; }

  private:
    struct Batch;
    bool startBatch(bool endsStream);
    bool endBatch();
    bool handOn(QByteArrayView bytes);

    int m_level;
    Output m_output;
    qsizetype m_batchBytes;        // the batch filling now
    qsizetype m_largestBatchBytes; // what the batches may grow to
    QByteArray m_filling;          // the window before the batch, then the batch as it fills
    QByteArray m_deflating;        // the same for the batch on the pool
    qsizetype m_window = 0;        // bytes of window in front of m_filling's batch
    qsizetype m_fill = 0;          // bytes of batch in m_filling
    std::shared_ptr<Batch> m_running;
    std::uint64_t m_total = 0;
    unsigned long m_adler = 1;
    bool m_started = false; // a batch went to the pool: the stream is made of blocks
    bool m_finished = false;
    bool m_failed = false;
};

// Inflates data in the form above. No value unless the stream is whole and inflates to exactly the
// stated length; the stated length is checked against what the stream can hold before any buffer for
// it is made, so a lying header cannot make a large allocation.
std::optional<QByteArray> uncompressedDataWithData(const QByteArray &data);

// Inflates data in the form above piece by piece, for readers that decode the result as it comes
// and so never hold all of it at once. The checks are those of uncompressedDataWithData: the
// stated length must be possible for the stream, the stream must be whole and give exactly the
// stated length; any failure is final.
class Inflater
{
  public:
    // Gives the next piece of the compressed form (length field first), valid until the next call;
    // empty when it cannot give more.
    using Input = std::function<QByteArrayView()>;

    // `formLength` is the length of the whole compressed form that `input` gives.
    Inflater(Input input, qint64 formLength);
    ~Inflater();
    Inflater(const Inflater &) = delete;
    Inflater &operator=(const Inflater &) = delete;

    // Reads the length field and prepares the stream; false when the form cannot be inflated.
    bool start();
    // The stated length of the uncompressed data (valid after start()).
    quint32 length() const { return m_statedLength; }
    // Bytes not yet read of the stated length.
    qint64 bytesLeft() const { return qint64(m_statedLength) - m_produced; }
    // Writes exactly the next `count` bytes of the uncompressed data to `to`; false when `count`
    // exceeds bytesLeft() or the stream fails before giving them.
    bool read(char *to, qint64 count);
    // Inflates what is left unread and checks that the stream ends exactly at the stated length.
    bool finish();
    bool failed() const { return m_failed; }

  private:
    bool pullInput();
    bool takeInput(unsigned char *to, qint64 count);
    bool inflateInto(unsigned char *to, qint64 count, bool probe);

    struct Stream;
    Input m_input;
    QByteArrayView m_pending; // the rest of the input's last piece
    qint64 m_formLeft;
    std::unique_ptr<Stream> m_stream;
    quint32 m_statedLength = 0;
    qint64 m_produced = 0;
    bool m_started = false;
    bool m_ended = false;
    bool m_failed = false;
};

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
