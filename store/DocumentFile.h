// The document file: a 70-byte big-endian header, an encrypted 16-byte password-check block, the
// encrypted (and compressed) archive of the tree, then the compressed but unencrypted archive of
// the page setup. Older versions have shorter headers; the reader takes them all.
#pragma once

#include "platform/print/PrintInfo.h"
#include "store/CipherRegistry.h"
#include "store/RootSecret.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QRectF>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class BlowfishCipher;
class TreeImage;

// The header as the current version writes it. Integers are big-endian in the file.
struct DocumentHeader {
    static constexpr char magic[17] = "*QuillMarigold!*";
    static constexpr uint16_t currentVersion = 336;
    static constexpr uint32_t cipherNone = 0x4E4F4E45;        // 'NONE': the tree payload is stored as it is
    static constexpr uint32_t writtenAttributes = 0x000011C0; // CBC, 448-bit key
    static constexpr uint16_t flagCompressed = 0x0001;        // both payloads are compressed
    static constexpr int size = 70;

    // Byte offsets in a header of the current version.
    static constexpr int versionOffset = 16;
    static constexpr int cipherIdOffset = 18;
    static constexpr int attributesOffset = 22;
    static constexpr int plainSizeOffset = 26;
    static constexpr int cipherSizeOffset = 30;
    static constexpr int printSizeOffset = 34;
    static constexpr int flagsOffset = 38;
    static constexpr int frameOffset = 40;
    static constexpr int splitWidthsOffset = 48;
    static constexpr int lockSecondsOffset = 52;
    static constexpr int checkBlockOffset = 54;
    static constexpr int checkBlockSize = 16;

    uint16_t version = currentVersion;
    uint32_t cipherId = 0;
    uint32_t cipherAttributes = 0;
    uint32_t plainSize = 0;  // the tree payload before encryption, after compression
    uint32_t cipherSize = 0; // the tree payload in the file
    uint32_t printSize = 0;  // the print payload in the file
    uint16_t flags = 0;
    // The document window's frame in the platform's coordinates: origin at the bottom left of the
    // main screen, y up. The window set-up converts them to and from Qt's screen coordinates.
    int16_t frameX = 0, frameY = 0, frameWidth = 0, frameHeight = 0;
    uint16_t splitWidth1 = 0, splitWidth2 = 0;
    uint16_t lockSeconds = 0;

    // Writes the fields above, in the current version's layout, into the first 54 bytes of `to`.
    void writeFields(uint8_t *to) const;
};

// How a read ended. Only WrongPassword is told apart by the callers; the values are written
// into no file.
enum class ReadStatus {
    Ok,
    TooShort, // ends inside the header or check block, or before the tree payload ends
    BadMagic,
    NewerVersion,     // version above the current one
    NoCipher,         // unknown cipher id, or the cipher refuses the attribute word
    DecryptFailed,    // stored and computed cipher sizes disagree, or decryption fails
    WrongPassword,    // the decrypted check block fails its test
    UnarchiveFailed,  // the tree payload does not decode to a tree
    DecompressFailed, // the tree payload does not decompress
};

// The file's bytes from a plain value and back, without a window: the document gathers what it
// stores and applies what was read.
class DocumentFile
{
  public:
    using SplitWidths = std::array<quint16, 2>;

    // The header's values that the document keeps. A reader that stops early leaves the fields
    // it did not reach empty; the writer writes the current version, and zeros for what is empty.
    struct Header {
        std::optional<quint16> version;
        // In the header's coordinates (origin bottom left of the main screen, y up); the split
        // widths come with it (0 = none). The file keeps the low 16 bits of each.
        std::optional<QRectF> frame;
        SplitWidths splitWidths{0, 0};
        std::optional<qint32> lockSeconds; // auto-lock delay in seconds, 0 = never; 16 bits in the file
    };

    // What a save stores.
    struct Contents {
        RootSecret::Ptr tree;
        Header header;
        platform::print::PrintInfo printInfo;
    };

    // What a read found.
    struct Read {
        ReadStatus status = ReadStatus::Ok;
        Header header;
        // Both only after the tree decoded completely with a password; the page setup only when
        // its payload decodes too, and is no larger than a page setup can be (64 KiB, stored or
        // inflated).
        RootSecret::Ptr tree;
        std::optional<platform::print::PrintInfo> printInfo;
    };

    // A save in two steps, so that only the first holds up the caller: the snapshot takes an image
    // of the tree (its notes shared, not copied), the header's values and the key in a moment (the
    // tree may change as soon as it returns); write() then archives, compresses and encrypts on any
    // thread. Refusals as for the write below.
    struct Snapshot {
        Snapshot();
        ~Snapshot();
        Snapshot(const Snapshot &) = delete;
        Snapshot &operator=(const Snapshot &) = delete;
        std::shared_ptr<const TreeImage> tree;
        QByteArray print;
        DocumentHeader header;
        uint8_t checkBlock[DocumentHeader::checkBlockSize] = {};
        std::unique_ptr<BlowfishCipher> cipher;
    };
    static std::shared_ptr<Snapshot> snapshot(const Contents &contents, const QString &password,
                                              QString *errorText = nullptr);
    // One write per snapshot: the cipher's chain runs on from it.
    static std::optional<QByteArray> write(Snapshot &snapshot, QString *errorText = nullptr);
    // Takes the next bytes of the file, valid during the call; false stops the write.
    using Sink = std::function<bool(QByteArrayView)>;
    // The same bytes handed to `sink` as they are made: the archive goes to the deflater as it is
    // written, and the compressed payload, once its length is known (it leads the encrypted
    // chain), is encrypted and handed on a chunk at a time. Only the compressed payload is ever
    // held whole. False, with the reason in *errorText unless the sink refused, on any failure; the
    // sink may then have had part of the file.
    static bool write(Snapshot &snapshot, const Sink &sink, QString *errorText = nullptr);

    // The whole file, or nothing when it cannot be made (no tree, a tree nested deeper than
    // Secret::maxDepth, no cipher, no random bytes, a payload too large for the format, a failed
    // encryption), with the reason in *errorText; never part of one.
    static std::optional<QByteArray> write(const Contents &contents, const QString &password,
                                           QString *errorText = nullptr);

    // How a read's stages hand their bytes on: chunks of `chunkSize` bytes (a multiple of every
    // cipher's block), `chunks` of them between two stages, and a thread for each stage when the
    // tree payload is longer than `threadedFrom` bytes.
    struct ReadPipeline {
        qint64 chunkSize = 64 * 1024;
        int chunks = 8;
        qint64 threadedFrom = 128 * 1024;
    };
    // Test seam: reads use this shape while it is set.
    static void setReadPipelineForTesting(std::optional<ReadPipeline> pipeline);

    // Reads a whole file. Without a password only the header is read. `ciphers` names the
    // ciphers the file may use; "NONE" needs none.
    static Read read(const QByteArray &data, const std::optional<QString> &password,
                     const CipherDictionary &ciphers);
};
