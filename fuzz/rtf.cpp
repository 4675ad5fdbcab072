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
        QString shown = doc.toRawText();
        shown.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
        if (shown != *text)
            std::abort();
        const QByteArray written = platform::text::writeRtf(doc);
        QTextDocument again;
        if (!platform::text::readRtf(written, again))
            std::abort();
        // Stored as RTFD once, the entry is stable: what reads back writes the same bytes.
        const QByteArray stored = platform::text::writeRtfd(doc);
        QTextDocument shownAgain;
        if (!platform::text::readRtfd(stored, shownAgain) || platform::text::writeRtfd(shownAgain) != stored)
            std::abort();
    }
    return 0;
}
