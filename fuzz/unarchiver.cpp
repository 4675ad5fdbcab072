// Feeds outside bytes to the archive reader: once as a tree of secrets (as the document reader
// does, at each version boundary) and once with generic records (as the page setup is read).
#include "platform/archive/Unarchiver.h"
#include "platform/archive/Archiver.h"
#include "store/QuillMarigoldUnarchiver.h"
#include "store/RootSecret.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    static const quint16 versions[] = {271, 272, 305, 323, 336};
    const quint16 version = versions[data[0] % 5];
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));

    QuillMarigoldUnarchiver treeCoder(bytes, version);
    if (const RootSecret::Ptr root = treeCoder.decodeRootSecret()) {
        root->recursiveCount(true, false);
        for (Secret::Ptr node = root->firstInTree(); node; node = node->nextInTree())
            node->prevInTree();
        platform::archive::Archiver::archivedDataWithRootObject(root);
        root->setSortMode(root->getSortMode() == 1 ? -1 : 1);
    }

    const platform::archive::ObjectPtr object = platform::archive::Unarchiver::unarchiveObjectWithData(bytes);
    if (object)
        platform::archive::Archiver::archivedDataWithRootObject(object);
    return 0;
}
