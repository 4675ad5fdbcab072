// Documents built here, written as RTF or RTFD and read back, keep their text and attributes;
// the written bytes are the platform's dialect.
#include "DescribeFormat.h"
#include "platform/text/PlainText.h"
#include "platform/text/RichText.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextImageFormat>

#include <gtest/gtest.h>

using namespace platform::text;

namespace
{

// Family and size are set explicitly so the written font table does not depend on the machine's
// default font. RTF counts sizes in half points, so 12 becomes \fs24.
QTextCharFormat plain(double points = 12, const QString &family = QStringLiteral("Helvetica"))
{
    QTextCharFormat f;
    f.setFontFamilies({family});
    f.setFontPointSize(points);
    return f;
}

// The same size gives the same bytes again, so a test may call this a second time to get the
// expected contents instead of keeping the first array.
QByteArray pngBytes(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(QColor(10, 200, 30));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A document using every attribute the reader maps, in several paragraphs.
void buildRichDocument(QTextDocument &doc)
{
    QTextCursor c(&doc);
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);
    centred.setTopMargin(6);
    centred.setBottomMargin(12);
    c.setBlockFormat(centred);
    QTextCharFormat title = plain(24, QStringLiteral("Times"));
    title.setFontWeight(QFont::Bold);
    title.setForeground(QColor(200, 20, 40));
    // Braces and backslashes are RTF syntax and come through only if the writer escapes them.
    c.insertText(QStringLiteral("Title {with} \\braces\\"), title);

    QTextBlockFormat indented;
    indented.setAlignment(Qt::AlignJustify);
    indented.setLeftMargin(36);
    indented.setRightMargin(18);
    // A negative first-line indent hangs the line to the left of the paragraph: 36 - 18 puts its
    // start at 18 points.
    indented.setTextIndent(-18);
    indented.setLineHeight(200, QTextBlockFormat::ProportionalHeight);
    c.insertBlock(indented);
    QTextCharFormat italic = plain();
    italic.setFontItalic(true);
    c.insertText(QStringLiteral("italic "), italic);
    QTextCharFormat under = plain();
    under.setUnderlineStyle(QTextCharFormat::SingleUnderline);
    c.insertText(QStringLiteral("under "), under);
    QTextCharFormat doubled = under;
    // Qt has no double underline style, so the count travels in a property of its own beside the
    // single underline copied from the format above.
    doubled.setProperty(RtfUnderlineProperty, 2);
    c.insertText(QStringLiteral("double "), doubled);
    QTextCharFormat strike = plain();
    strike.setFontStrikeOut(true);
    c.insertText(QStringLiteral("struck "), strike);
    QTextCharFormat marked = plain(9);
    marked.setBackground(QColor(255, 255, 0));
    marked.setForeground(QColor(0, 0, 255));
    c.insertText(QStringLiteral("marked "), marked);
    QTextCharFormat sup = plain();
    sup.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
    c.insertText(QStringLiteral("up"), sup);
    QTextCharFormat sub = plain();
    sub.setVerticalAlignment(QTextCharFormat::AlignSubScript);
    c.insertText(QStringLiteral("down"), sub);
    QTextCharFormat caps = plain();
    caps.setFontCapitalization(QFont::SmallCaps);
    c.insertText(QStringLiteral(" caps"), caps);

    QTextBlockFormat tabbed;
    // AlignAbsolute keeps right meaning the physical right side, even where the text direction
    // would mirror it.
    tabbed.setAlignment(Qt::AlignRight | Qt::AlignAbsolute);
    QList<QTextOption::Tab> tabs;
    tabs << QTextOption::Tab(36, QTextOption::LeftTab) << QTextOption::Tab(144, QTextOption::RightTab)
         << QTextOption::Tab(216, QTextOption::CenterTab);
    tabbed.setTabPositions(tabs);
    c.insertBlock(tabbed);
    // One string for the writer's different paths: tabs, characters that Windows-1252 holds such
    // as the dash, quotes and euro sign, characters outside it, and an emoji that takes two UTF-16
    // units.
    c.insertText(QString::fromUtf8("a\tb\tc — “quoted” €uro ≤ 日本語 😀 ÿ"), plain());
    QTextCharFormat link = plain();
    link.setAnchor(true);
    link.setAnchorHref(QStringLiteral("https://example.org/a?b=c&d#e"));
    c.insertText(QStringLiteral(" a link"), link);
    // Same target, different weight: two runs in a row that belong to one link.
    QTextCharFormat boldLink = link;
    boldLink.setFontWeight(QFont::Bold);
    c.insertText(QStringLiteral(" bold in link"), boldLink);
    c.insertText(QStringLiteral(" after"), plain());
    // A line separator breaks the line without starting a new block, so it has to stay distinct
    // from a paragraph end.
    c.insertText(QString(QChar(QChar::LineSeparator)) + QStringLiteral("soft break"), plain());

    // Two blocks in a row leave an empty paragraph between them, and the default block format ends
    // the right alignment and the tab stops.
    c.insertBlock(QTextBlockFormat());
    c.insertBlock(QTextBlockFormat());
    c.insertText(QStringLiteral("after an empty paragraph"), plain(14, QStringLiteral("Courier")));
}

} // namespace

