// The serialized file wrapper of RTFD data, built byte by byte here, and .rtfd packages on disk.
#include "platform/text/FileWrapper.h"
#include "platform/text/PlainText.h"
#include "platform/text/RichText.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextDocument>

#include <gtest/gtest.h>

using namespace platform::text;

namespace
{

// Builds serialized file wrappers from little-endian words and checks reading, writing and refusal
// against them. The helpers nest: word feeds fileNode and directoryNode, a directory takes
// finished nodes as its members, and serialized puts the header in front of the root node. Because
// the bytes are made here and not by writeSerializedFileWrapper, a mistake shared by reader and
// writer does not cancel itself out. Other checks take wrappers through a QTextDocument or a
// temporary directory.
QByteArray word(quint32 v)
{
    QByteArray out(4, '\0');
    for (int i = 0; i < 4; ++i)
        out[i] = char((v >> (8 * i)) & 0xFF);
    return out;
}

// A file is kind 1, its length, then its bytes: abc becomes 01 00 00 00 03 00 00 00 61 62 63.
QByteArray fileNode(const QByteArray &contents)
{
    return word(1) + word(quint32(contents.size())) + contents;
}

// A directory is kind 3 and a member count, followed by three runs in the same member order:
// length-prefixed names, node sizes, nodes. With the single member TXT.rtf the name length sits at
// offset 8, the node size at 19 and the node at 23.
QByteArray directoryNode(const std::vector<std::pair<QByteArray, QByteArray>> &members)
{
    QByteArray out = word(3) + word(quint32(members.size()));
    for (const auto &[name, node] : members)
        out += word(quint32(name.size())) + name;
    for (const auto &[name, node] : members)
        out += word(quint32(node.size()));
    for (const auto &[name, node] : members)
        out += node;
    return out;
}

QByteArray serialized(const QByteArray &node)
{
    // The explicit length 8 keeps the four zero bytes, which a plain C string would lose.
    return QByteArray("rtfd\0\0\0\0", 8) + node;
}

// The graphic group and the 0xAC byte after it read as one object replacement character, at
// position 3 behind "Hi" and its space.
const QByteArray kText = "{\\rtf1 Hi {{\\NeXTGraphic a.bin \\width20 \\height20\n}\xac}}";

} // namespace

TEST(FileWrapper, ReadsMembersAndSkipsBookkeeping)
{
    const QByteArray data = serialized(directoryNode({
        {"TXT.rtf", fileNode(kText)},
        {".", fileNode(QByteArray(35, 'x'))},
        {"__@PreferredName@__", fileNode("x.rtfd")},
        {"a.bin", fileNode(QByteArray("\0\1\2", 3))},
        {"sub", directoryNode({{"inner", fileNode("deep")}})},
    }));
    const std::optional<FileWrapper> root = readSerializedFileWrapper(data);
    ASSERT_TRUE(root.has_value());
    // Five members go in and three come out: the reader drops "." and "__@PreferredName@__" and
    // keeps the order of the rest.
    ASSERT_EQ(root->children.size(), 3u);
    EXPECT_EQ(root->children[0].fileName, QLatin1String("TXT.rtf"));
    EXPECT_EQ(root->children[1].contents, QByteArray("\0\1\2", 3));
    ASSERT_TRUE(root->children[2].isDirectory);
    EXPECT_EQ(root->children[2].children.at(0).contents, QByteArray("deep"));
    EXPECT_EQ(plainTextOfData(data, true), QStringLiteral("Hi ") + QChar(QChar::ObjectReplacementCharacter));

    QTextDocument doc;
    ASSERT_TRUE(readRtfd(data, doc));
    const std::optional<FileWrapper> attachment = attachmentAt(doc, 3);
    ASSERT_TRUE(attachment.has_value());
    EXPECT_EQ(attachment->contents, QByteArray("\0\1\2", 3));
}

// Compares every byte, so this test fixes the member order and the layout, and fails if the writer
// adds bookkeeping members.
TEST(FileWrapper, WritesTheFormItReads)
{
    FileWrapper root{QString(), true, {}, {}};
    root.children.push_back(FileWrapper{QStringLiteral("TXT.rtf"), false, kText, {}});
    root.children.push_back(FileWrapper{QStringLiteral("a.bin"), false, QByteArray("\0\1\2", 3), {}});
    const QByteArray expected = serialized(
        directoryNode({{"TXT.rtf", fileNode(kText)}, {"a.bin", fileNode(QByteArray("\0\1\2", 3))}}));
    EXPECT_EQ(writeSerializedFileWrapper(root), expected);
}

TEST(FileWrapper, LargeFileFormWithPadding)
{
    // A length word of 0x80000000 announces the long form: the real length 4, a padding count of
    // 2, that many padding bytes, then the contents. The padding must not show up in contents.
    const QByteArray large = word(1) + word(0x80000000u) + word(4) + word(2) + QByteArray(2, '\0') + "abcd";
    const std::optional<FileWrapper> root =
        readSerializedFileWrapper(serialized(directoryNode({{"TXT.rtf", large}})));
    ASSERT_TRUE(root.has_value());
    EXPECT_EQ(root->children.at(0).contents, QByteArray("abcd"));
}

