/*
 * Converts a tree of files and directories between FileWrapper values in memory, one flat byte
 * string and real files on disk. Both readers walk the tree recursively under a depth limit, drop
 * bookkeeping and unusable names, and fail as a whole when a node they descend into fails. The
 * public functions near the end check the header or the path and hand the root to the recursive
 * helpers. Writing to disk tests the names again, because a wrapper may come from a caller and not
 * from a reader.
 */
#include "platform/text/FileWrapper.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <QSet>
#include <cstdint>
#include <cstring>

namespace platform::text
{

namespace
{

constexpr quint32 kDirectoryNode = 3;
constexpr quint32 kFileNode = 1;
// Stands where a file's length would be and announces that the real length, a padding count and
// the padding itself follow.
constexpr quint32 kLargeFileMark = 0x80000000u;
constexpr int kMaxDepth = 32;
// Budget for one whole disk read, root included, not for each directory.
constexpr int kMaxDiskEntries = 10000;

bool isBookkeepingName(const QString &name)
{
    return name == QLatin1String("__@PreferredName@__") || name == QLatin1String("__@UTF8PreferredName@__") ||
           name == QLatin1String(".") || name == QLatin1String("..");
}

// Bounds-checked cursor over borrowed bytes, so the buffer must outlive it. A read that does not
// fit answers false and leaves the position where it was.
class WrapperReader
{
  public:
    WrapperReader(const char *data, qsizetype size) : m_p(data), m_end(data + size) {}

    bool word(quint32 &value)
    {
        if (m_end - m_p < 4)
            return false;
        const auto *b = reinterpret_cast<const unsigned char *>(m_p);
        // Built from single bytes, lowest first, so the host's byte order and alignment do not
        // matter: 2C 01 00 00 gives 300.
        value = quint32(b[0]) | quint32(b[1]) << 8 | quint32(b[2]) << 16 | quint32(b[3]) << 24;
        m_p += 4;
        return true;
    }
    bool bytes(quint32 count, QByteArray &out)
    {
        // Comparing lengths before moving keeps a huge count from forming a pointer beyond the
        // buffer.
        if (quint64(m_end - m_p) < count)
            return false;
        out = QByteArray(m_p, qsizetype(count));
        m_p += count;
        return true;
    }
    bool skip(quint32 count)
    {
        if (quint64(m_end - m_p) < count)
            return false;
        m_p += count;
        return true;
    }
    qsizetype remaining() const { return m_end - m_p; }
    const char *position() const { return m_p; }