TEST(RoundTrip, RtfKeepsTextAndAttributes)
{
    QTextDocument original;
    buildRichDocument(original);
    const QByteArray rtf = writeRtf(original);
    QTextDocument read;
    ASSERT_TRUE(readRtf(rtf, read)) << rtf.toStdString();
    // The second document is compared with the built one first; equal bytes alone could also come
    // from an attribute that is lost the same way twice.
    qmtest::expectSameContent(original, read);
    // Written once more, the text is stable.
    EXPECT_EQ(writeRtf(read), rtf);
}

TEST(RoundTrip, WrittenRtfIsSevenBitAndInThePlatformsDialect)
{
    QTextDocument doc;
    buildRichDocument(doc);
    const QByteArray rtf = writeRtf(doc);
    EXPECT_TRUE(rtf.startsWith("{\\rtf1\\ansi\\ansicpg1252\\cocoartf"));
    EXPECT_TRUE(rtf.endsWith("}"));
    // The cast matters where char is signed: a byte such as 0xE9 would be negative there and slip
    // under 0x80. ASSERT stops at the first bad byte instead of reporting each one.
    for (char ch : rtf)
        ASSERT_LT(static_cast<unsigned char>(ch), 0x80);
    EXPECT_TRUE(rtf.contains("{\\colortbl;\\red255\\green255\\blue255;"));
    EXPECT_TRUE(rtf.contains("\\'97")) << "an em dash is a 1252 byte";
    EXPECT_TRUE(rtf.contains("\\uc0\\u8804 ")) << "characters outside 1252 as \\uc0\\uN";
    // U+1F600 splits into D83D and DE00, which are 55357 and 56832 in decimal, each written as its
    // own escape.
    EXPECT_TRUE(rtf.contains("\\uc0\\u55357 \\uc0\\u56832 ")) << "UTF-16 units, surrogates one by one";
    EXPECT_TRUE(rtf.contains("Title \\{with\\} \\\\braces\\\\"));
    EXPECT_TRUE(
        rtf.contains("{\\field{\\*\\fldinst{HYPERLINK \"https://example.org/a?b=c&d#e\"}}{\\fldrslt "));
    // A tab goes out as the raw character, not as a control word.
    EXPECT_TRUE(rtf.contains("\t"));
}

TEST(RoundTrip, QuotesInLinkTargetsArePercentEncoded)
{
    // The field instruction quotes its target and has no escape for a quote inside it.
    QTextDocument doc;
    QTextCursor c(&doc);
    QTextCharFormat link = plain();
    link.setAnchor(true);
    link.setAnchorHref(QStringLiteral("https://example.org/?q=\"x\""));
    c.insertText(QStringLiteral("link"), link);
    QTextDocument read;
    ASSERT_TRUE(readRtf(writeRtf(doc), read));
    QTextCursor at(&read);
    // A cursor's charFormat describes the character before it, so position 1 reads the format of
    // the first letter.
    at.setPosition(1);
    EXPECT_EQ(at.charFormat().anchorHref(), QLatin1String("https://example.org/?q=%22x%22"));
}