TEST(FileWrapper, UnsafeMemberNamesNeverReachTheFileSystem)
{
    // The RTF refers to ../evil, a member the reader has to drop, so the document is left with a
    // reference whose file is gone.
    const QByteArray data = serialized(directoryNode({
        {"TXT.rtf", fileNode("{\\rtf1 x{{\\NeXTGraphic ../evil \\width20 \\height20\n}\xac}}")},
        {"../evil", fileNode("evil")},
        {"/abs", fileNode("evil")},
        {"a/b", fileNode("evil")},
        {"..", fileNode("evil")},
        {"", fileNode("evil")},
        {QByteArray("nul\0x", 5), fileNode("evil")},
        {"ok.txt", fileNode("good")},
    }));
    const std::optional<FileWrapper> root = readSerializedFileWrapper(data);
    ASSERT_TRUE(root.has_value());
    ASSERT_EQ(root->children.size(), 2u);
    EXPECT_EQ(root->children[1].fileName, QLatin1String("ok.txt"));

    QTextDocument doc;
    ASSERT_TRUE(readRtfd(data, doc));
    // The attachment at position 1, after the x, still exists, but under a name that passes
    // isSafeFileName and with no bytes, as its member was dropped.
    const std::optional<FileWrapper> attachment = attachmentAt(doc, 1);
    ASSERT_TRUE(attachment.has_value());
    EXPECT_TRUE(isSafeFileName(attachment->fileName)) << attachment->fileName.toStdString();
    EXPECT_TRUE(attachment->contents.isEmpty());

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString package = dir.filePath(QStringLiteral("p.rtfd"));
    ASSERT_TRUE(writeRtfdPackage(doc, package));
    // A write that climbed out of the package would leave a second entry beside p.rtfd.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("p.rtfd")});
    for (const QString &name : QDir(package).entryList(QDir::AllEntries | QDir::NoDotAndDotDot))
        EXPECT_TRUE(isSafeFileName(name));

    // Built by hand, this wrapper never meets the reader's name filter, so the writer has to
    // refuse it itself. From inside h.rtfd, ../out would land next to the package.
    FileWrapper hostile{QString(), true, {}, {}};
    hostile.children.push_back(FileWrapper{QStringLiteral("../out"), false, "x", {}});
    EXPECT_FALSE(writeFileWrapperToDisk(hostile, dir.filePath(QStringLiteral("h.rtfd"))));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("out"))));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("h.rtfd")))) << "no half-written package is left";
}

TEST(FileWrapper, DamagedDataFails)
{
    const QByteArray good = directoryNode({{"TXT.rtf", fileNode("{\\rtf1 x}")}});
    QByteArray wrongKind = good;
    // Only the low byte of the kind word changes, from 3 to 7.
    wrongKind[0] = 7;
    QByteArray sizeTooLarge = directoryNode({{"TXT.rtf", fileNode("{\\rtf1 x}")}});
    // 8 bytes of kind and count, 4 of name length and 7 of TXT.rtf lead to the node size at offset
    // 19.
    sizeTooLarge.replace(8 + 4 + 7, 4, word(0x7FFFFFFF));
    // A hundred nested directories are well formed byte for byte, so it takes a limit on depth to
    // refuse them.
    QByteArray deep = fileNode("x");
    for (int i = 0; i < 100; ++i)
        deep = directoryNode({{"d", deep}});
    // The rows cover a missing or wrong header, an unknown kind, a node size past the end, data
    // cut one byte short, a huge member count, huge padding and too much nesting.
    const QByteArray rows[] = {
        QByteArray(),
        QByteArray("rtfd"),
        QByteArray("rtfe\0\0\0\0", 8) + good,
        QByteArray("rtfd\1\0\0\0", 8) + good,
        serialized(wrongKind),
        serialized(sizeTooLarge),
        serialized(good.left(good.size() - 1)),
        serialized(word(3) + word(0xFFFFFFFFu)),
        serialized(word(1) + word(0x80000000u) + word(4) + word(0x7FFFFFFF)),
        serialized(deep),
    };
    for (const QByteArray &data : rows) {
        EXPECT_EQ(readSerializedFileWrapper(data), std::nullopt) << data.toHex().toStdString();
        EXPECT_EQ(plainTextOfData(data, true), std::nullopt);
    }
    // Readable as a wrapper but not an RTFD: no TXT.rtf.
    const QByteArray noText = serialized(directoryNode({{"other", fileNode("x")}}));
    EXPECT_EQ(plainTextOfData(noText, true), std::nullopt);
    QTextDocument doc;
    EXPECT_FALSE(readRtfd(noText, doc));
    // The root must be a directory, even when a lone file node holds readable RTF.
    EXPECT_EQ(plainTextOfData(serialized(fileNode("{\\rtf1 x}")), true), std::nullopt);
}

TEST(FileWrapper, PackagesOnDiskReadBack)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    FileWrapper root{QString(), true, {}, {}};
    root.children.push_back(FileWrapper{QStringLiteral("TXT.rtf"), false, kText, {}});
    root.children.push_back(FileWrapper{QStringLiteral("a.bin"), false, QByteArray("\0\1\2", 3), {}});
    FileWrapper sub{QStringLiteral("sub"), true, {}, {}};
    sub.children.push_back(FileWrapper{QStringLiteral("inner"), false, "deep", {}});
    root.children.push_back(sub);
    const QString path = dir.filePath(QStringLiteral("x.rtfd"));
    ASSERT_TRUE(writeFileWrapperToDisk(root, path));
    const std::optional<FileWrapper> read = readFileWrapperFromDisk(path);
    ASSERT_TRUE(read.has_value());
    ASSERT_EQ(read->children.size(), 3u);
    // Lookup by name keeps the check independent of the order in which the disk lists the members.
    EXPECT_EQ(read->child(QStringLiteral("a.bin"))->contents, QByteArray("\0\1\2", 3));
    EXPECT_EQ(read->child(QStringLiteral("sub"))->children.at(0).contents, QByteArray("deep"));
    EXPECT_FALSE(readFileWrapperFromDisk(dir.filePath(QStringLiteral("missing"))).has_value());
    QTextDocument doc;
    EXPECT_FALSE(readRtfdPackage(dir.filePath(QStringLiteral("missing")), doc));
}
