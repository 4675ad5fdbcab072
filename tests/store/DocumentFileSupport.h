// Document files built in the tests from the header layout of each version, encrypted with OpenSSL
// and compressed with zlib directly, so that the reader is checked against an independent writer.
#pragma once

#include "store/CipherTestSupport.h"

#include "platform/archive/Archiver.h"
#include "platform/archive/Foundation.h"
#include "store/RootSecret.h"

#include <QByteArray>
#include <QString>
#include <QtEndian>

#include <zlib.h>

#include <memory>
#include <vector>

namespace doctest
{

using ciphertest::Bytes;

// Each id is four ASCII characters read as one big-endian word: 0x42 0x46 0x53 0x48 spells "BFSH".
// append32 writes big-endian too, so the characters stand readable in the file header.
constexpr uint32_t idBFSH = 0x42465348;
constexpr uint32_t idRIJN = 0x52494A4E;
constexpr uint32_t idNONE = 0x4E4F4E45;

// The result is the uncompressed length as a big-endian 32-bit word followed by the zlib stream.
// An empty result means failure, because even empty input yields the four length bytes and a short
// stream.
inline QByteArray zlibCompressed(const QByteArray &data)
{
    // compressBound gives the worst case, which sizes the buffer. compress2 then overwrites
    // `bound` with the length it really used, and the resize below cuts the buffer to that plus
    // the four length bytes.
    uLongf bound = compressBound(uLong(data.size()));
    QByteArray out(qsizetype(bound) + 4, '\0');
    if (compress2(reinterpret_cast<Bytef *>(out.data() + 4), &bound,
                  reinterpret_cast<const Bytef *>(data.constData()), uLong(data.size()), 9) != Z_OK)
        return {};
    qToBigEndian(quint32(data.size()), out.data());
    out.resize(qsizetype(bound) + 4);
    return out;
}

// Reverses zlibCompressed. Input shorter than the length word, a damaged stream or a stream that
// inflates to more than the stored length gives an empty array, so callers can't tell failure from
// empty content.
inline QByteArray zlibUncompressed(const QByteArray &data)
{
    if (data.size() < 4)
        return {};
    // The stored length sizes the output. uncompress takes it as the capacity and replaces it with
    // the bytes it wrote, so a stream shorter than announced is trimmed below.
    uLongf length = qFromBigEndian<quint32>(data.constData());
    QByteArray out(qsizetype(length), '\0');
    if (uncompress(reinterpret_cast<Bytef *>(out.data()), &length,
                   reinterpret_cast<const Bytef *>(data.constData() + 4), uLong(data.size() - 4)) != Z_OK)
        return {};
    out.resize(qsizetype(length));
    return out;
}

// There is no bounds check: `offset` and the byte after it must lie within the file.
inline quint16 be16(const QByteArray &file, int offset)
{
    return qFromBigEndian<quint16>(file.constData() + offset);
}

inline quint32 be32(const QByteArray &file, int offset)
{
    return qFromBigEndian<quint32>(file.constData() + offset);
}

// Fills `root` with a folder "Bank" holding the entry "PIN" (a note), then the entry "Mail";
// answers "PIN".
inline Secret::Ptr fillBankTree(const RootSecret::Ptr &root)
{
    // The order of the children matters to the tests, which look up "Bank" at index 0 of the root
    // and "Mail" at index 1.
    auto bank = std::make_shared<Secret>(true, QStringLiteral("Bank"));
    root->addChild(bank);
    auto pin = std::make_shared<Secret>(false, QStringLiteral("PIN"));
    pin->setRTFData(QByteArray("{\\rtf1\\ansi 1234}"));
    bank->addChild(pin);
    root->addChild(std::make_shared<Secret>(false, QStringLiteral("Mail")));
    return pin;
}

inline Bytes toBytes(const QByteArray &data)
{
    return Bytes(data.begin(), data.end());
}

inline QByteArray fromBytes(const Bytes &bytes)
{
    return QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size()));
}

