// The RTF reader on small inputs: escapes, code pages, Unicode, destinations, and hostile data.
#include "platform/text/PlainText.h"
#include "platform/text/RichText.h"

#include <QBuffer>
#include <QImage>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

using namespace platform::text;

namespace
{

// Feeds the reader small handwritten inputs and checks the result through its two kinds of entry
// point: plainTextOfRtf for the text alone, readRtf and appendRtf for a document with formats and
// pictures. Some tests send the same bytes through both and expect the same paragraphs. Data that
// does not open as RTF, or nests too deeply, is refused, while damage after a valid opening still
// gives a result. A refusal is turned into a marker text here, so that a failing table row shows a
// readable difference instead of reading an empty optional.
std::string plainOf(const QByteArray &rtf)
{
    const std::optional<QString> text = plainTextOfRtf(rtf);
    return text ? text->toStdString() : std::string("<not rtf>");
}

// One case of the text table. The name appears only in the failure message, and the bytes come
// from a C string, so a row cannot contain a zero byte.
struct TextRow {
    const char *name;
    QByteArray rtf;
    const char *expected; // UTF-8
};

} // namespace

TEST(RtfReader, TextOfConstructs)
{
    // In the binary row, \bin3 takes the three bytes after its space, two braces and a backslash,
    // so the next brace is the one that closes the group. In double-byte pages a lead byte waits
    // for its partner, which may be a plain character: \'83 and A make one letter. At a control
    // word the waiting byte becomes U+FFFD. Line ends inside a list marker are dropped, as they
    // would otherwise split the paragraph the marker belongs to.
    const TextRow rows[] = {
        {"paragraph ends", "{\\rtf1 A\\par B\\\nC\\\rD}", "A\nB\nC\nD"},
        {"raw line ends are not text", "{\\rtf1 A\r\nB\nC}", "ABC"},
        {"control symbols", "{\\rtf1 \\{\\}\\\\ \\~\\-\\_}", "{}\\ \u00A0\u00AD\u2011"},
        {"special words",
         "{\\rtf1 \\emdash\\endash\\bullet\\lquote\\rquote\\ldblquote\\rdblquote\\tab\\line}",
         "\u2014\u2013\u2022\u2018\u2019\u201C\u201D\t\u2028"},
        {"delimiter space is eaten, one only", "{\\rtf1 \\b  x}", " x"},
        {"unicode with default fallback", "{\\rtf1 a\\u8804?b}", "a\u2264b"},
        {"uc0 has no fallback", "{\\rtf1 \\uc0\\u8804 b}", "\u2264b"},
        {"uc2 skips two, hex counts one", "{\\rtf1\\uc2 \\u26085\\'93\\'fa!}", "\u65E5!"},
        {"uc is group scoped", "{\\rtf1 {\\uc0 \\u65 }\\u66 x}", "AB"},
        {"negative unicode", "{\\rtf1\\uc0 \\u-3 }", "\uFFFD"},
        {"surrogate pair as two", "{\\rtf1\\uc0 \\u55357 \\u56832 }", "\U0001F600"},
        {"fallback stops at group end", "{\\rtf1\\uc3 {\\u65 x}yz}", "Ayz"},
        {"1252 by default", "{\\rtf1\\ansi \\'80\\'e9\\'fc}", "\u20AC\u00E9\u00FC"},
        {"ansicpg selects the page", "{\\rtf1\\ansi\\ansicpg1251 \\'c0\\'e1}", "\u0410\u0431"},
        {"mac roman", "{\\rtf1\\mac \\'a5\\'8e}", "\u2022\u00E9"},
        {"font charset over document page",
         "{\\rtf1\\ansi{\\fonttbl\\f0\\fcharset0 A;\\f1\\fcharset222 Thai;}\\f1 \\'e0\\f0 \\'e0}",
         "\u0E40\u00E0"},
        {"double byte page joins two hex bytes",
         "{\\rtf1\\ansi\\ansicpg932{\\fonttbl\\f0\\fcharset128 J;}\\f0 \\'82\\'a0}", "\u3042"},
        {"trail byte written as a literal character",
         "{\\rtf1\\ansi\\ansicpg932{\\fonttbl\\f0\\fcharset128 J;}\\f0 \\'83A}", "\u30A2"},
        {"gbk", "{\\rtf1\\ansi\\ansicpg936 \\'d3\\'a1}", "\u5370"},
        {"undecodable byte is kept as a replacement", "{\\rtf1\\ansi\\ansicpg932 a\\'ff b}", "a\uFFFD b"},
        {"lone lead byte at a control word", "{\\rtf1\\ansi\\ansicpg932 \\'82\\par x}", "\uFFFD\nx"},
        {"font table, colours, stylesheet and info are not text",
         "{\\rtf1{\\fonttbl{\\f0\\fnil Helvetica;}}{\\colortbl;\\red1\\green2\\blue3;}"
         "{\\stylesheet{\\s0 Normal;}}{\\info{\\author Me}}Body}",
         "Body"},
        {"unknown optional destinations are skipped", "{\\rtf1 a{\\*\\unknown hidden {nested} text}b}", "ab"},
        {"known word as optional destination is skipped", "{\\rtf1 a{\\*\\b hidden}b}", "ab"},
        {"binary data is skipped whole", "{\\rtf1 a{\\*\\x \\bin3 }}\\}b}", "ab"},
        {"field result is the text", "{\\rtf1 {\\field{\\*\\fldinst{PAGE}}{\\fldrslt 7}}}", "7"},
        {"list markers keep their text", "{\\rtf1 {\\listtext\t\\'95\t}item}", "\t\u2022\titem"},
        {"a list marker's breaks do not break its paragraph",
         "{\\rtf1\\uc0 {\\listtext a\\u13 b\\'0dc\\u8233 d\\u10 e\\u64976 }item}", "abcde\uFFFDitem"},
        {"table cells end as paragraphs",
         "{\\rtf1 \\trowd\\cellx100\\cellx200 \\intbl a\\cell b\\cell \\row\\pard after}", "\na\nb\nafter"},
        {"a paragraph stays in the table until \\pard", "{\\rtf1 \\trowd\\cellx100 \\intbl a\\cell \\row b}",
         "\na\nb\n"},
        {"characters that break paragraphs break them", "{\\rtf1\\uc0 a\\u13 b\\'0dc\\u8233 d\\u10 e}",
         "a\nb\nc\nd\ne"},
        {"frame markers are not text", "{\\rtf1\\uc0 a\\u64976 \\u64977 b}", "a\uFFFD\uFFFDb"},
        {"footnotes keep their text where they stand",
         "{\\rtf1 a{\\super\\chftn}{\\footnote\\pard\\plain {\\super\\chftn} Note\\par two}b}",
         "a11 Note\u2028twob"},
        {"headers and annotations keep their text", "{\\rtf1 {\\header H}x{\\*\\annotation A}}", "HxA"},
        {"a known list shows its marker from the list",
         "{\\rtf1{\\*\\listtable{\\list{\\listlevel\\levelnfc23{\\leveltext\\'01\\'95;}}\\listid7}}"
         "{\\*\\listoverridetable{\\listoverride\\listid7\\ls1}}\\ls1 {\\listtext\\tab\\'95\\tab}item\\par}",
         "item\n"},
        {"a marker before the paragraph's list words belongs to it",
         "{\\rtf1{\\*\\listtable{\\list{\\listlevel\\levelnfc0}\\listid1}}"
         "{\\*\\listoverridetable{\\listoverride\\listid1\\ls2}}{\\listtext 1.\\tab}\\pard\\ls2 one\\par}",
         "one\n"},
        {"a list the tables do not define keeps its marker text",
         "{\\rtf1 \\ls5 {\\listtext\\tab\\'95\\tab}item}", "\t\u2022\titem"},
        {"a picture the view cannot show is kept", "{\\rtf1 a{\\pict\\wmetafile8\\picw10\\pich10 0102}b}",
         "a\uFFFCb"},
        {"attachment placeholder is one U+FFFC",
         "{\\rtf1 x{{\\NeXTGraphic a.png \\width20 \\height20\n}\xac}y}", "x\uFFFCy"},
        {"attachment without its placeholder still counts", "{\\rtf1 x{{\\NeXTGraphic a.png}}y}", "x\uFFFCy"},
        {"text after the last group is ignored", "{\\rtf1 a}trailing", "a"},
        {"truncated data keeps what was read", "{\\rtf1 abc{\\b def", "abcdef"},
        {"leading white space is allowed", " \r\n{\\rtf1 a}", "a"},
        {"long control words and parameters",
         "{\\rtf1 \\aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa99999999999999999999 x}", "x"},
    };
    for (const TextRow &row : rows)
        EXPECT_EQ(plainOf(row.rtf), row.expected) << row.name;
}