TEST(RoundTrip, SmallDocumentIsWrittenExactlyAsThePlatformWritesIt)
{
    QTextDocument doc;
    QTextCursor c(&doc);
    c.insertText(QStringLiteral("Hello"), plain());
    QTextCharFormat bold = plain();
    bold.setFontWeight(QFont::Bold);
    c.insertText(QStringLiteral(" world"), bold);
    c.insertBlock();
    c.insertText(QString::fromUtf8("é"), plain());
    // Sizes are in twentieths of a point, so \paperw11900 is 595 points and \margl1440 is 72. The
    // first space after \b ends the control word and the second one is text. A backslash before a
    // line end closes a paragraph, and the last paragraph has none. \b0 appears where the next run
    // is no longer bold.
    const QByteArray expected =
        "{\\rtf1\\ansi\\ansicpg1252\\cocoartf2822\n"
        "\\cocoatextscaling0\\cocoaplatform0{\\fonttbl\\f0\\fnil\\fcharset0 Helvetica;}\n"
        "{\\colortbl;\\red255\\green255\\blue255;}\n"
        "{\\*\\expandedcolortbl;;}\n"
        "\\paperw11900\\paperh16840\\margl1440\\margr1440\\vieww11520\\viewh8400\\viewkind0\n"
        "\\pard\\pardirnatural\\partightenfactor0\n\n"
        "\\f0\\fs24 \\cf0 Hello\\b  world\\\n"
        "\\b0 \\'e9}";
    // Converted to std::string so that a failure prints both sides as readable text.
    EXPECT_EQ(writeRtf(doc).toStdString(), expected.toStdString());
}

TEST(RoundTrip, PlainTextOfWrittenDataIsTheDocumentsText)
{
    QTextDocument doc;
    buildRichDocument(doc);
    QTextCursor c(&doc);
    c.movePosition(QTextCursor::End);
    // The members are file name, directory flag, contents and children, in this order.
    FileWrapper file{QStringLiteral("notes.txt"), false, QByteArray("some bytes"), {}};
    insertAttachment(c, file);
    // Raw text keeps the attachment character and the soft line separator, which toPlainText would
    // turn into a newline. Just the paragraph ends are then mapped, as that is the one difference
    // expected from the plain text reader.
    QString expected = doc.toRawText();
    expected.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    EXPECT_EQ(plainTextOfData(writeRtfd(doc), true), expected);
}

TEST(RoundTrip, RtfdKeepsAttachmentsBytesNamesAndPositions)
{
    const QByteArray png = pngBytes(30, 20);
    // Since 7 shares no factor with 256, the low byte of i * 7 runs through all 256 values within
    // the first 256 steps. Zeros, line ends and RTF syntax bytes thus all occur in the contents.
    QByteArray binary(3000, '\0');
    for (int i = 0; i < binary.size(); ++i)
        binary[i] = char(i * 7);
    FileWrapper folder{QStringLiteral("Folder"), true, {}, {}};
    folder.children.push_back(FileWrapper{QStringLiteral("inner.txt"), false, QByteArray("inside"), {}});

    QTextDocument doc;
    QTextCursor c(&doc);
    c.insertText(QStringLiteral("Picture: "), plain());
    insertAttachment(c, FileWrapper{QStringLiteral("green.png"), false, png, {}});
    c.insertText(QStringLiteral(" file: "), plain());
    insertAttachment(c, FileWrapper{QString::fromUtf8("data é 日本.bin"), false, binary, {}});
    c.insertBlock();
    insertAttachment(c, folder);
    // Two attachments with one name and different bytes must both survive.
    insertAttachment(c, FileWrapper{QStringLiteral("green.png"), false, QByteArray("not the same"), {}});

    const QByteArray rtfd = writeRtfd(doc);
    const std::optional<FileWrapper> wrapper = readSerializedFileWrapper(rtfd);
    ASSERT_TRUE(wrapper.has_value());
    // TXT.rtf is the member holding the text; the attachments lie beside it.
    ASSERT_NE(wrapper->child(QStringLiteral("TXT.rtf")), nullptr);
    // TXT.rtf and the four attachments; a second green.png that replaced the first would leave
    // four.
    EXPECT_EQ(wrapper->children.size(), 5u);

    QTextDocument read;
    ASSERT_TRUE(readRtfd(rtfd, read));
    EXPECT_EQ(read.toRawText(), doc.toRawText());
    const QString text = read.toRawText();
    // Filled in text order, so the indexes below follow the order of insertion: picture, binary,
    // folder, second green.png.
    std::vector<FileWrapper> found;
    for (int i = 0; i < text.size(); ++i)
        if (text[i] == QChar(QChar::ObjectReplacementCharacter)) {
            const std::optional<FileWrapper> file = attachmentAt(read, i);
            ASSERT_TRUE(file.has_value()) << i;
            found.push_back(*file);
        }
    ASSERT_EQ(found.size(), 4u);
    EXPECT_EQ(found[0].fileName, QLatin1String("green.png"));
    EXPECT_EQ(found[0].contents, png);
    EXPECT_EQ(found[1].fileName, QString::fromUtf8("data é 日本.bin"));
    EXPECT_EQ(found[1].contents, binary);
    EXPECT_TRUE(found[2].isDirectory);
    EXPECT_EQ(found[2].children, folder.children);
    EXPECT_EQ(found[3].contents, QByteArray("not the same"));
    // Members of a package are found by name, so the later file of the same name has to get
    // another one. Which one is not asserted here.
    EXPECT_NE(found[3].fileName, found[0].fileName);

    // The picture shows at its own size; written again it keeps that size.
    QTextCursor at(&read);
    // The added 1 puts the cursor behind the picture, because charFormat looks at the character
    // before it.
    at.setPosition(text.indexOf(QChar(QChar::ObjectReplacementCharacter)) + 1);
    EXPECT_DOUBLE_EQ(at.charFormat().toImageFormat().width(), 30);
    EXPECT_EQ(writeRtfd(read), rtfd);
}

