// The document file's writer and reader.
#include "store/DocumentFile.h"

#include "platform/archive/Archiver.h"
#include "platform/memory/Wipe.h"
#include "store/BlowfishCipher.h"
#include "store/ChunkRing.h"
#include "store/DevRandom.h"
#include "store/OxelNSDataCompression.h"
#include "store/QuillMarigoldUnarchiver.h"
#include "store/TreeImage.h"

#include <QScopeGuard>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

namespace
{

constexpr int compressionLevel = 9;

// A page setup is a few hundred bytes. Its payload is neither encrypted nor covered by the
// password, so anyone who can change the file can put any payload there: one larger than this,
// stored or inflated, is ignored like a damaged one and the document opens with the default page
// setup.
constexpr qint64 maxPageSetupSize = 64 * 1024;

void put16(uint8_t *to, uint16_t value)
{
    qToBigEndian(value, to);
}

void put32(uint8_t *to, uint32_t value)
{
    qToBigEndian(value, to);
}

uint16_t get16(const uint8_t *from)
{
    return qFromBigEndian<uint16_t>(from);
}

uint32_t get32(const uint8_t *from)
{
    return qFromBigEndian<uint32_t>(from);
}

// The low 16 bits of a coordinate truncated toward zero to 32 bits; out-of-range values (and NaN)
// give 0 rather than undefined behaviour.
int16_t frameField(double value)
{
    const double truncated = std::trunc(value);
    if (!(truncated >= double(std::numeric_limits<int32_t>::min()) &&
          truncated <= double(std::numeric_limits<int32_t>::max())))
        return 0;
    return int16_t(uint16_t(uint32_t(int32_t(truncated)) & 0xFFFF));
}

// Version 16 files carry a fixed known plaintext that is not available to this program; they
// fail the test as a wrong password would.
bool passesCheck(const uint8_t *block, uint16_t version)
{
    if (version < 16)
        return true;
    if (version == 16)
        return false;
    for (int i = 0; i < DocumentHeader::checkBlockSize / 2; ++i)
        if (block[i] != block[DocumentHeader::checkBlockSize - 1 - i])
            return false;
    return true;
}

// The read's stages by default: chunks of 64 KiB (below the size that malloc maps afresh on every
// read), eight in each ring, and threads only for a payload of more than two chunks.
constexpr DocumentFile::ReadPipeline defaultPipeline{};
std::optional<DocumentFile::ReadPipeline> pipelineForTesting;

// The tree payload's plaintext, decrypted a chunk at a time as the next stage asks for it, so
// that neither it nor the archive it inflates to is ever held whole.
class PayloadDecrypter
{
  public:
    // `cipher` null: the payload is stored as it is.
    PayloadDecrypter(const uint8_t *stored, quint64 plainSize, Cipher *cipher)
        : m_in(stored), m_left(plainSize), m_cipher(cipher)
    {
    }

    qint64 produce(char *to, qint64 room)
    {
        if (m_left == 0)
            return 0;
        qint64 count = qint64(std::min<quint64>(m_left, quint64(room)));
        if (m_cipher) {
            // Whole blocks in every piece but the last, so that the chain runs on as in one call.
            const qint64 block = m_cipher->blockSize();
            if (quint64(count) < m_left)
                count = count / block * block;
            if (count == 0 || !m_cipher->decryptData(m_in, reinterpret_cast<uint8_t *>(to), int32_t(count)))
                return -1;
        } else {
            std::memcpy(to, m_in, size_t(count));
        }
        m_in += count;
        m_left -= quint64(count);
        return count;
    }

  private:
    const uint8_t *m_in;
    quint64 m_left;
    Cipher *m_cipher;
};

// The archive as a stage before gives it.
class RingSource final : public platform::archive::ByteSource
{
  public:
    RingSource(ChunkRing &ring, qint64 size) : m_ring(ring), m_size(size) {}
    qint64 size() const override { return m_size; }
    bool read(char *to, qint64 count) override
    {
        while (count > 0) {
            if (m_piece.isEmpty()) {
                m_piece = m_ring.next();
                if (m_piece.isEmpty())
                    return false;
            }
            const qint64 n = std::min<qint64>(count, m_piece.size());
            std::memcpy(to, m_piece.data(), size_t(n));
            m_piece = m_piece.sliced(n);
            to += n;
            count -= n;
        }
        return true;
    }

  private:
    ChunkRing &m_ring;
    qint64 m_size;
    QByteArrayView m_piece;
};

} // namespace

