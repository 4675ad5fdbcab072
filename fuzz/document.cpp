// Feeds outside bytes to the document reader with a password set, so that every step past the
// header runs: the cipher registry, the size tests, decryption, inflating and decoding. The seeds
// include files with the cipher id "NONE", which reach the decompression and the tree decoder.
#include "document/CipherRegistryProvider.h"
#include "document/QuillMarigoldDocument.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool registered = [] {
        cipherregistryprovider::setCipherDictionary(standardCipherDictionary());
        return true;
    }();
    (void)registered;
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    QuillMarigoldDocument document;
    document.setPassword(QStringLiteral("secret"));
    if (document.parseDocument(bytes) == ReadStatus::Ok) {
        document.rootSecret()->recursiveCount(true, false);
        document.printInfo().archivedData();
    }
    return 0;
}