TEST(RoundTrip, PackageOnDiskHoldsTheMembers)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QTextDocument doc;
    QTextCursor c(&doc);
    c.insertText(QStringLiteral("See "), plain());
    insertAttachment(c, FileWrapper{QStringLiteral("a.png"), false, pngBytes(4, 4), {}});
    const QString path = dir.filePath(QStringLiteral("note.rtfd"));
    ASSERT_TRUE(writeRtfdPackage(doc, path));
    // The second call finds the folder made by the first and has to refuse it, leaving the
    // contents for the checks that follow.
    EXPECT_FALSE(writeRtfdPackage(doc, path)) << "an existing package is not overwritten";
    EXPECT_EQ(QDir(path).entryList(QDir::Files, QDir::Name),
              (QStringList{QStringLiteral("TXT.rtf"), QStringLiteral("a.png")}));
    QFile image(path + QStringLiteral("/a.png"));
    ASSERT_TRUE(image.open(QIODevice::ReadOnly));
    EXPECT_EQ(image.readAll(), pngBytes(4, 4));
    QTextDocument read;
    ASSERT_TRUE(readRtfdPackage(path, read));
    EXPECT_EQ(read.toRawText(), doc.toRawText());
    // "See " takes positions 0 to 3, so the attachment is the character at 4.
    EXPECT_TRUE(attachmentAt(read, 4).has_value());
}

TEST(RoundTrip, PicturesInPlainRtfBecomePictAndComeBack)
{
    const QByteArray png = pngBytes(8, 6);
    QTextDocument doc;
    QTextCursor c(&doc);
    c.insertText(QStringLiteral("x"), plain());
    insertAttachment(c, FileWrapper{QStringLiteral("p.png"), false, png, {}});
    insertAttachment(c, FileWrapper{QStringLiteral("f.bin"), false, QByteArray("\x01\x02"), {}});
    c.insertText(QStringLiteral("y"), plain());
    const QByteArray rtf = writeRtf(doc);
    // Goal sizes are in twentieths of a point and a pixel counts as one point: 8 * 20 = 160 and 6
    // * 20 = 120.
    EXPECT_TRUE(rtf.contains("{\\pict\\pngblip\\picwgoal160\\pichgoal120\n"));
    QTextDocument read;
    ASSERT_TRUE(readRtf(rtf, read));
    // Pure RTF holds no files: the non-picture attachment is left out, as the platform does.
    EXPECT_EQ(read.toRawText(),
              QStringLiteral("x") + QChar(QChar::ObjectReplacementCharacter) + QStringLiteral("y"));
    // Position 1 is right behind the "x"; with the other file left out, the picture is the one
    // object in the text.
    const std::optional<FileWrapper> picture = attachmentAt(read, 1);
    ASSERT_TRUE(picture.has_value());
    EXPECT_EQ(picture->contents, png);
}