  private:
    const char *m_p;
    const char *m_end;
};

// A directory is stored as its kind, a member count, the names with their lengths, the sizes, and
// then the member nodes in the same order. On failure node may be half filled, so the caller must
// drop it.
bool readNode(WrapperReader &in, FileWrapper &node, int depth)
{
    if (depth > kMaxDepth)
        return false;
    quint32 kind = 0;
    if (!in.word(kind))
        return false;
    if (kind == kFileNode) {
        quint32 length = 0;
        if (!in.word(length))
            return false;
        if (length == kLargeFileMark) {
            quint32 padding = 0;
            if (!in.word(length) || !in.word(padding) || !in.skip(padding))
                return false;
        }
        node.isDirectory = false;
        return in.bytes(length, node.contents);
    }
    if (kind != kDirectoryNode)
        return false;
    quint32 count = 0;
    // A member takes at least a name length and a size, 8 bytes together, so a count of 5 needs 40
    // remaining bytes. This bounds the allocations below by the input; the product is taken in 64
    // bits so that it cannot wrap.
    if (!in.word(count) || quint64(count) * 8 > quint64(in.remaining()))
        return false;
    std::vector<QString> names;
    names.reserve(count);
    for (quint32 i = 0; i < count; ++i) {
        quint32 length = 0;
        QByteArray name;
        if (!in.word(length) || !in.bytes(length, name))
            return false;
        names.push_back(QString::fromUtf8(name));
    }
    std::vector<quint32> sizes(count);
    for (quint32 i = 0; i < count; ++i)
        if (!in.word(sizes[i]))
            return false;
    node.isDirectory = true;
    QSet<QString> kept;
    kept.reserve(count);
    for (quint32 i = 0; i < count; ++i) {
        if (quint64(sizes[i]) > quint64(in.remaining()))
            return false;
        // Each child is read within its stated size, so a damaged child cannot eat its siblings.
        WrapperReader childIn(in.position(), sizes[i]);
        FileWrapper child;
        if (!readNode(childIn, child, depth + 1))
            return false;
        // The child moved only its own reader. This one steps over the full stated size, even when
        // the child used less, and cannot fail because the size was checked above.
        in.skip(sizes[i]);
        // Tested after the child was read, so a damaged child fails the whole read even when its
        // name would be dropped.
        if (isBookkeepingName(names[i]) || !isSafeFileName(names[i]))
            continue;
        // The first member of a name wins; later ones would be unreachable by name.
        if (kept.contains(names[i]))
            continue;
        kept.insert(names[i]);
        child.fileName = names[i];
        node.children.push_back(std::move(child));
    }
    return true;
}

void putWord(QByteArray &out, quint32 value)
{
    const char b[4] = {char(value & 0xFF), char((value >> 8) & 0xFF), char((value >> 16) & 0xFF),
                       char((value >> 24) & 0xFF)};
    out.append(b, 4);
}

QByteArray nodeBytes(const FileWrapper &node)
{
    QByteArray out;
    if (!node.isDirectory) {
        putWord(out, kFileNode);
        putWord(out, quint32(node.contents.size()));
        out.append(node.contents);
        return out;
    }
    putWord(out, kDirectoryNode);
    putWord(out, quint32(node.children.size()));
    std::vector<QByteArray> children;
    for (const FileWrapper &child : node.children) {
        const QByteArray name = child.fileName.toUtf8();
        putWord(out, quint32(name.size()));
        out.append(name);
        // Sizes come before the member nodes in the output but are known only after serializing,
        // so the children are held back here. A file of 3 bytes gives 11: kind, length, contents.
        children.push_back(nodeBytes(child));
    }
    for (const QByteArray &child : children)
        putWord(out, quint32(child.size()));
    for (const QByteArray &child : children)
        out.append(child);
    return out;
}

// budget is shared by the whole recursion, so it limits the total of nodes and not the width of
// one directory.
bool readDiskNode(const QString &path, FileWrapper &node, int depth, int &budget)
{
    if (depth > kMaxDepth || --budget < 0)
        return false;
    const QFileInfo info(path);
    // The starting path may itself be a link. Below it the caller has already skipped links, and
    // this second look refuses one that appeared in between.
    if (depth > 0 && info.isSymLink())
        return false;
    if (info.isDir()) {
        node.isDirectory = true;
        const QStringList names = QDir(path).entryList(
            QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
        for (const QString &name : names) {
            if (isBookkeepingName(name) || !isSafeFileName(name))
                continue;
            FileWrapper child;
            if (QFileInfo(path + QLatin1Char('/') + name).isSymLink())
                continue;
            if (!readDiskNode(path + QLatin1Char('/') + name, child, depth + 1, budget))
                return false;
            child.fileName = name;
            node.children.push_back(std::move(child));
        }
        return true;
    }
    if (!info.isFile())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    node.isDirectory = false;
    node.contents = file.readAll();
    // readAll returns what it got before an error, so only the error state reveals a short read.
    return file.error() == QFileDevice::NoError;
}

// `created` tells whether this call made `path`: only then may a failure remove it.
bool writeDiskNode(const FileWrapper &node, const QString &path, bool *created = nullptr)
{
    if (!node.isDirectory) {
        QFile file(path);
        // NewOnly makes the open fail when the file exists, so nothing is overwritten.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return false;
        if (created)
            *created = true;
        // The write may only fill a buffer; flush brings a full disk to light while failure can
        // still be reported.
        return file.write(node.contents) == node.contents.size() && file.flush();
    }
    if (!QDir().mkdir(path))
        return false;
    if (created)
        *created = true;
    for (const FileWrapper &child : node.children) {
        if (!isSafeFileName(child.fileName) ||
            !writeDiskNode(child, path + QLatin1Char('/') + child.fileName))
            return false;
    }
    return true;
}

} // namespace

// Exact, case-sensitive match; the result points into children and is valid only until that vector
// changes.
const FileWrapper *FileWrapper::child(const QString &name) const
{
    for (const FileWrapper &c : children)
        if (c.fileName == name)
            return &c;
    return nullptr;
}

bool isSafeFileName(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (QChar c : name)
        if (c == QLatin1Char('/') || c == QChar(0))
            return false;
    // Counted in UTF-16 units, not in bytes.
    return name.size() <= 255;
}

std::optional<FileWrapper> readSerializedFileWrapper(const QByteArray &data)
{
    // The size test must come first, as memcmp reads 8 bytes. Bytes after the root node are
    // ignored.
    if (data.size() < 8 || std::memcmp(data.constData(), "rtfd\0\0\0\0", 8) != 0)
        return std::nullopt;
    WrapperReader in(data.constData() + 8, data.size() - 8);
    FileWrapper root;
    if (!readNode(in, root, 0))
        return std::nullopt;
    return root;
}

QByteArray writeSerializedFileWrapper(const FileWrapper &root)
{
    // The explicit length keeps the zero bytes, at which a plain C string would end.
    QByteArray out("rtfd\0\0\0\0", 8);
    out.append(nodeBytes(root));
    return out;
}

std::optional<FileWrapper> readFileWrapperFromDisk(const QString &path)
{
    FileWrapper root;
    int budget = kMaxDiskEntries;
    if (!readDiskNode(path, root, 0, budget))
        return std::nullopt;
    root.fileName = QFileInfo(path).fileName();
    return root;
}

bool writeFileWrapperToDisk(const FileWrapper &root, const QString &path)
{
    // exists follows links and is false for a dangling one, hence the separate link test.
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
        return false;
    bool created = false;
    if (writeDiskNode(root, path, &created))
        return true;
    // Leave no half-written package behind, but never touch what another process put there
    // between the check above and the creation.
    if (!created)
        return false;
    if (root.isDirectory)
        QDir(path).removeRecursively();
    else
        QFile::remove(path);
    return false;
}

} // namespace platform::text
