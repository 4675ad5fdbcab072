// The document file's writer and reader.
#include "store/DocumentFile.h"

#include "platform/archive/Archiver.h"
#include "platform/memory/Wipe.h"
#include "store/BlowfishCipher.h"
#include "store/DevRandom.h"
#include "store/OxelNSDataCompression.h"
#include "store/QuillMarigoldUnarchiver.h"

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

// The tree payload's plaintext a piece at a time, decrypted as the reader asks for it, so that
// neither it nor the archive it inflates to is ever held whole.
class PayloadReader
{
  public:
    // `cipher` null: the payload is stored as it is.
    PayloadReader(const uint8_t *stored, quint64 plainSize, Cipher *cipher)
        : m_in(stored), m_left(plainSize), m_cipher(cipher)
    {
        if (m_cipher) {
            // Whole blocks in every piece but the last, so that the chain runs on as in one call.
            const qint64 block = m_cipher->blockSize();
            m_pieceSize = std::max<qint64>(block, pieceSize / block * block);
            m_buffer.resize(size_t(m_pieceSize));
        }
    }

    // The next piece, valid until the next call; empty at the end and once decryption failed.
    QByteArrayView next()
    {
        if (m_left == 0 || m_failed)
            return {};
        const qint64 count = qint64(std::min<quint64>(m_left, quint64(m_cipher ? m_pieceSize : pieceSize)));
        const uint8_t *in = m_in;
        m_left -= quint64(count);
        if (!m_cipher) {
            m_in += count;
            return QByteArrayView(in, count);
        }
        m_in += count;
        if (!m_cipher->decryptData(in, m_buffer.data(), int32_t(count))) {
            m_failed = true;
            return {};
        }
        return QByteArrayView(m_buffer.data(), count);
    }

    ~PayloadReader() { platform::memory::wipe(m_buffer.data(), m_buffer.size()); }
    PayloadReader(const PayloadReader &) = delete;
    PayloadReader &operator=(const PayloadReader &) = delete;

    // Decrypts what was not asked for, so that a cipher failing anywhere fails the read.
    bool finish()
    {
        while (m_left > 0 && !next().isEmpty()) {
        }
        return !m_failed;
    }

  private:
    static constexpr qint64 pieceSize = 64 * 1024;
    const uint8_t *m_in;
    quint64 m_left;
    Cipher *m_cipher;
    qint64 m_pieceSize = pieceSize;
    std::vector<uint8_t> m_buffer;
    bool m_failed = false;
};

// The archive as it inflates.
class InflatedSource final : public platform::archive::ByteSource
{
  public:
    explicit InflatedSource(OxelNSDataCompression::Inflater &inflater) : m_inflater(inflater) {}
    qint64 size() const override { return m_inflater.length(); }
    bool read(char *to, qint64 count) override { return m_inflater.read(to, count); }

  private:
    OxelNSDataCompression::Inflater &m_inflater;
};