TEST(RoundTrip, StoredFontNamesAreWrittenBackUntilTheFontChanges)
{
    // The name in the table is a PostScript name with its face, which differs from the family
    // shown for it. Writing back what is shown would lose it.
    const QByteArray rtf =
        "{\\rtf1\\ansi{\\fonttbl\\f0\\fnil\\fcharset0 LucidaGrande-Bold;}\\f0\\b\\fs30 Name}";
    QTextDocument doc;
    ASSERT_TRUE(readRtf(rtf, doc));
    EXPECT_TRUE(writeRtf(doc).contains("\\fcharset0 LucidaGrande-Bold;"));
    QTextCursor all(&doc);
    all.select(QTextCursor::Document);
    QTextCharFormat other;
    other.setFontFamilies({QStringLiteral("DejaVu Sans")});
    // A new family over the whole text makes the remembered name outdated, and keeping it would
    // silently undo the user's choice in the file.
    all.mergeCharFormat(other);
    const QByteArray changed = writeRtf(doc);
    EXPECT_TRUE(changed.contains("\\fcharset0 DejaVu Sans;"));
    EXPECT_FALSE(changed.contains("LucidaGrande"));
}

TEST(DisplayFamily, PostScriptNamesShowAsFamilies)
{
    // A face after the dash is dropped, as in "-Bold", while a dash before other words, as in
    // "MS-Gothic" or "-SC", becomes a space. PSMT and MT endings go, joined words are split at
    // their capitals, and the run of capitals in "STSongti" stays whole.
    const std::pair<const char *, const char *> rows[] = {
        {"LucidaGrande-Bold", "Lucida Grande"},    {"Helvetica", "Helvetica"},
        {"TimesNewRomanPSMT", "Times New Roman"},  {"ArialMT", "Arial"},
        {"HelveticaNeue-Light", "Helvetica Neue"}, {"MS-Gothic", "MS Gothic"},
        {"STSongti-SC-Regular", "STSongti SC"},    {"Courier New", "Courier New"},
    };
    for (const auto &[name, family] : rows)
        EXPECT_EQ(displayFamilyOfFontName(QLatin1String(name)).toStdString(), family) << name;
}

TEST(RoundTrip, FaceNamesGiveWayWhenTheTraitIsRemoved)
{
    const QByteArray rtf = "{\\rtf1\\ansi{\\fonttbl\\f0\\fnil Helvetica-BoldOblique;}\\f0\\b\\i Name}";
    QTextDocument doc;
    ASSERT_TRUE(readRtf(rtf, doc));
    QTextCursor all(&doc);
    all.select(QTextCursor::Document);
    QTextCharFormat unbold;
    // Removes the weight alone, so the stored face "BoldOblique" contradicts the run. The plain
    // family has to be written, with \i still carrying the slant.
    unbold.setFontWeight(QFont::Normal);
    all.mergeCharFormat(unbold);
    const QByteArray written = writeRtf(doc);
    EXPECT_TRUE(written.contains("\\fcharset0 Helvetica;")) << written.toStdString();
    // No \b is left between the font and the italic. The input names no size, so RTF's default of
    // 12 points applies, written as \fs24.
    EXPECT_TRUE(written.contains("\\f0\\i\\fs24 "));
}

TEST(RoundTrip, HugeStoredPictureSizesAreShownBoundedButWrittenBack)
{
    QTextDocument doc;
    QTextCursor c(&doc);
    insertAttachment(c, FileWrapper{QStringLiteral("p.png"), false, pngBytes(2, 1), {}},
                     QSizeF(400000, 200000));
    c.setPosition(1);
    const QTextImageFormat shown = c.charFormat().toImageFormat();
    // The larger side is brought to 5000 and the ratio kept: 400000 / 5000 = 80, and 200000 / 80 =
    // 2500.
    EXPECT_DOUBLE_EQ(shown.width(), 5000);
    EXPECT_DOUBLE_EQ(shown.height(), 2500);

    // In twentieths of a point, 8000000 by 4000000 is the same 400000 by 200000 as above, this
    // time coming from a file.
    const QByteArray rtf = "{\\rtf1 {{\\NeXTGraphic p.png \\width8000000 \\height4000000\n}\xac}}";
    FileWrapper package{QString(), true, {}, {}};
    package.children.push_back(FileWrapper{QStringLiteral("TXT.rtf"), false, rtf, {}});
    package.children.push_back(FileWrapper{QStringLiteral("p.png"), false, pngBytes(2, 1), {}});
    QTextDocument read;
    ASSERT_TRUE(readRtfdWrapper(package, read));
    QTextCursor at(&read);
    at.setPosition(1);
    EXPECT_DOUBLE_EQ(at.charFormat().toImageFormat().width(), 5000);
    // The bound is for display. Writing the shown 5000 would give \width100000 and shrink the
    // stored picture for good.
    EXPECT_TRUE(writeRtfd(read).contains("\\width8000000 \\height4000000"));
}

