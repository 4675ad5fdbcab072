// Strict decoding through iconv: the encodings offered and the ones left out, the byte-order marks,
// bytes that are no text in an encoding, and the system encoding of the locale.
#include "platform/text/TextEncoding.h"

#include <gtest/gtest.h>

#include <iconv.h>

using namespace platform::text;

namespace
{

// Sets the codeset for one scope. The destructor hands over an empty one again, also when an
// ASSERT leaves the test early, so a setting does not carry over into the next test.
struct SystemCodeset {
    explicit SystemCodeset(const QByteArray &codeset) { setSystemCodesetForTesting(codeset); }
    ~SystemCodeset() { setSystemCodesetForTesting({}); }
};

} // namespace

TEST(TextEncoding, TheTableKeepsItsOrderAndNamesOnlyConvertersIconvHas)
{
    const std::vector<TextEncoding> &encodings = delimitedTextEncodings();
    // Has to stop the test on a wrong size, because the indexes up to 35 below would otherwise
    // read past the end.
    ASSERT_EQ(encodings.size(), 36u);
    EXPECT_EQ(encodings[0].number, kEncodingUTF16);
    EXPECT_EQ(encodings[1].number, kEncodingUTF8);
    EXPECT_EQ(encodings[2].number, 0x0000u);  // Mac OS Roman
    EXPECT_EQ(encodings[35].number, 0x0BFFu); // non-lossy ASCII
    for (const TextEncoding &encoding : encodings) {
        SCOPED_TRACE(encoding.displayName.toStdString());
        EXPECT_FALSE(encoding.displayName.isEmpty());
        if (encoding.iconvName.isEmpty())
            continue;
        // The independent check: iconv itself opens the converter.
        iconv_t descriptor = iconv_open("UTF-8", encoding.iconvName.constData());
        // iconv_open reports failure with the value -1 cast to iconv_t and not with a null
        // pointer. Such a value must not be passed to iconv_close.
        EXPECT_NE(descriptor, iconv_t(-1));
        if (descriptor != iconv_t(-1))
            iconv_close(descriptor);
    }
    // Encodings glibc has no converter for are not named, so the import leaves them out.
    for (quint32 missing :
         {0x0001u, 0x0002u, 0x0003u, 0x0004u, 0x0005u, 0x0006u, 0x0019u, 0x0023u, 0x0B01u, 0x0BFFu}) {
        const auto it = std::find_if(encodings.begin(), encodings.end(),
                                     [&](const TextEncoding &e) { return e.number == missing; });
        // The entry itself must be in the table: an encoding without a converter keeps its place
        // and number and merely has no iconv name.
        ASSERT_NE(it, encodings.end());
        EXPECT_TRUE(it->iconvName.isEmpty()) << std::hex << missing;
    }
}

TEST(TextEncoding, DecodesStrictlyOrNotAtAll)
{
    // The literals are split because a hex escape takes in all hex digits that follow: "\xBF"
    // directly before "caf" would become one oversized escape. Rows with NUL bytes give their
    // length, as the text would otherwise end at the first NUL.
    const struct {
        const char *name;
        QByteArray bytes;
        QByteArray encoding;
        std::optional<QString> text;
    } rows[] = {
        {"UTF-8 behind its mark",
         "\xEF\xBB\xBF"
         "caf\xC3\xA9",
         "UTF-8", QStringLiteral("café")},
        {"UTF-8, a cut sequence", "caf\xC3", "UTF-8", std::nullopt},
        {"UTF-8, a stray continuation byte", "a\x80z", "UTF-8", std::nullopt},
        {"UTF-16 little-endian by its mark",
         QByteArray("\xFF\xFE"
                    "a\0b\0",
                    6),
         "UTF-16", QStringLiteral("ab")},
        {"UTF-16 big-endian by its mark", QByteArray("\xFE\xFF\0a\0b", 6), "UTF-16", QStringLiteral("ab")},
        {"UTF-16, an odd byte count",
         QByteArray("\xFF\xFE"
                    "a\0b",
                    5),
         "UTF-16", std::nullopt},
        {"Mac OS Roman", "\x8E\xD5", "MACINTOSH", QString::fromUtf8("é’")},
        {"Windows 1252", "\x80", "CP1252", QString::fromUtf8("€")},
        {"Shift JIS", "\x82\xA0", "SHIFT_JIS", QString::fromUtf8("あ")},
        {"Shift JIS, a lead byte alone", "\x82", "SHIFT_JIS", std::nullopt},
        {"a converter iconv does not have", "abc", "NO-SUCH-ENCODING", std::nullopt},
        {"no converter at all", "abc", "", std::nullopt},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // nullopt stands for the whole input: one bad byte gives no text at all, not the part
        // before it. In the odd UTF-16 row the mark and "a" use four bytes, and the fifth is half
        // a unit.
        EXPECT_EQ(decodeText(row.bytes, row.encoding), row.text);
    }
}

TEST(TextEncoding, TheMarkChoosesElseTheSystemEncodingAndTextFilesHoldNoNul)
{
    // Fixes the answer for bytes without a mark, 0x0201 in the rows below, whatever locale the
    // test runs in. It stays in force to the end of the test, so the lone byte E9 further down
    // reads as "é", though it is not valid UTF-8.
    SystemCodeset latin1("ISO-8859-1");
    const struct {
        const char *name;
        QByteArray bytes;
        quint32 encoding;
    } rows[] = {
        {"EF BB BF", "\xEF\xBB\xBFx", kEncodingUTF8},
        {"FF FE", "\xFF\xFEx", kEncodingUTF16},
        {"FE FF", "\xFE\xFFx", kEncodingUTF16},
        {"EF BB alone", "\xEF\xBB", 0x0201},
        {"one byte", "x", 0x0201},
        {"no mark", "plain", 0x0201},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // A mark counts only when complete: EF BB without BF falls back to the system encoding,
        // and input shorter than a mark must not be read past its end.
        EXPECT_EQ(encodingByByteOrderMark(row.bytes).number, row.encoding);
    }
    EXPECT_EQ(decodePlainTextFile("caf\xE9"), QStringLiteral("café"));
    // ISO-8859-1 has a character for the byte 0, so decoding alone would not refuse this input;
    // the NUL has to be rejected separately.
    EXPECT_EQ(decodePlainTextFile(QByteArray("a\0b", 3)), std::nullopt) << "binary data is no text file";
}

TEST(TextEncoding, TheSystemEncodingFollowsTheLocalesCharacterSet)
{
    // Spelling variants such as "utf8" must be recognised. ANSI_X3.4-1968 is glibc's name for
    // ASCII in the C locale, and it gives UTF-8, which contains ASCII. An unknown name gives UTF-8
    // as well.
    const struct {
        const char *codeset;
        quint32 number;
    } rows[] = {
        {"UTF-8", kEncodingUTF8}, {"utf8", kEncodingUTF8}, {"ANSI_X3.4-1968", kEncodingUTF8},
        {"ISO-8859-15", 0x020F},  {"KOI8-R", 0x0A02},      {"EUC-JP", 0x0920},
        {"SJIS", 0x0A01},         {"GB18030", 0x0632},     {"NO-SUCH-SET", kEncodingUTF8},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.codeset);
        // Made anew in each turn and destroyed at its end, so a row cannot pass on the codeset of
        // the row before.
        SystemCodeset codeset(row.codeset);
        EXPECT_EQ(systemEncoding().number, row.number);
        // The system encoding is the fallback for unmarked text, so it must have a converter even
        // when the locale's name is unknown.
        EXPECT_FALSE(systemEncoding().iconvName.isEmpty());
    }
}