void DocumentHeader::writeFields(uint8_t *to) const
{
    std::memcpy(to, magic, sizeof(magic) - 1);
    put16(to + versionOffset, version);
    put32(to + cipherIdOffset, cipherId);
    put32(to + attributesOffset, cipherAttributes);
    put32(to + plainSizeOffset, plainSize);
    put32(to + cipherSizeOffset, cipherSize);
    put32(to + printSizeOffset, printSize);
    put16(to + flagsOffset, flags);
    put16(to + frameOffset, uint16_t(frameX));
    put16(to + frameOffset + 2, uint16_t(frameY));
    put16(to + frameOffset + 4, uint16_t(frameWidth));
    put16(to + frameOffset + 6, uint16_t(frameHeight));
    put16(to + splitWidthsOffset, splitWidth1);
    put16(to + splitWidthsOffset + 2, splitWidth2);
    put16(to + lockSecondsOffset, lockSeconds);
}

DocumentFile::Snapshot::Snapshot() = default;

DocumentFile::Snapshot::~Snapshot()
{
    platform::memory::wipe(checkBlock, sizeof checkBlock);
}

namespace
{

template <typename T> T refused(QString *errorText, const QString &why)
{
    if (errorText)
        *errorText = why;
    return T();
}

} // namespace

std::shared_ptr<DocumentFile::Snapshot> DocumentFile::snapshot(const Contents &contents,
                                                               const QString &password, QString *errorText)
{
    using Ptr = std::shared_ptr<Snapshot>;
    if (!contents.tree)
        return refused<Ptr>(errorText, QStringLiteral("there is no tree of secrets to save"));
    auto taken = std::make_shared<Snapshot>();
    taken->tree = TreeImage::take(*contents.tree);
    // Before anything is archived: a file the reader would refuse must not replace a good one.
    if (taken->tree->height() > Secret::maxDepth)
        return refused<Ptr>(errorText,
                            QStringLiteral("its folders are nested more than %1 levels deep; a file that "
                                           "deep could not be opened again")
                                .arg(Secret::maxDepth));
    taken->print = contents.printInfo.archivedData();

    DocumentHeader &header = taken->header;
    header.cipherId = BlowfishCipher::cipherID();
    header.cipherAttributes = DocumentHeader::writtenAttributes;
    header.flags = DocumentHeader::flagCompressed;

    const QRectF frame = contents.header.frame.value_or(QRectF());
    header.frameX = frameField(frame.x());
    header.frameY = frameField(frame.y());
    header.frameWidth = frameField(frame.width());
    header.frameHeight = frameField(frame.height());
    header.splitWidth1 = contents.header.splitWidths[0];
    header.splitWidth2 = contents.header.splitWidths[1];
    header.lockSeconds = uint16_t(uint32_t(contents.header.lockSeconds.value_or(0)) & 0xFFFF);

    uint8_t *checkBlock = taken->checkBlock;
    if (!DevRandom::getBlock(checkBlock, DocumentHeader::checkBlockSize / 2))
        return refused<Ptr>(errorText, QStringLiteral("no random bytes could be had"));
    for (int i = 0; i < DocumentHeader::checkBlockSize / 2; ++i)
        checkBlock[DocumentHeader::checkBlockSize - 1 - i] = checkBlock[i];

    // The key is set up here, so that the password itself goes no further.
    taken->cipher = BlowfishCipher::initEncrypt(true, header.cipherAttributes, password);
    if (!taken->cipher)
        return refused<Ptr>(errorText, QStringLiteral("the cipher could not be set up"));
    return taken;
}

std::optional<QByteArray> DocumentFile::write(Snapshot &snapshot, QString *errorText)
{
    QByteArray file;
    const bool written = write(
        snapshot,
        [&file](QByteArrayView bytes) {
            file.append(bytes.data(), bytes.size());
            return true;
        },
        errorText);
    return written ? std::optional<QByteArray>(std::move(file)) : std::nullopt;
}

namespace
{

// The encrypted chain's plaintext gathered into chunks of whole blocks, each encrypted and handed
// on as it fills; the last one is completed with random bytes by the cipher. Both buffers are
// wiped at the end.
class ChainWriter
{
  public:
    ChainWriter(Cipher &cipher, const DocumentFile::Sink &sink)
        : m_cipher(cipher), m_sink(sink), m_plain(kChunk, Qt::Uninitialized),
          m_encrypted(kChunk, Qt::Uninitialized)
    {
    }
    ~ChainWriter()
    {
        platform::memory::wipe(m_plain);
        platform::memory::wipe(m_encrypted);
    }
    ChainWriter(const ChainWriter &) = delete;
    ChainWriter &operator=(const ChainWriter &) = delete;