TEST(RoundTrip, AttachmentsTravelWithCopiedFragmentsAndUndo)
{
    const QByteArray png = pngBytes(5, 5);
    QTextDocument source;
    QTextCursor c(&source);
    c.insertText(QStringLiteral("a"), plain());
    insertAttachment(c, FileWrapper{QStringLiteral("p.png"), false, png, {}});
    insertAttachment(c, FileWrapper{QStringLiteral("f.bin"), false, QByteArray("bytes"), {}});
    c.insertText(QStringLiteral("b"), plain());

    // Made bold, the attachments keep their files.
    QTextCursor all(&source);
    all.select(QTextCursor::Document);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    // Merging adds the weight to the attachments' formats as well, and must not drop the
    // properties that tie them to their files.
    all.mergeCharFormat(bold);
    ASSERT_TRUE(attachmentAt(source, 1).has_value());

    // Pasted into another document, as a text view does, they are written with their bytes.
    QTextDocument target;
    QTextCursor paste(&target);
    // Nothing is inserted into the target through insertAttachment, so the bytes found in its
    // package can only have come with the fragment.
    paste.insertFragment(QTextDocumentFragment(all));
    const std::optional<FileWrapper> wrapper = readSerializedFileWrapper(writeRtfd(target));
    ASSERT_TRUE(wrapper.has_value());
    ASSERT_NE(wrapper->child(QStringLiteral("p.png")), nullptr);
    EXPECT_EQ(wrapper->child(QStringLiteral("p.png"))->contents, png);
    EXPECT_EQ(wrapper->child(QStringLiteral("f.bin"))->contents, QByteArray("bytes"));

    // Deleted and brought back by undo, an attachment is whole again.
    QTextDocument doc;
    QTextCursor d(&doc);
    d.insertText(QStringLiteral("x"), plain());
    insertAttachment(d, FileWrapper{QStringLiteral("f.bin"), false, QByteArray("bytes"), {}});
    // The cursor stands behind the attachment, so this deletes its one character; undo then has to
    // bring back the file along with it.
    d.deletePreviousChar();
    EXPECT_FALSE(attachmentAt(doc, 1).has_value());
    doc.undo();
    ASSERT_TRUE(attachmentAt(doc, 1).has_value());
    EXPECT_EQ(attachmentAt(doc, 1)->contents, QByteArray("bytes"));
}

TEST(RoundTrip, ScriptsAndBaselineShiftsNextToEachOther)
{
    // Each row is a run of runs: 's' superscript, 'b' subscript, 'u' shifted up 6, 'd' down 4, '.' plain.
    const char *const rows[] = {"us", "ub", "ds", "db", "su", "bd", "usu", "u.s", "sbs", "dub"};
    for (const char *row : rows) {
        QTextDocument doc;
        QTextCursor c(&doc);
        for (const char *k = row; *k; ++k) {
            QTextCharFormat f = plain();
            if (*k == 's')
                f.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
            else if (*k == 'b')
                f.setVerticalAlignment(QTextCharFormat::AlignSubScript);
            else if (*k == 'u' || *k == 'd') {
                // A shifted run gets the same alignment as a true superscript or subscript and
                // differs from it in the property alone. In "us" or "db" two neighbours therefore
                // look equal to code that compares alignments, and the shift would leak into the
                // next run.
                f.setVerticalAlignment(*k == 'u' ? QTextCharFormat::AlignSuperScript
                                                 : QTextCharFormat::AlignSubScript);
                // The sign gives the direction: 6 is up, -4 is down.
                f.setProperty(RtfBaselineShiftProperty, *k == 'u' ? 6 : -4);
            }
            c.insertText(QString(QLatin1Char(*k)), f);
        }
        SCOPED_TRACE(row);
        QTextDocument again;
        ASSERT_TRUE(readRtf(writeRtf(doc), again));
        qmtest::expectSameContent(doc, again);
    }
}