// OpenSSL in CBC mode with a zero chaining value, for the two ciphers a document may name.
inline QByteArray opensslCbc(uint32_t cipherId, const QString &password, const QByteArray &data, bool encrypt)
{
    // Any id other than idBFSH is taken as AES here, so idNONE has to be handled before the call,
    // as buildFile does.
    const bool blowfish = cipherId == idBFSH;
    // Both branches must yield a cipher that the caller owns, because EVP_CIPHER_free releases it
    // at the end. Blowfish belongs to OpenSSL's legacy algorithms, which a plain fetch doesn't
    // find by default.
    EVP_CIPHER *cipher = blowfish ? ciphertest::fetchLegacyCipher("BF-CBC")
                                  : EVP_CIPHER_fetch(nullptr, "AES-256-CBC", nullptr);
    if (!cipher)
        return {};
    // 56 bytes is a 448-bit key, the longest Blowfish takes, and 32 bytes is a 256-bit AES key.
    // The zero vector below is one cipher block long: 8 bytes for Blowfish, 16 for AES.
    const Bytes key = ciphertest::passwordKey(password, blowfish ? 56 : 32);
    const Bytes out =
        ciphertest::opensslCrypt(cipher, key, Bytes(blowfish ? 8 : 16, 0), toBytes(data), encrypt);
    EVP_CIPHER_free(cipher);
    return fromBytes(out);
}

// The defaults describe a compressed, Blowfish-encrypted file of version 336, so a test needs to
// set only the fields it is about. Fields that the chosen version lacks are ignored by buildFile.
struct FileSpec {
    quint16 version = 336;
    uint32_t cipherId = idBFSH;
    // This word is only written to the header. buildFile takes key length and mode from cipherId
    // alone, so changing the word doesn't change the encryption. Its 0x1C0 part is 448, the
    // Blowfish key length in bits.
    uint32_t attributes = 0x000011C0;
    QString password = QStringLiteral("secret");
    QByteArray tree;        // the archive, before compression
    QByteArray print;       // the archive, before compression; empty for none
    bool compressed = true; // only where the version has the flags field
    // Negative coordinates are stored in two's complement: -200 goes out as 0xFF38.
    qint16 frame[4] = {-200, 150, 640, 480};
    quint16 split[2] = {180, 460};
    quint16 lockSeconds = 300;
    // The second half mirrors the first: byte i equals byte 15 - i. It must stay 16 bytes long,
    // because buildFile cuts the ciphertext at that offset.
    QByteArray plainCheck =
        QByteArray("\x01\x02\x03\x04\x05\x06\x07\x08\x08\x07\x06\x05\x04\x03\x02\x01", 16);
};

inline void append16(QByteArray &out, quint16 value)
{
    char b[2];
    qToBigEndian(value, b);
    out.append(b, 2);
}

inline void append32(QByteArray &out, quint32 value)
{
    char b[4];
    qToBigEndian(value, b);
    out.append(b, 4);
}

// A whole file in the layout of spec.version.
inline QByteArray buildFile(const FileSpec &spec)
{
    // Layouts before 324 have no flags word in which to record compression, so the tree goes in
    // raw there whatever spec.compressed says.
    const bool hasFlags = spec.version >= 324;
    const bool compressed = hasFlags && spec.compressed;
    const QByteArray tree = compressed ? zlibCompressed(spec.tree) : spec.tree;
    const QByteArray print = spec.version < 304 ? QByteArray()
                             : compressed       ? zlibCompressed(spec.print)
                                                : spec.print;

    // With idNONE these two values reach the file unchanged: no encryption and no padding.
    QByteArray check = spec.plainCheck;
    QByteArray payload = tree;
    if (spec.cipherId != idNONE) {
        const int block = spec.cipherId == idBFSH ? 8 : 16;
        // Check block and tree are encrypted as one CBC run, so the first tree block chains on the
        // last check block. Encrypting them separately would give a different payload.
        QByteArray plain = spec.plainCheck + tree;
        // CBC needs whole blocks. A 21-byte tree makes 37 bytes with the check block, padded to 40
        // for Blowfish or 48 for AES, which leaves a payload of 24 or 32 bytes.
        while (plain.size() % block)
            plain.append('\0');
        const QByteArray encrypted = opensslCbc(spec.cipherId, spec.password, plain, true);
        check = encrypted.left(16);
        payload = encrypted.mid(16);
    }

    QByteArray out("*QuillMarigold!*");
    append16(out, spec.version);
    append32(out, spec.cipherId);
    append32(out, spec.attributes);
    // This is the tree's length after compression but before padding, and it tells a reader where
    // the padding starts. The padded length follows only from version 304 on.
    append32(out, quint32(tree.size()));
    if (spec.version >= 304) {
        append32(out, quint32(payload.size()));
        append32(out, quint32(print.size()));
    }
    if (hasFlags)
        append16(out, compressed ? 1 : 0);
    // The optional fields must keep this order, since their offsets depend only on which of them
    // the version has. checkBlockOffset repeats the same version limits and has to change with
    // them.
    if (spec.version >= 272) {
        for (const qint16 f : spec.frame)
            append16(out, quint16(f));
        append16(out, spec.split[0]);
        append16(out, spec.split[1]);
    }
    if (spec.version >= 306)
        append16(out, spec.lockSeconds);
    out += check;
    out += payload;
    out += print;
    return out;
}

