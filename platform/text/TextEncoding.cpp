/*
 * Turns encoding numbers and locale character-set names into TextEncoding values, and decodes
 * bytes with iconv. Two static tables supply the encodings; encodingOf makes a value of a row and
 * keeps the converter's name only if iconv can open it. decodeText refuses an empty name, so an
 * encoding without a converter ends as no text rather than as wrong text. A plain-text file goes
 * from its leading bytes to an encoding, by mark or by locale, and then through the same strict
 * decoder. Rows 0 and 1 of kRows are addressed by position and must stay UTF-16 and UTF-8.
 */
#include "platform/text/TextEncoding.h"

#include <cerrno>
#include <iconv.h>
#include <langinfo.h>

namespace platform::text
{

namespace
{

// A row only states which converter is wanted; whether this machine's iconv has it is found out in
// encodingOf.
struct Row {
    quint32 number;
    const char *displayName;
    const char *iconvName; // null: glibc's iconv has no converter for it
};

// Mac Japanese, the Mac Chinese, Korean, Arabic, Hebrew, Greek and Turkish encodings, NeXTSTEP
// Latin and non-lossy ASCII have no converter of their own in glibc; the Windows and EUC code pages
// that iconv offers instead differ from them in characters of their own, so they are not used.
const Row kRows[] = {
    {0x0100, "Unicode (UTF-16)", "UTF-16"},
    {0x08000100, "Unicode (UTF-8)", "UTF-8"},
    {0x0000, "Western (Mac OS Roman)", "MACINTOSH"},
    {0x0001, "Japanese (Mac OS)", nullptr},
    {0x0002, "Traditional Chinese (Mac OS)", nullptr},
    {0x0003, "Korean (Mac OS)", nullptr},
    {0x0004, "Arabic (Mac OS)", nullptr},
    {0x0005, "Hebrew (Mac OS)", nullptr},
    {0x0006, "Greek (Mac OS)", nullptr},
    {0x0007, "Cyrillic (Mac OS)", "MAC-CYRILLIC"},
    {0x0019, "Simplified Chinese (Mac OS)", nullptr},
    {0x001D, "Central European (Mac OS)", "MAC-CENTRALEUROPE"},
    {0x0023, "Turkish (Mac OS)", nullptr},
    {0x0025, "Icelandic (Mac OS)", "MAC-IS"},
    {0x0201, "Western (ISO Latin 1)", "ISO-8859-1"},
    {0x0202, "Central European (ISO Latin 2)", "ISO-8859-2"},
    {0x0203, "Western (ISO Latin 3)", "ISO-8859-3"},
    {0x0204, "Central European (ISO Latin 4)", "ISO-8859-4"},
    {0x0205, "Cyrillic (ISO 8859-5)", "ISO-8859-5"},
    {0x0206, "Arabic (ISO 8859-6)", "ISO-8859-6"},
    {0x0207, "Greek (ISO 8859-7)", "ISO-8859-7"},
    {0x0208, "Hebrew (ISO 8859-8)", "ISO-8859-8"},
    {0x0209, "Turkish (ISO Latin 5)", "ISO-8859-9"},
    {0x020A, "Nordic (ISO Latin 6)", "ISO-8859-10"},
    {0x020B, "Thai (ISO 8859-11)", "ISO-8859-11"},
    {0x020D, "Baltic (ISO Latin 7)", "ISO-8859-13"},
    {0x020E, "Celtic (ISO Latin 8)", "ISO-8859-14"},
    {0x020F, "Western (ISO Latin 9)", "ISO-8859-15"},
    {0x0400, "Latin-US (DOS)", "CP437"},
    {0x0500, "Western (Windows Latin 1)", "CP1252"},
    {0x0501, "Central European (Windows Latin 2)", "CP1250"},
    {0x0920, "Japanese (EUC)", "EUC-JP"},
    {0x0820, "Japanese (ISO 2022-JP)", "ISO-2022-JP"},
    {0x0A01, "Japanese (Shift JIS)", "SHIFT_JIS"},
    {0x0B01, "Western (NextStep)", nullptr},
    {0x0BFF, "Non-lossy ASCII", nullptr},
};

// Character sets of Linux locales that the table above does not hold.
const Row kOtherSystemRows[] = {
    {0x0502, "Cyrillic (Windows)", "CP1251"},
    {0x0A02, "Cyrillic (KOI8-R)", "KOI8-R"},
    {0x0A08, "Ukrainian (KOI8-U)", "KOI8-U"},
    {0x0632, "Chinese (GB 18030)", "GB18030"},
    {0x0631, "Chinese (GBK)", "GBK"},
    {0x0930, "Simplified Chinese (GB 2312)", "EUC-CN"},
    {0x0A03, "Traditional Chinese (Big 5)", "BIG5"},
    {0x0A06, "Traditional Chinese (Big 5 HKSCS)", "BIG5-HKSCS"},
    {0x0940, "Korean (EUC)", "EUC-KR"},
    {0x0931, "Traditional Chinese (EUC)", "EUC-TW"},
    {0x0210, "Romanian (ISO Latin 10)", "ISO-8859-16"},
};

// An empty value means that no test has set a name, and systemEncoding then asks the locale.
QByteArray &codesetForTesting()
{
    static QByteArray codeset;
    return codeset;
}

// Brings both sides of a comparison to one spelling: "utf_8" becomes "UTF-8", and "sjis" becomes
// "SHIFT-JIS", which is also what the table's "SHIFT_JIS" turns into. The result serves for
// comparing only; iconv gets the row's own spelling.
QByteArray normalized(QByteArray name)
{
    name = name.toUpper();
    name.replace('_', '-');
    if (name == "UTF8")
        return "UTF-8";
    if (name == "SJIS")
        return "SHIFT-JIS";
    if (name == "GB2312")
        return "EUC-CN";
    return name;
}

TextEncoding encodingOf(const Row &row)
{
    TextEncoding encoding;
    encoding.number = row.number;
    encoding.displayName = QString::fromUtf8(row.displayName);
    if (row.iconvName && canDecode(row.iconvName))
        encoding.iconvName = row.iconvName;
    return encoding;
}

} // namespace

const std::vector<TextEncoding> &delimitedTextEncodings()
{
    // Built on the first call, so iconv is asked about these converters once. Rows without a
    // converter stay in the list, which keeps its order and length equal to those of kRows.
    static const std::vector<TextEncoding> encodings = [] {
        std::vector<TextEncoding> made;
        for (const Row &row : kRows)
            made.push_back(encodingOf(row));
        return made;
    }();
    return encodings;
}

void setSystemCodesetForTesting(const QByteArray &codeset)
{
    codesetForTesting() = codeset;
}

TextEncoding systemEncoding()
{
    // Nothing is cached here: a changed locale or test name shows on the next call.
    QByteArray codeset = codesetForTesting();
    if (codeset.isEmpty())
        codeset = nl_langinfo(CODESET);
    const QByteArray wanted = normalized(codeset);
    // glibc calls the C locale's character set ANSI_X3.4-1968; normalized has already made the
    // underscore a hyphen, so the hyphen form is compared.
    if (wanted.isEmpty() || wanted == "ANSI-X3.4-1968" || wanted == "ASCII" || wanted == "US-ASCII")
        return encodingOf(kRows[1]);
    const auto matches = [&](const Row &row) { return row.iconvName && normalized(row.iconvName) == wanted; };
    for (const Row &row : kRows)
        if (matches(row))
            return encodingOf(row);
    for (const Row &row : kOtherSystemRows)
        if (matches(row))
            return encodingOf(row);
    // A character set the program has no number for reads as UTF-8, as Qt reads the locale's text.
    return encodingOf(kRows[1]);
}

bool canDecode(const QByteArray &iconvName)
{
    // glibc takes an empty name for the locale's own character set, so iconv_open would succeed
    // for an encoding that has no converter.
    if (iconvName.isEmpty())
        return false;
    iconv_t descriptor = iconv_open("UTF-8", iconvName.constData());
    if (descriptor == iconv_t(-1))
        return false;
    iconv_close(descriptor);
    return true;
}

// Runs iconv in two phases over one growing buffer: first the input, then a call without input
// that lets a stateful converter finish. Three input bytes start with room for 3 * 4 + 16 = 28.
std::optional<QString> decodeText(const QByteArray &bytes, const QByteArray &iconvName)
{
    if (iconvName.isEmpty())
        return std::nullopt;
    iconv_t descriptor = iconv_open("UTF-8", iconvName.constData());
    if (descriptor == iconv_t(-1))
        return std::nullopt;
    // Four bytes of UTF-8 for a byte is enough for every listed encoding; a converter that makes more
    // gets a larger buffer rather than a failure.
    QByteArray out(bytes.size() * 4 + 16, Qt::Uninitialized);
    // iconv's signature wants a non-const pointer, though it only moves the pointer and does not
    // write to the input.
    char *in = const_cast<char *>(bytes.constData());
    size_t inLeft = size_t(bytes.size());
    qsizetype used = 0;
    bool converting = true; // then the return of a stateful encoding to its initial state
    for (;;) {
        // Worked out anew in each round, because resize may have moved the buffer; used is where
        // writing goes on.
        char *outPtr = out.data() + used;
        size_t outLeft = size_t(out.size() - used);
        const size_t result = converting ? iconv(descriptor, &in, &inLeft, &outPtr, &outLeft)
                                         : iconv(descriptor, nullptr, nullptr, &outPtr, &outLeft);
        // Counted before the result is looked at, since a call that runs out of room has still
        // written part of its output.
        used = outPtr - out.data();
        if (result == size_t(-1)) {
            // Only a full buffer is worth another round: iconv has moved in and inLeft past what
            // it converted, so the next call continues there. Invalid and incomplete sequences end
            // the decoding with nothing.
            if (errno != E2BIG) {
                iconv_close(descriptor);
                return std::nullopt;
            }
            out.resize(out.size() * 2);
            continue;
        }
        if (!converting)
            break;
        converting = false;
    }
    iconv_close(descriptor);
    out.truncate(used);
    QString text = QString::fromUtf8(out);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}

TextEncoding encodingByByteOrderMark(const QByteArray &bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return encodingOf(kRows[1]);
    // Both byte orders lead to the same row, because the UTF-16 converter reads the order from the
    // mark, which is left in the bytes for it.
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF"))
        return encodingOf(kRows[0]);
    return systemEncoding();
}

std::optional<QString> decodePlainTextFile(const QByteArray &bytes)
{
    std::optional<QString> text = decodeText(bytes, encodingByByteOrderMark(bytes).iconvName);
    // Tested on the decoded text, not on the bytes: "A" in UTF-16 is the bytes 41 00, which hold a
    // zero byte but no NUL character.
    if (text && text->contains(QChar(0)))
        return std::nullopt;
    return text;
}

} // namespace platform::text