TEST(RtfReader, WhatIsNotRtfFails)
{
    // The opening must be a brace and lower-case \rtf, with nothing but white space before it. The
    // row with a zero byte passes its length of 8, because a QByteArray made from the pointer
    // alone would be empty and repeat the first row.
    const QByteArray rows[] = {
        "", "hello", "{\\rt", "{\\rt1 x}", "rtf1 {\\rtf1}", QByteArray("\0{\\rtf1}", 8), "{\\RTF1 x}"};
    for (const QByteArray &data : rows) {
        EXPECT_EQ(plainTextOfRtf(data), std::nullopt) << data.toStdString();
        QTextDocument doc;
        // The old text proves that a failed read clears the document and does not merely leave an
        // empty one empty.
        doc.setPlainText(QStringLiteral("old"));
        EXPECT_FALSE(readRtf(data, doc));
        EXPECT_TRUE(doc.isEmpty());
    }
}

TEST(RtfReader, NestingIsBounded)
{
    // The outermost group is never closed, but that alone is accepted as truncated data. The
    // refusal therefore comes from the depth, and it applies to the whole input: the text is not
    // returned in part.
    QByteArray deep = "{\\rtf1 ";
    deep += QByteArray(100000, '{');
    deep += "x";
    deep += QByteArray(100000, '}');
    EXPECT_EQ(plainTextOfRtf(deep), std::nullopt);
    QTextDocument doc;
    EXPECT_FALSE(readRtf(deep, doc));

    // Ordinary nesting has to pass, so the limit lies somewhere above these 201 open groups.
    QByteArray reasonable = "{\\rtf1 ";
    reasonable += QByteArray(200, '{') + "x" + QByteArray(200, '}') + "}";
    EXPECT_EQ(plainTextOfRtf(reasonable), QStringLiteral("x"));
}