// Offset of the check block in a file of `version`.
inline int checkBlockOffset(quint16 version)
{
    // The marker, version, cipher id, attributes and tree size take 16 + 2 + 4 + 4 + 4 = 30 bytes.
    // Version 272 adds 12 for frame and split widths, 304 adds 8 for two sizes, 306 adds 2 for the
    // lock time and 324 adds 2 for the flags, which gives 54.
    if (version < 272)
        return 30;
    if (version < 304)
        return 42;
    if (version < 306)
        return 50;
    if (version < 324)
        return 52;
    return 54;
}

// Writes the fields that the tree's archive held in a given document version.
class VersionedNode : public platform::archive::Object
{
  public:
    VersionedNode(quint16 version, bool isRoot, QString name = {})
        : version(version), isRoot(isRoot), name(name)
    {
    }
    const platform::archive::ClassChain &classChain() const override
    {
        // The chain runs from the most derived class to the base. Both chains are static because
        // the method returns a reference that must outlive the call.
        static const platform::archive::ClassChain secret{{"Secret", 0}, {"NSObject", 0}};
        static const platform::archive::ClassChain root{{"RootSecret", 0}, {"Secret", 0}, {"NSObject", 0}};
        return isRoot ? root : secret;
    }
    void encodeWithCoder(platform::archive::Archiver &coder) const override
    {
        using namespace platform::archive;
        // A null name, which the root has by default, is encoded as a nil object. An empty but
        // non-null string would be encoded as a string.
        coder.encodeObject(name.isNull() ? nullptr : std::make_shared<StringObject>(name));
        coder.encodeObject(isFolder ? nullptr : std::make_shared<DataObject>(QByteArray("{\\rtf1 note}")));
        // The version limits decide which fields exist, and the order of the calls is the order in
        // the archive. At version 300, for example, number and selection are written, but neither
        // the field of 323 nor that of 305.
        if (version >= 323)
            coder.encodeInteger('c', 0);
        if (version >= 272) {
            coder.encodeInteger('I', number);
            coder.encodeInteger('c', 1);
        }
        if (isFolder) {
            std::vector<ObjectPtr> elements(children.begin(), children.end());
            coder.encodeObject(std::make_shared<ArrayObject>(elements, true));
        } else {
            coder.encodeObject(nullptr);
        }
        // The selection follows the children, so a selected node inside the tree has already been
        // encoded when this reference to it is made.
        if (isRoot && version >= 272)
            coder.encodeConditionalObject(selected);
        if (isRoot && version >= 305)
            coder.encodeInteger('s', 1);
    }

    quint16 version;
    bool isRoot;
    QString name;
    bool isFolder = false;
    qint64 number = 0;
    std::vector<platform::archive::ObjectPtr> children;
    platform::archive::ObjectPtr selected;
};

// A root holding a folder "Bank" (number 7) with an entry "PIN" (number 3), and an entry "Mail"
// (number 2); "PIN" is selected.
inline QByteArray versionedTree(quint16 version)
{
    // The same version goes to each node, so that the whole archive follows one layout. Below 272
    // the numbers and the selection set here don't reach the archive.
    auto root = std::make_shared<VersionedNode>(version, true);
    root->isFolder = true;
    auto bank = std::make_shared<VersionedNode>(version, false, QStringLiteral("Bank"));
    bank->isFolder = true;
    bank->number = 7;
    auto pin = std::make_shared<VersionedNode>(version, false, QStringLiteral("PIN"));
    pin->number = 3;
    bank->children = {pin};
    auto mail = std::make_shared<VersionedNode>(version, false, QStringLiteral("Mail"));
    mail->number = 2;
    root->children = {bank, mail};
    // This is the same object that "Bank" holds, not a copy, so the archive can refer to it
    // instead of describing a second node.
    root->selected = pin;
    return platform::archive::Archiver::archivedDataWithRootObject(root);
}

} // namespace doctest
