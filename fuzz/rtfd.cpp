// Serialized RTFD reader on arbitrary bytes: the wrapper, plain text, a document, and writing it.
#include "fuzz/OffscreenGui.h"
#include "platform/text/FileWrapper.h"
#include "platform/text/PlainText.h"
#include "platform/text/RichText.h"

#include <QTextDocument>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    if (const auto wrapper = platform::text::readSerializedFileWrapper(input)) {
        // What was read is written back in a form that reads to the same tree.
        if (platform::text::readSerializedFileWrapper(platform::text::writeSerializedFileWrapper(*wrapper)) !=
            wrapper)
            std::abort();
    }
    const std::optional<QString> text = platform::text::plainTextOfData(input, true);
    QTextDocument doc;
    if (platform::text::readRtfd(input, doc) != text.has_value())
        std::abort();
    if (text.has_value()) {
        if (platform::text::plainTextOfDocument(doc) != *text)
            std::abort();
        QTextDocument again;
        if (!platform::text::readRtfd(platform::text::writeRtfd(doc), again))
            std::abort();
    }
    return 0;
}
