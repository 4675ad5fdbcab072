// RTF read into a document on arbitrary bytes: plain text, the document, and the document written and
// read again. The parser alone is fuzzed by fuzz_rtf, which is far faster per input.
#include "fuzz/OffscreenGui.h"
#include "platform/text/PlainText.h"
#include "platform/text/RichText.h"

#include <QTextDocument>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>

#include <cstdint>
#include <cstdlib>

namespace
{

// The tables (with their grids, nesting and spans) and the lists of a document, as text.
QString structureOf(const QTextFrame *frame)
{
    QString out;
    for (const QTextFrame *child : frame->childFrames()) {
        const auto *table = qobject_cast<const QTextTable *>(child);
        if (!table) {
            out += QStringLiteral("frame(%1)").arg(structureOf(child));
            continue;
        }
        out += QStringLiteral("table %1x%2[").arg(table->rows()).arg(table->columns());
        for (int r = 0; r < table->rows(); ++r)
            for (int c = 0; c < table->columns(); ++c) {
                const QTextTableCell cell = table->cellAt(r, c);
                if (cell.row() == r && cell.column() == c)
                    out += QStringLiteral("%1x%2 ").arg(cell.rowSpan()).arg(cell.columnSpan());
            }
        out += structureOf(table) + QLatin1Char(']');
    }
    return out;
}

QString listsOf(const QTextDocument &doc)
{
    QString out;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        out += b.textList() ? QString::number(b.textList()->format().style()) + QLatin1Char(',')
                            : QStringLiteral("-,");
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<QString> text = platform::text::plainTextOfRtf(input);
    QTextDocument doc;
    const bool read = platform::text::readRtf(input, doc);
    if (read != text.has_value())
        std::abort();
    if (!read)
        return 0;
    if (platform::text::plainTextOfDocument(doc) != *text)
        std::abort();
    // Pure RTF reads again (what it keeps is checked through the stored form below, whose text is
    // the same writer's RTF).
    if (!platform::text::plainTextOfRtf(platform::text::writeRtf(doc)))
        std::abort();
    // Stored as RTFD once, the entry keeps its text and structure and is stable: what reads back
    // writes the same bytes.
    const QByteArray stored = platform::text::writeRtfd(doc);
    QTextDocument shownAgain;
    if (!platform::text::readRtfd(stored, shownAgain) || platform::text::writeRtfd(shownAgain) != stored ||
        platform::text::plainTextOfDocument(shownAgain) != *text ||
        structureOf(shownAgain.rootFrame()) != structureOf(doc.rootFrame()) ||
        listsOf(shownAgain) != listsOf(doc))
        std::abort();
    return 0;
}