// The archive of an uncompressed payload, as it decrypts.
class PlainSource final : public platform::archive::ByteSource
{
  public:
    PlainSource(PayloadReader &reader, quint64 size) : m_reader(reader), m_size(qint64(size)) {}
    qint64 size() const override { return m_size; }
    bool read(char *to, qint64 count) override
    {
        while (count > 0) {
            if (m_piece.isEmpty()) {
                m_piece = m_reader.next();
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
    PayloadReader &m_reader;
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

std::optional<QByteArray> DocumentFile::write(const Contents &contents, const QString &password,
                                              QString *whyNot)
{
    auto refuse = [whyNot](const QString &why) -> std::optional<QByteArray> {
        if (whyNot)
            *whyNot = why;
        return std::nullopt;
    };
    if (!contents.tree)
        return refuse(QStringLiteral("there is no tree of secrets to save"));
    // Before anything is archived: a file the reader would refuse must not replace a good one.
    if (contents.tree->height() > Secret::maxDepth)
        return refuse(QStringLiteral("its folders are nested more than %1 levels deep; a file that deep "
                                     "could not be opened again")
                          .arg(Secret::maxDepth));
    // The archive and its compressed form are the notes in the clear: wiped once encrypted.
    QByteArray archive = platform::archive::Archiver::archivedDataWithRootObject(contents.tree);
    const platform::memory::WipeOnExit wipeArchive(archive);
    QByteArray compressedArchive;
    const platform::memory::WipeOnExit wipeCompressedArchive(compressedArchive);
    QByteArray print = contents.printInfo.archivedData();

    DocumentHeader header;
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

    uint8_t checkBlock[DocumentHeader::checkBlockSize];
    if (!DevRandom::getBlock(checkBlock, DocumentHeader::checkBlockSize / 2))
        return refuse(QStringLiteral("no random bytes could be had"));
    for (int i = 0; i < DocumentHeader::checkBlockSize / 2; ++i)
        checkBlock[DocumentHeader::checkBlockSize - 1 - i] = checkBlock[i];

    const std::unique_ptr<BlowfishCipher> cipher =
        BlowfishCipher::initEncrypt(true, header.cipherAttributes, password);
    if (!cipher)
        return refuse(QStringLiteral("the cipher could not be set up"));

    const QByteArray *tree = &archive;
    if (std::optional<QByteArray> compressed =
            OxelNSDataCompression::compressedDataWithData(archive, compressionLevel)) {
        compressedArchive = std::move(*compressed);
        tree = &compressedArchive;
        std::optional<QByteArray> compressedPrint =
            OxelNSDataCompression::compressedDataWithData(print, compressionLevel);
        print = compressedPrint ? std::move(*compressedPrint) : QByteArray();
    } else {
        header.flags &= ~DocumentHeader::flagCompressed;
    }

    // The header holds 32-bit sizes and the cipher signed 32-bit ones: a payload beyond them is
    // refused instead of being written with a wrapped size.
    const qint64 plainSize = tree->size();
    const int32_t cipherSize = plainSize <= std::numeric_limits<int32_t>::max()
                                   ? cipher->cipherSizeForPlainSize(int32_t(plainSize))
                                   : 0;
    if (plainSize == 0 || cipherSize == 0 || quint64(print.size()) > std::numeric_limits<uint32_t>::max())
        return refuse(QStringLiteral("it is too large for the file format"));
    header.plainSize = uint32_t(plainSize);
    header.cipherSize = uint32_t(cipherSize);
    header.printSize = uint32_t(print.size());

    QByteArray file(DocumentHeader::size + qsizetype(cipherSize) + print.size(), Qt::Uninitialized);
    auto *out = reinterpret_cast<uint8_t *>(file.data());
    header.writeFields(out);
    if (!cipher->encryptData(checkBlock, DocumentHeader::checkBlockSize,
                             out + DocumentHeader::checkBlockOffset) ||
        !cipher->encryptData(reinterpret_cast<const uint8_t *>(tree->constData()), int32_t(plainSize),
                             out + DocumentHeader::size))
        return refuse(QStringLiteral("the encryption failed"));
    if (!print.isEmpty())
        std::memcpy(out + DocumentHeader::size + cipherSize, print.constData(), size_t(print.size()));
    return file;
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

ParseResult readInto(DocumentFile::Read &read, const QByteArray &data, const std::optional<QString> &password,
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
        return ParseTooShort;
    if (std::memcmp(bytes, H::magic, sizeof(H::magic) - 1) != 0)
        return ParseBadMagic;
    const uint16_t version = get16(bytes + H::versionOffset);
    read.header.version = version;
    if (version > H::currentVersion)
        return ParseNewerVersion;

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
            return ParseTooShort;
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
                return ParseTooShort;
        }
    }

    const uint8_t *checkBlock = bytes + position;
    const quint64 treeStart = position + H::checkBlockSize;
    const quint64 available = length - treeStart;

    if (!password)
        return ParseOK;

    std::unique_ptr<Cipher> cipher;
    if (cipherId == DocumentHeader::cipherNone) {
        if (available < plainSize)
            return ParseTooShort;
    } else {
        const auto entry = ciphers.find(cipherId);
        if (entry == ciphers.end() || !entry->second)
            return ParseNoCipher;
        cipher = entry->second(false, attributes, *password);
        if (!cipher || cipher->blockSize() <= 0)
            return ParseNoCipher;

        // In 64 bits, so that no stored size can wrap; sizes the cipher cannot take never reach it.
        const quint64 block = quint64(cipher->blockSize());
        const quint64 cipherSize = (plainSize + block - 1) / block * block;
        if (available < cipherSize)
            return ParseTooShort;
        if (version >= 304 && storedCipherSize != cipherSize)
            return ParseDecryptFailed;
        if (plainSize == 0 || cipherSize > quint64(std::numeric_limits<int32_t>::max()))
            return ParseDecryptFailed;

        uint8_t check[DocumentHeader::checkBlockSize];
        const bool decrypted = cipher->decryptData(checkBlock, check, DocumentHeader::checkBlockSize);
        const bool passed = decrypted && passesCheck(check, version);
        platform::memory::wipe(check, sizeof check);
        if (!decrypted)
            return ParseDecryptFailed;
        if (!passed)
            return ParseWrongPassword;
    }

    // Decryption, inflation and decoding run together a piece at a time. Every stage still sees
    // its whole input before the read succeeds, and a failure is told by its first stage: the
    // cipher, then the compressed form, then the archive.
    PayloadReader reader(bytes + treeStart, plainSize, cipher.get());
    const bool compressed = (flags & DocumentHeader::flagCompressed) != 0;
    RootSecret::Ptr tree;
    if (compressed) {
        OxelNSDataCompression::Inflater inflater([&reader] { return reader.next(); }, qint64(plainSize));
        if (inflater.start()) {
            InflatedSource source(inflater);
            QuillMarigoldUnarchiver coder(source, version);
            tree = coder.decodeRootSecret();
        }
        const bool inflated = inflater.finish();
        if (!reader.finish())
            return ParseDecryptFailed;
        if (!inflated)
            return ParseDecompressFailed;
    } else {
        PlainSource source(reader, plainSize);
        QuillMarigoldUnarchiver coder(source, version);
        tree = coder.decodeRootSecret();
        if (!reader.finish())
            return ParseDecryptFailed;
    }
    if (!tree)
        return ParseUnarchiveFailed;
    read.tree = std::move(tree);

    if (version >= 304) {
        const quint64 printStart = treeStart + storedCipherSize;
        if (printStart <= length && printSize <= length - printStart)
            read.printInfo = readPageSetup(
                QByteArrayView(data.constData() + printStart, qsizetype(printSize)), compressed);
    }
    return ParseOK;
}

} // namespace

DocumentFile::Read DocumentFile::read(const QByteArray &data, const std::optional<QString> &password,
                                      const CipherDictionary &ciphers)
{
    Read read;
    read.result = readInto(read, data, password, ciphers);
    return read;
}