TEST(RtfReader, HostileInputsEndCleanly)
{
    // Each row opens correctly and then goes wrong: counts beyond the end of the data, negative or
    // overflowing numbers, escapes cut short, surplus closing braces, unfinished pictures and
    // fields. The only demand is that both entry points return and report success; what text
    // results is left open.
    const QByteArray rows[] = {
        "{\\rtf1 \\bin999999999 abc}",
        "{\\rtf1 \\bin-5 abc}",
        "{\\rtf1 \\u99999999999 \\u-99999999999 x}",
        "{\\rtf1 \\'",
        "{\\rtf1 \\'4",
        "{\\rtf1 \\'zz}",
        "{\\rtf1 \\",
        "{\\rtf1 }}}}}}}}",
        "{\\rtf1 {\\pict\\pngblip 89504e47",
        "{\\rtf1 {\\pict\\pngblip\\picwgoal-5\\pichgoal99999999999 0011}}",
        "{\\rtf1 {\\pict\\jpegblip\\bin4 \xff\xd8\xff\xe0}}",
        "{\\rtf1 {{\\NeXTGraphic ../../etc/passwd \\width-1}\xac}}",
        "{\\rtf1 {\\field{\\*\\fldinst HYPERLINK \\l}{\\fldrslt x}}}",
        "{\\rtf1 {\\field{\\*\\fldinst HYPERLINK \"unterminated}{\\fldrslt x}}}",
        "{\\rtf1 {\\fonttbl\\f0\\fcharset-1 ;\\f-3 X}\\f-3\\'80}",
        "{\\rtf1 {\\colortbl\\red999\\green-4;}\\cf1 \\cf-7 \\cf99999 x}",
        "{\\rtf1 \\ansicpg-1 \\ansicpg99999 \\'80}",
        "{\\rtf1 \\uc-5 \\uc2147483647 \\u65 abc}",
        "{\\rtf1 \\fs-10 \\fs0 \\fs99999999 \\tx-5 \\li-99999999 x}",
    };
    for (const QByteArray &data : rows) {
        // The rows have no names, so the input itself is attached to any failure.
        SCOPED_TRACE(data.toStdString());
        EXPECT_TRUE(plainTextOfRtf(data).has_value());
        QTextDocument doc;
        EXPECT_TRUE(readRtf(data, doc));
    }
}