    // False once the cipher failed (*encryptionFailed) or the sink refused.
    bool add(QByteArrayView bytes)
    {
        while (!bytes.isEmpty()) {
            if (m_fill == kChunk && !handOn(kChunk))
                return false;
            const qsizetype n = std::min(kChunk - m_fill, bytes.size());
            std::memcpy(m_plain.data() + m_fill, bytes.data(), size_t(n));
            m_fill += n;
            bytes = bytes.sliced(n);
        }
        return true;
    }
    bool finish() { return m_fill == 0 || handOn(m_fill); }
    bool encryptionFailed() const { return m_encryptionFailed; }

  private:
    // A multiple of every cipher's block, so that every chunk but the last is whole blocks.
    static constexpr qsizetype kChunk = 256 * 1024;

    bool handOn(qsizetype count)
    {
        if (!m_cipher.encryptData(reinterpret_cast<const uint8_t *>(m_plain.constData()), int32_t(count),
                                  reinterpret_cast<uint8_t *>(m_encrypted.data()))) {
            m_encryptionFailed = true;
            return false;
        }
        m_fill = 0;
        const qsizetype block = m_cipher.blockSize();
        return m_sink(QByteArrayView(m_encrypted.constData(), (count + block - 1) / block * block));
    }

    Cipher &m_cipher;
    const DocumentFile::Sink &m_sink;
    QByteArray m_plain;
    QByteArray m_encrypted;
    qsizetype m_fill = 0;
    bool m_encryptionFailed = false;
};

} // namespace

bool DocumentFile::write(Snapshot &snapshot, const Sink &sink, QString *errorText)
{
    // The compressed payload is the notes in the clear: each piece is wiped once it is encrypted.
    std::vector<QByteArray> compressed;
    const auto wipeCompressed = qScopeGuard([&compressed] {
        for (QByteArray &piece : compressed)
            platform::memory::wipe(piece);
    });
    qint64 compressedSize = 0;
    OxelNSDataCompression::Deflater deflater(compressionLevel, [&](QByteArrayView bytes) {
        compressed.emplace_back(bytes.data(), bytes.size());
        compressedSize += bytes.size();
        return true;
    });
    const bool archived = platform::archive::Archiver::archiveRootObjectTo(
        snapshot.tree->rootObject(), [&deflater](QByteArrayView piece) { return deflater.add(piece); });
    const std::optional<quint32> archiveLength = archived ? deflater.finish() : std::nullopt;
    // The header holds 32-bit sizes and the cipher signed 32-bit ones: a payload beyond them is
    // refused instead of being written with a wrapped size.
    if (!archiveLength)
        return refused<bool>(errorText, QStringLiteral("it is too large for the file format"));
    std::optional<QByteArray> print =
        OxelNSDataCompression::compressedDataWithData(snapshot.print, compressionLevel);
    DocumentHeader header = snapshot.header;
    BlowfishCipher &cipher = *snapshot.cipher;
    const qint64 plainSize = 4 + compressedSize;
    const int32_t cipherSize = plainSize <= std::numeric_limits<int32_t>::max()
                                   ? cipher.cipherSizeForPlainSize(int32_t(plainSize))
                                   : 0;
    if (!print || cipherSize == 0 || quint64(print->size()) > std::numeric_limits<uint32_t>::max())
        return refused<bool>(errorText, QStringLiteral("it is too large for the file format"));
    header.plainSize = uint32_t(plainSize);
    header.cipherSize = uint32_t(cipherSize);
    header.printSize = uint32_t(print->size());

    uint8_t head[DocumentHeader::size];
    header.writeFields(head);
    if (!cipher.encryptData(snapshot.checkBlock, DocumentHeader::checkBlockSize,
                            head + DocumentHeader::checkBlockOffset))
        return refused<bool>(errorText, QStringLiteral("the encryption failed"));
    if (!sink(QByteArrayView(reinterpret_cast<const char *>(head), sizeof head)))
        return false;

    ChainWriter chain(cipher, sink);
    char lengthField[4];
    qToBigEndian<quint32>(*archiveLength, lengthField);
    bool chained = chain.add(QByteArrayView(lengthField, 4));
    for (QByteArray &piece : compressed) {
        chained = chained && chain.add(piece);
        platform::memory::wipe(piece);
        piece = QByteArray();
    }
    chained = chained && chain.finish();
    if (!chained)
        return chain.encryptionFailed() ? refused<bool>(errorText, QStringLiteral("the encryption failed"))
                                        : false;
    return print->isEmpty() || sink(*print);
}

