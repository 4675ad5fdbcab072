// The .rtfd package reader on arbitrary trees: the bytes are a serialized wrapper, written out as a
// package directory (as an import would find it) and read back from disk, into a wrapper and into
// a document.
#include "platform/text/FileWrapper.h"
#include "platform/text/PlainText.h"
#include "platform/text/RichText.h"

#include <QDir>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTextDocument>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

// Qt's font database keeps fontconfig's patterns for the life of the process.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

namespace
{

QTemporaryDir *scratch = nullptr;

// The tree as a disk holds it: members in name order.
void sortByName(platform::text::FileWrapper &node)
{
    std::sort(node.children.begin(), node.children.end(),
              [](const auto &a, const auto &b) { return a.fileName < b.fileName; });
    for (auto &child : node.children)
        sortByName(child);
}

int countOf(const platform::text::FileWrapper &node)
{
    int n = 1;
    for (const auto &child : node.children)
        n += countOf(child);
    return n;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QGuiApplication app(*argc, *argv);
    // In memory where the system has such a file system: the target writes a package per input.
    static QTemporaryDir dir(QDir(QStringLiteral("/dev/shm")).exists()
                                 ? QStringLiteral("/dev/shm/qm-rtfd-XXXXXX")
                                 : QDir::tempPath() + QStringLiteral("/qm-rtfd-XXXXXX"));
    scratch = &dir;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    std::optional<platform::text::FileWrapper> tree = platform::text::readSerializedFileWrapper(input);
    if (!tree || !tree->isDirectory || countOf(*tree) > 5000)
        return 0; // the package reader takes a bounded number of members
    const QString path = scratch->filePath(QStringLiteral("entry.rtfd"));
    QDir(path).removeRecursively();
    if (!platform::text::writeFileWrapperToDisk(*tree, path))
        return 0; // names the file system refuses, trees too deep for it
    std::optional<platform::text::FileWrapper> fromDisk = platform::text::readFileWrapperFromDisk(path);
    if (!fromDisk)
        std::abort();
    fromDisk->fileName.clear();
    tree->fileName.clear();
    sortByName(*tree);
    sortByName(*fromDisk);
    if (*fromDisk != *tree)
        std::abort();
    QTextDocument doc;
    const bool read = platform::text::readRtfdPackage(path, doc);
    const platform::text::FileWrapper *text = fromDisk->child(QStringLiteral("TXT.rtf"));
    const std::optional<QString> plain =
        text && !text->isDirectory ? platform::text::plainTextOfRtf(text->contents) : std::nullopt;
    if (read != plain.has_value() || (read && platform::text::plainTextOfDocument(doc) != *plain))
        std::abort();
    QDir(path).removeRecursively();
    return 0;
}