TEST(RtfReader, DocumentAndPlainTextBreakParagraphsAlike)
{
    const QByteArray rows[] = {
        "{\\rtf1\\uc0 a\\u13 b\\'0dc\\u8233 d\\u10 e\\u64976 f}",
        "{\\rtf1\\uc0 {\\listtext a\\u13 b\\'0dc\\u8233 d\\u10 e\\u64977 }item\\par next}",
    };
    for (const QByteArray &data : rows) {
        SCOPED_TRACE(data.toStdString());
        const std::optional<QString> plain = plainTextOfRtf(data);
        ASSERT_TRUE(plain.has_value());
        QTextDocument doc;
        ASSERT_TRUE(readRtf(data, doc));
        EXPECT_EQ(plainTextOfDocument(doc).toStdString(), plain->toStdString());
        // A document has one block more than it has breaks. This would show a break that became a
        // soft line end in the document, even if the two texts looked alike.
        EXPECT_EQ(doc.blockCount(), plain->count(QLatin1Char('\n')) + 1);
    }
}

TEST(RtfReader, ManyTabStopsAndGroupsStayBounded)
{
    QByteArray data = "{\\rtf1 ";
    for (int i = 0; i < 5000; ++i)
        data += "\\tx" + QByteArray::number(i);
    for (int i = 0; i < 2000; ++i)
        data += "{a}";
    data += "\\par}";
    QTextDocument doc;
    ASSERT_TRUE(readRtf(data, doc));
    // Of 5000 stops 256 are kept, and the surplus is dropped without failing the read.
    EXPECT_EQ(doc.begin().blockFormat().tabPositions().size(), 256);
    // The 2000 small groups add up to one paragraph, since closing a group ends formatting but not
    // text.
    EXPECT_EQ(doc.begin().text().size(), 2000);
}