std::optional<QByteArray> DocumentFile::write(const Contents &contents, const QString &password,
                                              QString *errorText)
{
    const std::shared_ptr<Snapshot> taken = snapshot(contents, password, errorText);
    return taken ? write(*taken, errorText) : std::nullopt;
}

namespace
{

// The page setup stored at `stored`, inflated a piece at a time into no more than the bound.
std::optional<platform::print::PrintInfo> readPageSetup(QByteArrayView stored, bool compressed)
{
    if (stored.size() > maxPageSetupSize)
        return std::nullopt;
    if (!compressed)
        return platform::print::PrintInfo::fromArchivedData(stored.toByteArray());
    OxelNSDataCompression::Inflater inflater(
        [piece = stored]() mutable { return std::exchange(piece, QByteArrayView()); }, stored.size());
    if (!inflater.start() || inflater.length() > quint32(maxPageSetupSize))
        return std::nullopt;
    QByteArray archive(qsizetype(inflater.length()), Qt::Uninitialized);
    if (!inflater.read(archive.data(), archive.size()) || !inflater.finish())
        return std::nullopt;
    return platform::print::PrintInfo::fromArchivedData(archive);
}

ReadStatus readInto(DocumentFile::Read &read, const QByteArray &data, const std::optional<QString> &password,
                    const CipherDictionary &ciphers)
{
    using H = DocumentHeader;
    // Older versions lack the later fields; each field that is present sits at its offset in the
    // current layout up to the flags, and from the frame on the fields follow whatever came last.
    constexpr int frameBlockSize = H::lockSecondsOffset - H::frameOffset; // frame and split widths
    constexpr int splitWidthsInFrameBlock = H::splitWidthsOffset - H::frameOffset;
    constexpr int lockSecondsSize = H::checkBlockOffset - H::lockSecondsOffset;

    const auto *bytes = reinterpret_cast<const uint8_t *>(data.constData());
    const quint64 length = quint64(data.size());

    if (length < quint64(H::cipherSizeOffset + H::checkBlockSize))
        return ReadStatus::TooShort;
    if (std::memcmp(bytes, H::magic, sizeof(H::magic) - 1) != 0)
        return ReadStatus::BadMagic;
    const uint16_t version = get16(bytes + H::versionOffset);
    read.header.version = version;
    if (version > H::currentVersion)
        return ReadStatus::NewerVersion;

    const uint32_t cipherId = get32(bytes + H::cipherIdOffset);
    const uint32_t attributes = get32(bytes + H::attributesOffset);
    const quint64 plainSize = get32(bytes + H::plainSizeOffset);
    quint64 storedCipherSize = 0;
    quint64 printSize = 0;
    uint16_t flags = 0;
    quint64 position = H::cipherSizeOffset;
    if (version >= 304) {
        storedCipherSize = get32(bytes + H::cipherSizeOffset);
        printSize = get32(bytes + H::printSizeOffset);
        position = H::flagsOffset;
    }
    if (version >= 324) {
        flags = get16(bytes + H::flagsOffset);
        position = H::frameOffset;
    }

    if (version >= 272) {
        if (length - position < quint64(frameBlockSize + H::checkBlockSize))
            return ReadStatus::TooShort;
        const uint8_t *frame = bytes + position;
        read.header.frame = QRectF(int16_t(get16(frame)), int16_t(get16(frame + 2)),
                                   int16_t(get16(frame + 4)), int16_t(get16(frame + 6)));
        read.header.splitWidths = {get16(frame + splitWidthsInFrameBlock),
                                   get16(frame + splitWidthsInFrameBlock + 2)};
        position += frameBlockSize;
        if (version >= 306) {
            read.header.lockSeconds = get16(bytes + position);
            position += lockSecondsSize;
            if (length - position < quint64(H::checkBlockSize))
                return ReadStatus::TooShort;
        }
    }

    const uint8_t *checkBlock = bytes + position;
    const quint64 treeStart = position + H::checkBlockSize;
    const quint64 available = length - treeStart;

    if (!password)
        return ReadStatus::Ok;

    std::unique_ptr<Cipher> cipher;
    if (cipherId == DocumentHeader::cipherNone) {
        if (available < plainSize)
            return ReadStatus::TooShort;
    } else {
        const auto entry = ciphers.find(cipherId);
        if (entry == ciphers.end() || !entry->second)
            return ReadStatus::NoCipher;
        cipher = entry->second(false, attributes, *password);
        if (!cipher || cipher->blockSize() <= 0)
            return ReadStatus::NoCipher;

        // In 64 bits, so that no stored size can wrap; sizes the cipher cannot take never reach it.
        const quint64 block = quint64(cipher->blockSize());
        const quint64 cipherSize = (plainSize + block - 1) / block * block;
        if (available < cipherSize)
            return ReadStatus::TooShort;
        if (version >= 304 && storedCipherSize != cipherSize)
            return ReadStatus::DecryptFailed;
        if (plainSize == 0 || cipherSize > quint64(std::numeric_limits<int32_t>::max()))
            return ReadStatus::DecryptFailed;

        uint8_t check[DocumentHeader::checkBlockSize];
        const bool decrypted = cipher->decryptData(checkBlock, check, DocumentHeader::checkBlockSize);
        const bool passed = decrypted && passesCheck(check, version);
        platform::memory::wipe(check, sizeof check);
        if (!decrypted)
            return ReadStatus::DecryptFailed;
        if (!passed)
            return ReadStatus::WrongPassword;
    }

    // Decryption, inflation and decoding run side by side, each stage on its own thread, handing
    // chunks to the next through a bounded ring. Every stage still sees its whole input before the
    // read succeeds, and a failure is told by its first stage: the cipher, then the compressed
    // form, then the archive.
    const DocumentFile::ReadPipeline shape = pipelineForTesting.value_or(defaultPipeline);
    const bool threaded = plainSize > quint64(shape.threadedFrom);
    const bool compressed = (flags & DocumentHeader::flagCompressed) != 0;
    PayloadDecrypter decrypter(bytes + treeStart, plainSize, cipher.get());
    // A stored payload needs no stage of its own.
    ChunkRing decrypted([&decrypter](char *to, qint64 room) { return decrypter.produce(to, room); },
                        shape.chunkSize, shape.chunks, threaded && cipher);
    RootSecret::Ptr tree;
    if (compressed) {
        OxelNSDataCompression::Inflater inflater([&decrypted] { return decrypted.next(); },
                                                 qint64(plainSize));
        bool inflated = false;
        if (inflater.start()) {
            const auto inflate = [&inflater, &decrypted](char *to, qint64 room) -> qint64 {
                const qint64 count = std::min(room, inflater.bytesLeft());
                if (count > 0 && inflater.read(to, count))
                    return count;
                const bool whole = count == 0 && inflater.finish();
                // The cipher sees the whole payload through, whatever happened here.
                decrypted.drain();
                return whole ? 0 : -1;
            };
            ChunkRing inflatedRing(inflate, shape.chunkSize, shape.chunks, threaded);
            RingSource source(inflatedRing, qint64(inflater.length()));
            {
                QuillMarigoldUnarchiver coder(source, version);
                tree = coder.decodeRootSecret();
            }
            inflatedRing.drain();
            inflated = !inflatedRing.failed();
        }
        decrypted.drain();
        if (decrypted.failed())
            return ReadStatus::DecryptFailed;
        if (!inflated)
            return ReadStatus::DecompressFailed;
    } else {
        RingSource source(decrypted, qint64(plainSize));
        {
            QuillMarigoldUnarchiver coder(source, version);
            tree = coder.decodeRootSecret();
        }
        decrypted.drain();
        if (decrypted.failed())
            return ReadStatus::DecryptFailed;
    }
    if (!tree)
        return ReadStatus::UnarchiveFailed;
    read.tree = std::move(tree);

    if (version >= 304) {
        const quint64 printStart = treeStart + storedCipherSize;
        if (printStart <= length && printSize <= length - printStart)
            read.printInfo = readPageSetup(
                QByteArrayView(data.constData() + printStart, qsizetype(printSize)), compressed);
    }
    return ReadStatus::Ok;
}

} // namespace

void DocumentFile::setReadPipelineForTesting(std::optional<ReadPipeline> pipeline)
{
    pipelineForTesting = pipeline;
}

DocumentFile::Read DocumentFile::read(const QByteArray &data, const std::optional<QString> &password,
                                      const CipherDictionary &ciphers)
{
    Read read;
    read.status = readInto(read, data, password, ciphers);
    return read;
}
