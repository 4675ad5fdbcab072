// RTF reader on arbitrary bytes: plain text, a document, and the document written and read again.
#include "platform/text/PlainText.h"
#include "platform/text/RichText.h"

#include <QGuiApplication>
#include <QTextDocument>

#include <cstdint>
#include <cstdlib>

// Qt's font database keeps fontconfig's patterns for the life of the process.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<QString> text = platform::text::plainTextOfRtf(input);
    QTextDocument doc;
    const bool read = platform::text::readRtf(input, doc);
    if (read != text.has_value())
        std::abort();
    if (read) {
        QTextDocument again;
        if (!platform::text::readRtf(platform::text::writeRtf(doc), again))
            std::abort();
    }
    return 0;
}
