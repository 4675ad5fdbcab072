// The delimited-text import on arbitrary bytes: strict decoding in the encodings the sheet offers,
// then records and fields under delimiters taken from the input itself.
#include "document/DelimitedText.h"
#include "platform/text/TextEncoding.h"

#include <cstdint>
#include <cstdlib>

// The first three bytes choose the encoding, the field delimiter and the record delimiter, and the
// rest is the text to split. Input that does not decode ends the run quietly, while a broken
// promise of the splitter aborts.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 3)
        return 0;
    const std::vector<platform::text::TextEncoding> &encodings = platform::text::delimitedTextEncodings();
    // The remainder keeps any byte within the list: with 4 encodings, byte 6 picks entry 2.
    const platform::text::TextEncoding &encoding = encodings[data[0] % encodings.size()];
    const char fieldByte = char(data[1]);
    const char recordByte = char(data[2]);
    const QByteArray input(reinterpret_cast<const char *>(data + 3), qsizetype(size - 3));
    const std::optional<QString> text = platform::text::decodeText(input, encoding.iconvName);
    if (!text)
        return 0;
    // A zero byte stands for no delimiter, so the splitter also meets empty ones.
    const QString fieldDelimiter = fieldByte ? QString(QLatin1Char(fieldByte)) : QString();
    const QString recordDelimiter = recordByte ? QString(QLatin1Char(recordByte)) : QString();
    const DelimitedText parsed =
        splitDelimitedText(*text, recordDelimiter, recordByte == '\n', fieldDelimiter, fieldByte == '\n');
    if (parsed.fields.size() != std::size_t(parsed.records.size()))
        std::abort();
    // Empty records may stand in the middle, but not at either end.
    if (!parsed.records.isEmpty() && (parsed.records.first().isEmpty() || parsed.records.last().isEmpty()))
        std::abort();
    // Starting at 0 means that a result without records must state a field count of 0.
    qint64 widest = 0;
    for (const QStringList &fields : parsed.fields)
        widest = std::max<qint64>(widest, fields.size());
    if (widest != parsed.fieldCount)
        std::abort();
    return 0;
}