TEST(RoundTrip, AttachmentNamesWithSpacesAtTheEndsKeepTheirBytes)
{
    // Spaces also separate the name from what follows it in the attachment group, so those at the
    // ends are the ones a reader would trim away.
    const char *const names[] = {" lead.txt", "trail.txt ", "  both  ", "inner  two.txt"};
    for (const char *name : names) {
        SCOPED_TRACE(name);
        const FileWrapper file{QString::fromUtf8(name), false, QByteArray("the bytes"), {}};
        QTextDocument doc;
        QTextCursor c(&doc);
        c.insertText(QStringLiteral("x"), plain());
        insertAttachment(c, file);
        const QByteArray rtfd = writeRtfd(doc);
        QTextDocument read;
        ASSERT_TRUE(readRtfd(rtfd, read));
        const std::optional<FileWrapper> found = attachmentAt(read, 1);
        ASSERT_TRUE(found.has_value());
        // Compares the whole wrapper, so the name with its spaces counts as much as the contents.
        EXPECT_EQ(*found, file);
        EXPECT_EQ(writeRtfd(read), rtfd);
    }
    // A name written by hand with extra spaces around it still finds its member.
    FileWrapper package{QString(), true, {}, {}};
    package.children.push_back(FileWrapper{QStringLiteral("TXT.rtf"),
                                           false,
                                           "{\\rtf1 x{{\\NeXTGraphic   a.txt   \\width20 \\height20\n}\xac}}",
                                           {}});
    package.children.push_back(FileWrapper{QStringLiteral("a.txt"), false, QByteArray("A"), {}});
    QTextDocument loose;
    ASSERT_TRUE(readRtfdWrapper(package, loose));
    // The character after the "x"; the trimmed name "a.txt" has to lead to the member.
    const std::optional<FileWrapper> found = attachmentAt(loose, 1);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->contents, QByteArray("A"));
}

// Building a QByteArray from a plain pointer stops at the first NUL. Taking the array by reference
// keeps its length, and N - 1 leaves off the terminator: "a\0b" has N = 4 and gives 3 bytes.
template <size_t N> QByteArray withNul(const char (&text)[N])
{
    return QByteArray(text, N - 1);
}