TEST(RtfReader, PicturesBecomeAttachmentsWithTheirBytes)
{
    const QByteArray png = QByteArray::fromBase64(
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAIAAACQd1PeAAAADElEQVR4nGP4z8AAAAMBAQDJ/pLvAAAAAElFTkSuQmCC");
    // The same picture is offered twice, as PNG and as a metafile for readers that do not know
    // \shppict. Exactly one attachment may result, so the \nonshppict copy has to be skipped.
    const QByteArray rtf = "{\\rtf1 a{\\*\\shppict{\\pict\\pngblip\\picw1\\pich1\\picwgoal300\\pichgoal200 " +
                           png.toHex() + "}}{\\nonshppict{\\pict\\wmetafile8 0102}}b}";
    QTextDocument doc;
    ASSERT_TRUE(readRtf(rtf, doc));
    EXPECT_EQ(doc.toRawText(),
              QStringLiteral("a") + QChar(QChar::ObjectReplacementCharacter) + QStringLiteral("b"));
    const std::optional<FileWrapper> picture = attachmentAt(doc, 1);
    ASSERT_TRUE(picture.has_value());
    EXPECT_EQ(picture->contents, png);
    QTextCursor c(&doc);
    c.setPosition(2);
    // The width follows the goal size, 300 / 20 = 15 points, and not the single pixel given by
    // \picw.
    EXPECT_DOUBLE_EQ(c.charFormat().toImageFormat().width(), 15);
    EXPECT_EQ(plainTextOfRtf(rtf), doc.toRawText());
}

TEST(RtfReader, FormattingIsGroupScopedAndResetByPlainAndPard)
{
    // The characters stand at B 0, N 1, paragraph break 2, I 3 and P 4. The cursor positions below
    // are one higher, because charFormat looks at the character before the cursor.
    const QByteArray rtf = "{\\rtf1{\\colortbl;\\red255\\green0\\blue0;}"
                           "\\qc\\li720 {\\b\\cf1 B}N\\par\\pard \\i I\\plain P}";
    QTextDocument doc;
    ASSERT_TRUE(readRtf(rtf, doc));
    QTextCursor c(&doc);
    c.setPosition(1);
    EXPECT_EQ(c.charFormat().fontWeight(), QFont::Bold);
    EXPECT_EQ(c.charFormat().foreground().color(), QColor(255, 0, 0));
    c.setPosition(2);
    EXPECT_EQ(c.charFormat().fontWeight(), QFont::Normal);
    // Outside the group the colour is absent, not black, so the view can use its own text colour.
    EXPECT_FALSE(c.charFormat().hasProperty(QTextFormat::ForegroundBrush));
    EXPECT_TRUE(c.blockFormat().alignment() & Qt::AlignHCenter);
    // \li counts twentieths of a point: 720 / 20 = 36. Alignment and margin were set outside the
    // group, so they outlast it.
    EXPECT_DOUBLE_EQ(c.blockFormat().leftMargin(), 36);
    c.setPosition(4);
    EXPECT_TRUE(c.charFormat().fontItalic());
    // \pard removes the centring altogether; the property is unset and not replaced by left.
    EXPECT_FALSE(c.blockFormat().hasProperty(QTextFormat::BlockAlignment));
    c.setPosition(5);
    EXPECT_FALSE(c.charFormat().fontItalic());
}

TEST(RtfReader, Alignments)
{
    // -1 means that no alignment may be stored at all, which differs from an explicit left.
    const std::pair<const char *, int> rows[] = {
        {"", -1},
        {"\\ql", int(Qt::AlignLeft)},
        {"\\ql\\qnatural", -1}, // the oldest writer's natural alignment
        {"\\qc", int(Qt::AlignHCenter)},
        {"\\qr", int(Qt::AlignRight)},
        {"\\qj", int(Qt::AlignJustify)},
    };
    for (const auto &[words, alignment] : rows) {
        QTextDocument doc;
        ASSERT_TRUE(readRtf(QByteArray("{\\rtf1\\pard") + words + " x}", doc));
        const QTextBlockFormat f = doc.begin().blockFormat();
        // Without an alignment property alignment() still returns a default, so the -1 rows must
        // test for the property itself. The other rows mask out AlignAbsolute, which may accompany
        // left or right and is not part of the expectation.
        if (alignment < 0)
            EXPECT_FALSE(f.hasProperty(QTextFormat::BlockAlignment)) << words;
        else
            EXPECT_EQ(int(f.alignment() & Qt::AlignHorizontal_Mask & ~Qt::AlignAbsolute), alignment) << words;
    }
}

TEST(RtfReader, HyperlinkTargets)
{
    // Targets may be quoted or bare and the keyword may be in either case. An anchor switch turns
    // its argument into "#anchor", while the tip after \o does not become part of the target.
    const std::pair<QByteArray, const char *> rows[] = {
        {"HYPERLINK \"https://a.example/x\"", "https://a.example/x"},
        {"HYPERLINK https://b.example", "https://b.example"},
        {" HYPERLINK  \\\\l \"anchor\"", "#anchor"}, // an escaped backslash: the anchor switch
        {"HYPERLINK \\l \"anchor\"", "anchor"},      // an unknown control word, not text
        {"HYPERLINK \"https://c.example\" \\o \"tip\"", "https://c.example"},
        {"hyperlink \"mailto:x@y.example\"", "mailto:x@y.example"},
        // \uc0 in the instruction: the character after \uN is part of the target
        {"HYPERLINK \"https://d.example/\\uc0\\u26085 x\"", "https://d.example/\u65E5x"},
    };
    for (const auto &[instruction, href] : rows) {
        const QByteArray rtf = "{\\rtf1 {\\field{\\*\\fldinst{" + instruction + "}}{\\fldrslt link}} after}";
        QTextDocument doc;
        ASSERT_TRUE(readRtf(rtf, doc));
        // Only the result is text. An instruction that leaked into the document would show up
        // here.
        EXPECT_EQ(doc.toRawText(), QStringLiteral("link after"));
        QTextCursor c(&doc);
        c.setPosition(1);
        EXPECT_EQ(c.charFormat().anchorHref().toStdString(), href) << instruction.toStdString();
        // Position 7 looks at the "f" of " after", beyond the field, where the link must have
        // ended.
        c.setPosition(7);
        EXPECT_FALSE(c.charFormat().isAnchor());
    }
}

TEST(RtfReader, FontNamesTakeEscapedCharacters)
{
    const std::pair<QByteArray, const char *> rows[] = {
        {"\\uc0\\u26085 X", "\u65E5X"},                   // as written here for names outside 1252
        {"\\uc0\\u26085 \\uc0\\u26412 ", "\u65E5\u672C"}, // the last character before ';'
        {"\\u26085?X", "\u65E5X"},                        // the default fallback of one
        {"Caf\\'e9 Sans", "Caf\u00E9 Sans"},
    };
    for (const auto &[name, expected] : rows) {
        const QByteArray rtf = "{\\rtf1\\ansi{\\fonttbl\\f0\\fnil\\fcharset0 " + name +
                               ";\\f1\\fnil\\fcharset0 Other;}\\f0 a\\f1 b}";
        QTextDocument doc;
        ASSERT_TRUE(readRtf(rtf, doc));
        QTextCursor c(&doc);
        c.setPosition(1);
        EXPECT_EQ(c.charFormat().stringProperty(RtfFontNameProperty).toStdString(), expected)
            << name.toStdString();
        c.setPosition(2);
        EXPECT_EQ(c.charFormat().stringProperty(RtfFontNameProperty), QStringLiteral("Other"));
    }
}

TEST(RtfReader, AppendingKeepsTheTextBeforeAndEachPictureApart)
{
    // Two 1x1 pictures of different colours, one in each appended piece.
    const auto pictureRtf = [](const QByteArray &text, QRgb colour) {
        QImage image(1, 1, QImage::Format_RGB32);
        image.fill(colour);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return std::make_pair("{\\rtf1 " + text + "{\\pict\\pngblip\\picw1\\pich1 " + png.toHex() + "}\\par}",
                              png);
    };
    const auto [red, redPng] = pictureRtf("red", qRgb(255, 0, 0));
    const auto [blue, bluePng] = pictureRtf("blue", qRgb(0, 0, 255));

    QTextDocument doc;
    ASSERT_TRUE(appendRtf(red, doc));
    ASSERT_TRUE(appendRtf(blue, doc));
    // Unlike readRtf, a failed append leaves the document alone: the text compared below still has
    // both pieces.
    EXPECT_FALSE(appendRtf("not rtf", doc));
    const QString obj(QChar::ObjectReplacementCharacter);
    // The closing \par of the first piece leaves an empty last paragraph, and the second piece
    // starts in it. One newline, not two, separates them.
    EXPECT_EQ(doc.toPlainText(),
              QStringLiteral("red") + obj + QStringLiteral("\nblue") + obj + QStringLiteral("\n"));

    // "blue" starts at 3 + 1 + 1 = 5, after "red", its picture and the break, so the second
    // picture is at 9.
    const int bluePosition = int(doc.toPlainText().indexOf(QStringLiteral("blue"))) + 4;
    // value_or turns a missing attachment into an empty one, so the comparison fails instead of
    // reading an empty optional.
    ASSERT_EQ(attachmentAt(doc, 3).value_or(FileWrapper()).contents, redPng);
    ASSERT_EQ(attachmentAt(doc, bluePosition).value_or(FileWrapper()).contents, bluePng);
    // What is shown is each piece's own picture, not the first one twice.
    const auto shownColour = [&doc](int position) {
        QTextCursor c(&doc);
        c.setPosition(position + 1);
        const QVariant shown =
            doc.resource(QTextDocument::ImageResource, QUrl(c.charFormat().toImageFormat().name()));
        return shown.value<QImage>().pixel(0, 0);
    };
    EXPECT_EQ(shownColour(3), qRgb(255, 0, 0));
    EXPECT_EQ(shownColour(bluePosition), qRgb(0, 0, 255));
}