// What is read from outside, stored, shown again and stored again gives the same bytes the second
// time, as when an entry is opened and saved twice.
TEST(RoundTrip, StoredTwiceGivesTheSameBytes)
{
    const struct {
        const char *what;
        QByteArray rtf;
    } rows[] = {
        {"attachment name: NUL, a space and a lone surrogate", withNul("{\\rtf{\\NeXTGraphic\0 \\u56832")},
        {"attachment name: a space before a lone surrogate", "{\\rtf1 {{\\NeXTGraphic  \\u-8704 x\n}\xac}}"},
        {"attachment name: a lone surrogate before a space", "{\\rtf1 {{\\NeXTGraphic \\u-10240  \n}\xac}}"},
        {"attachment name: a pair across two escapes",
         "{\\rtf1 {{\\NeXTGraphic  \\u-10179 \\u-8704  \n}\xac}}"},
        {"attachment name: spaces around plain text", "{\\rtf1 {{\\NeXTGraphic   a b   \n}\xac}}"},
        {"attachment name: NUL then a space", withNul("{\\rtf1 {{\\NeXTGraphic\0 a\n}\xac}}")},
        {"picture height at the bound of its pixels",
         "{\\rtf1 {\\pict\\pngblip\\picw1000000\\pich1000000\n89504e470d0a1a0a}}"},
        {"picture height beyond the bound",
         "{\\rtf1 {\\pict\\pngblip\\picw99999999\\pich99999999\n89504e470d0a1a0a}}"},
        {"picture goal size scaled tenfold",
         "{\\rtf1 {\\pict\\pngblip\\picwgoal10000000\\pichgoal10000000\\picscalex1000\\picscaley1000\n"
         "89504e470d0a1a0a}}"},
        {"attachment size beyond the bound",
         "{\\rtf1 {{\\NeXTGraphic a.png \\width99999999 \\height99999999\n}\xac}}"},
        {"font name ending in -bold", "{\\rtf1{\\fonttbl\\f0 Arial -bold;}\\f0 x}"},
        {"font name ending in -Bold with a space", "{\\rtf1{\\fonttbl\\f0 Arial -Bold;}\\f0\\b x}"},
        {"font name ending in a dash", "{\\rtf1{\\fonttbl\\f0 Arial-;}\\f0 x}"},
        {"font name of a dash and a face", "{\\rtf1{\\fonttbl\\f0 -Bold;}\\f0 x}"},
        {"font name with spaces around", "{\\rtf1{\\fonttbl\\f0  Arial ;}\\f0 x}"},
        {"font name with a semicolon before its end", "{\\rtf1{\\fonttbl\\f0 Arial \\'3b;}\\f0 x}"},
        {"font name with a semicolon inside", "{\\rtf1{\\fonttbl\\f0 A\\'3b B;}\\f0 x}"},
        {"font name of a semicolon", "{\\rtf1{\\fonttbl\\f0 \\'3b;}\\f0 x}"},
        {"font name ending in an ideographic space and -Italic",
         "{\\rtf1{\\fonttbl\\f0 Mincho\\uc0\\u12288 -Italic;}\\f0 x}"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        QTextDocument doc;
        // Odd as the rows are, even the one cut off in the middle of a group must be readable, or
        // there would be nothing to store.
        ASSERT_TRUE(readRtf(row.rtf, doc));
        // The first write may tidy what came from outside, so it is not compared with the input.
        // From here on the bytes are the platform's own and must not drift any more.
        const QByteArray stored = writeRtfd(doc);
        QTextDocument shown;
        ASSERT_TRUE(readRtfd(stored, shown));
        const QByteArray again = writeRtfd(shown);
        // A plain comparison with both versions streamed as text reads better on failure than the
        // escaped dump EXPECT_EQ would print.
        EXPECT_TRUE(again == stored) << "first:\n"
                                     << stored.toStdString() << "\nsecond:\n"
                                     << again.toStdString();
        EXPECT_EQ(plainTextOfDocument(shown), plainTextOfDocument(doc));
    }
}

TEST(RoundTrip, AttachmentNamedWithALoneSurrogateKeepsItsBytes)
{
    // The name is stored as the package holds it: each lone surrogate becomes "?".
    const std::pair<QString, QString> rows[] = {
        {QStringLiteral(" ") + QChar(0xDE00), QStringLiteral(" ?")},
        {QChar(0xD800) + QStringLiteral("x "), QStringLiteral("?x ")},
        {QStringLiteral("a") + QChar(0xDC00) + QStringLiteral("b.txt"), QStringLiteral("a?b.txt")},
    };
    // 0xDE00 and 0xDC00 are low halves without a high one before them, and 0xD800 is a high half
    // followed by "x". None of them forms a pair, so none has a UTF-8 form.
    for (const auto &[name, stored] : rows) {
        SCOPED_TRACE(stored.toStdString());
        QTextDocument doc;
        QTextCursor c(&doc);
        insertAttachment(c, FileWrapper{name, false, QByteArray("the bytes"), {}});
        const QByteArray rtfd = writeRtfd(doc);
        QTextDocument read;
        ASSERT_TRUE(readRtfd(rtfd, read));
        const std::optional<FileWrapper> found = attachmentAt(read, 0);
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(found->contents, QByteArray("the bytes"));
        // The spaces around the replaced character stay, so " ?" must not come back as "?".
        EXPECT_EQ(found->fileName, stored);
        // Once stored, the name holds no surrogate, so a second writing has nothing left to
        // replace.
        EXPECT_TRUE(writeRtfd(read) == rtfd);
    }
}

TEST(RoundTrip, SecondAttachmentOfANameLikeAPlaceholderGetsANumber)
{
    // These names contain the markers QString::arg looks for. Putting the number in with arg on a
    // string that already holds the name would fill the name's own marker. The number goes before
    // the extension, "%1.txt" to "%1 2.txt", or to the end where there is none.
    const std::pair<const char *, const char *> rows[] = {
        {"%1.txt", "%1 2.txt"}, {"%1 %2%3", "%1 %2%3 2"}, {"%2", "%2 2"}, {"a%L1.b", "a%L1 2.b"}};
    for (const auto &[name, second] : rows) {
        SCOPED_TRACE(name);
        QTextDocument doc;
        QTextCursor c(&doc);
        insertAttachment(c, FileWrapper{QString::fromUtf8(name), false, QByteArray("one"), {}});
        insertAttachment(c, FileWrapper{QString::fromUtf8(name), false, QByteArray("two"), {}});
        // Looks at the package before it is serialised, so the names are checked as they were
        // assigned.
        const FileWrapper package = rtfdWrapperOf(doc);
        // The first attachment keeps its name unchanged. The null check is fatal because the next
        // line follows the pointer.
        ASSERT_NE(package.child(QString::fromUtf8(name)), nullptr);
        EXPECT_EQ(package.child(QString::fromUtf8(name))->contents, QByteArray("one"));
        ASSERT_NE(package.child(QString::fromUtf8(second)), nullptr);
        EXPECT_EQ(package.child(QString::fromUtf8(second))->contents, QByteArray("two"));
    }
}
