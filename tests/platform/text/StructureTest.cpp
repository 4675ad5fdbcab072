// Tables, lists, pictures the view cannot draw and notes: read from the samples and from small
// inputs, written back, read again, and the written RTF read by an independent reader (pandoc).
#include "platform/text/PlainText.h"
#include "platform/text/RichText.h"
#include "support/Fixtures.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QTextList>
#include <QTextTable>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>

using namespace platform::text;

namespace
{

// An unreadable file gives the same empty array as an empty one, so a missing sample shows up in
// the caller's assertions and not here.
QByteArray fixture(const std::string &relative)
{
    QFile file(QString::fromStdString((qmtest::fixturesDir() / relative).string()));
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

// childFrames() holds direct children, so a table inside a cell is not returned for the outer
// frame. A QTextTable is itself a QTextFrame, so callers pass a table back in to reach the tables
// nested in it.
std::vector<QTextTable *> tablesOf(const QTextFrame *frame)
{
    std::vector<QTextTable *> tables;
    for (QTextFrame *child : frame->childFrames())
        if (auto *table = qobject_cast<QTextTable *>(child))
            tables.push_back(table);
    return tables;
}

// A cell's iterator visits child frames as well as blocks. For a nested table currentBlock() is
// invalid, so its text stays out and describeTables reports it on its own. The trim drops the
// empty blocks that surround such a table: "above", a nested table and an empty block give just
// "above".
QString cellText(const QTextTableCell &cell)
{
    QStringList blocks;
    for (auto it = cell.begin(); !it.atEnd(); ++it)
        if (it.currentBlock().isValid())
            blocks << it.currentBlock().text();
    return blocks.join(QLatin1Char('\n')).trimmed();
}

// Each table as "rows x columns: cell|cell|..." (cells at their first grid position, with spans).
QStringList describeTables(const QTextFrame *frame)
{
    QStringList out;
    for (const QTextTable *table : tablesOf(frame)) {
        QStringList cells;
        for (int r = 0; r < table->rows(); ++r)
            for (int c = 0; c < table->columns(); ++c) {
                const QTextTableCell cell = table->cellAt(r, c);
                // cellAt gives the same merged cell for each grid position it covers. With a merge
                // of columns 0 and 1 in row 0, cellAt(0, 1) reports column 0 and is skipped, so
                // the cell is listed once.
                if (cell.row() != r || cell.column() != c)
                    continue;
                QString text = cellText(cell);
                if (cell.rowSpan() > 1 || cell.columnSpan() > 1)
                    text += QStringLiteral("(%1x%2)").arg(cell.rowSpan()).arg(cell.columnSpan());
                cells << text;
            }
        // The cell text goes in with the last arg() call: a "%1" within it would otherwise be
        // taken as a placeholder by a later call.
        out << QStringLiteral("%1x%2: %3")
                   .arg(table->rows())
                   .arg(table->columns())
                   .arg(cells.join(QLatin1Char('|')));
        // Nested tables follow the whole line of their outer table, two spaces deeper per level.
        // The line does not tell which cell holds them.
        for (const QString &nested : describeTables(table))
            out << QStringLiteral("  ") + nested;
    }
    return out;
}

// Each paragraph in a list as "style/indent:text".
QStringList describeLists(const QTextDocument &doc)
{
    QStringList out;
    // Walking the blocks of the document also visits those inside table cells, so lists in tables
    // are described too.
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        if (const QTextList *list = b.textList())
            out << QStringLiteral("%1/%2:%3")
                       .arg(int(list->format().style()))
                       .arg(list->format().indent())
                       .arg(b.text());
    return out;
}

// The descriptions are joined and compared as std::string so that a failure prints them as
// readable text. Tables and lists are compared in either case; sameText drops just the comparison
// of the plain text.
void expectSameStructure(const QTextDocument &expected, const QTextDocument &actual, bool sameText = true)
{
    EXPECT_EQ(describeTables(actual.rootFrame()).join(QLatin1Char('/')).toStdString(),
              describeTables(expected.rootFrame()).join(QLatin1Char('/')).toStdString());
    EXPECT_EQ(describeLists(actual).join(QLatin1Char('/')).toStdString(),
              describeLists(expected).join(QLatin1Char('/')).toStdString());
    if (sameText) {
        EXPECT_EQ(plainTextOfDocument(actual).toStdString(), plainTextOfDocument(expected).toStdString());
    }
}

// Written as RTF and as RTFD, read back: the same tables, lists and text (pure RTF leaves out
// attachments that are not PNG or JPEG pictures).
void expectKeptByWriting(const QTextDocument &doc, bool rtfKeepsAttachments = true)
{
    // A failed ASSERT in here returns from this helper alone. The calling test goes on, so nothing
    // after the call may rely on the round trip having worked.
    QTextDocument fromRtf;
    ASSERT_TRUE(readRtf(writeRtf(doc), fromRtf));
    // The flag loosens the RTF comparison alone. An attachment takes up a character in the
    // document's text, so a document that loses one in pure RTF cannot have equal text, while the
    // RTFD copy below must still match in full.
    expectSameStructure(doc, fromRtf, rtfKeepsAttachments);
    QTextDocument fromRtfd;
    ASSERT_TRUE(readRtfd(writeRtfd(doc), fromRtfd));
    expectSameStructure(doc, fromRtfd);
}

// Three outcomes: nullopt when pandoc is not installed, a null string when it fails or takes over
// a minute, and otherwise its plain text. A failed run therefore passes has_value() and is caught
// by the searches for text that follow.
std::optional<QString> pandocPlain(const QByteArray &rtf)
{
    const QString pandoc = QStandardPaths::findExecutable(QStringLiteral("pandoc"));
    if (pandoc.isEmpty())
        return std::nullopt;
    QProcess process;
    process.start(
        pandoc, {QStringLiteral("-f"), QStringLiteral("rtf"), QStringLiteral("-t"), QStringLiteral("plain")});
    process.write(rtf);
    // pandoc reads standard input up to its end. Without closing the channel it would go on
    // waiting for more input until the timeout below.
    process.closeWriteChannel();
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The line of text that holds all the words, or an empty string.
QString lineWith(const QString &text, const QStringList &words)
{
    // The words may stand in any order, and the first line that has them all wins. Callers test
    // for a non-empty result, which proves that the words share one line and not merely that the
    // text holds them.
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        bool all = true;
        for (const QString &w : words)
            all = all && line.contains(w);
        if (all)
            return line;
    }
    return QString();
}

} // namespace

TEST(Structure, SampleTablesReadIntoTablesWithTheirCells)
{
    QM_REQUIRE_FIXTURES();
    struct Row {
        const char *file;
        QStringList tables;
    };
    // Cells are listed row by row. The first sample ends in a row of three empty cells, which adds
    // three separators after "C3": 5 x 3 = 15 cells joined by 14 bars.
    const Row rows[] = {
        {"rtf/striprtf_pages_table_sample.rtf",
         {QStringLiteral("5x3: Header A|Header B|Header C|A1|B1|C1|A2|B2|C2|A3|B3|C3|||")}},
        {"rtf/noncocoa/kota7_table-word.rtf",
         {QStringLiteral("3x3: A|B|C|D|E|F|G|H|I"), QStringLiteral("3x3: J|K|L|M|N|O|P|Q|R")}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.file);
        const QByteArray data = fixture(row.file);
        QTextDocument doc;
        ASSERT_TRUE(readRtf(data, doc));
        EXPECT_EQ(describeTables(doc.rootFrame()), row.tables);
        // Plain text is reached by two routes, through the document and straight from the RTF
        // bytes. They must agree, or a text would differ depending on whether it had been opened
        // as a document first.
        EXPECT_EQ(plainTextOfDocument(doc), plainTextOfRtf(data));
        expectKeptByWriting(doc);
    }
}

TEST(Structure, CellFormatsOfTheSampleTable)
{
    QM_REQUIRE_FIXTURES();
    QTextDocument doc;
    ASSERT_TRUE(readRtf(fixture("rtf/striprtf_pages_table_sample.rtf"), doc));
    const std::vector<QTextTable *> tables = tablesOf(doc.rootFrame());
    // Stops here on a wrong count, as front() of an empty vector is undefined.
    ASSERT_EQ(tables.size(), 1u);
    const QTextTable *table = tables.front();
    const QList<QTextLength> widths = table->format().columnWidthConstraints();
    ASSERT_EQ(widths.size(), 3);
    // RTF measures in twips, twenty to a point. The column is 5760 - 2880 = 2880 twips wide, which
    // is 144 points. In the same way \brdrw20 gives a border of 1 and \clpadl80 a padding of 4
    // below.
    EXPECT_DOUBLE_EQ(widths[1].rawValue(), 144); // \cellx2880 to \cellx5760
    const QTextTableCellFormat header = table->cellAt(0, 0).format().toTableCellFormat();
    const QTextTableCellFormat shaded = table->cellAt(1, 1).format().toTableCellFormat();
    // Asks for the property and not for a colour, because background() returns a default brush
    // when none is set and its colour would not show that the shading is absent.
    EXPECT_FALSE(header.hasProperty(QTextFormat::BackgroundBrush));
    EXPECT_EQ(shaded.background().color(), QColor(235, 235, 235)); // \clcbpat3
    EXPECT_DOUBLE_EQ(shaded.topBorder(), 1);                       // \brdrw20
    EXPECT_EQ(shaded.topBorderBrush().color(), QColor(0, 0, 0));   // \brdrcf2
    EXPECT_DOUBLE_EQ(shaded.leftPadding(), 4);                     // \clpadl80
    // The shading and borders survive being written.
    QTextDocument again;
    ASSERT_TRUE(readRtf(writeRtf(doc), again));
    const QTextTableCellFormat kept =
        tablesOf(again.rootFrame()).front()->cellAt(1, 1).format().toTableCellFormat();
    EXPECT_EQ(kept.background().color(), QColor(235, 235, 235));
    EXPECT_DOUBLE_EQ(kept.topBorder(), 1);
    EXPECT_DOUBLE_EQ(kept.leftPadding(), 4);
}

TEST(Structure, SampleListReadsIntoAList)
{
    QM_REQUIRE_FIXTURES();
    QTextDocument doc;
    ASSERT_TRUE(readRtfdPackage(
        QString::fromStdString((qmtest::fixturesDir() / "rtfd/psmtabbarcontrol_ReadMe.rtfd").string()), doc));
    const QStringList items = describeLists(doc);
    // describeLists passes over paragraphs outside lists, so this count also shows that no other
    // paragraph of the sample was taken for an item.
    ASSERT_EQ(items.size(), 3);
    // ListDisc has the value -1, so each item starts with "-1/1:", a disc at the first indent.
    for (const QString &item : items)
        EXPECT_TRUE(item.startsWith(QStringLiteral("%1/1:").arg(int(QTextListFormat::ListDisc))))
            << item.toStdString();
    EXPECT_TRUE(
        items[0].endsWith(QLatin1String("Redistributions of source code must retain the above copyright "
                                        "notice, this list of conditions and the following disclaimer.")));
    // One list: the three items share it; the markers are the list's, not text.
    QTextBlock first = doc.find(QStringLiteral("Redistributions of source")).block();
    // describeLists cannot tell one list of three items from three lists of one item; the count of
    // the shared list object can.
    EXPECT_EQ(first.textList()->count(), 3);
    EXPECT_FALSE(plainTextOfDocument(doc).contains(QChar(0x2022)));
    expectKeptByWriting(doc, false); // the sample holds a GIF
    const QByteArray written = writeRtf(doc);
    // The braces of the marker are escaped in the RTF because they are text there and do not open
    // a group.
    EXPECT_TRUE(written.contains("{\\*\\levelmarker \\{disc\\}}"));
    EXPECT_TRUE(written.contains("\\ls1\\ilvl0 "));
    // \listtext carries the marker as ready text for readers that do not use the list table. \'95
    // is the bullet in Windows-1252, and a reader that knows lists has to leave this group out, as
    // the check for U+2022 above requires.
    EXPECT_TRUE(written.contains("{\\listtext\t\\'95\t}Redistributions of source"))
        << written.mid(written.indexOf("listtext") - 30, 200).toStdString();
}

TEST(Structure, TablesAndListsMadeHereAreKept)
{
    QTextDocument doc;
    QTextCursor c(&doc);
    c.insertText(QStringLiteral("before"));
    c.insertBlock();
    // Inserting the table moves the cursor into its first cell, which is why it has to be sent to
    // the end of the document before the list is started.
    QTextTable *table = c.insertTable(3, 3);
    // The arguments are row, column, number of rows, number of columns. After both merges row 0
    // has two cells, and row 1 has two of its own because the last column is covered from above.
    table->mergeCells(0, 0, 1, 2); // across
    table->mergeCells(0, 2, 2, 1); // down
    table->cellAt(0, 0).firstCursorPosition().insertText(QStringLiteral("wide"));
    table->cellAt(0, 2).firstCursorPosition().insertText(QStringLiteral("tall"));
    table->cellAt(1, 0).firstCursorPosition().insertText(QStringLiteral("b0"));
    QTextCursor inner = table->cellAt(1, 1).firstCursorPosition();
    inner.insertText(QStringLiteral("above"));
    // The new block keeps "above" as a paragraph of its own before the nested table, so the cell
    // holds both text and a table.
    inner.insertBlock();
    QTextTable *nested = inner.insertTable(1, 2);
    nested->cellAt(0, 0).firstCursorPosition().insertText(QStringLiteral("n0"));
    nested->cellAt(0, 1).firstCursorPosition().insertText(QStringLiteral("n1"));
    // insertText turns the newline into a new block, so this cell has two paragraphs, which
    // cellText joins with a newline again.
    table->cellAt(2, 1).firstCursorPosition().insertText(QStringLiteral("two\nlines"));
    c.movePosition(QTextCursor::End);
    QTextListFormat numbered;
    numbered.setStyle(QTextListFormat::ListDecimal);
    numbered.setNumberSuffix(QStringLiteral(")"));
    c.insertText(QStringLiteral("one"));
    c.createList(numbered);
    // A new block takes over the block format of the one before and with it the list membership.
    // "sub" starts as an item of the numbered list until createList below moves it to a list of
    // its own.
    c.insertBlock();
    c.insertText(QStringLiteral("sub"));
    QTextListFormat sub;
    sub.setStyle(QTextListFormat::ListCircle);
    sub.setIndent(2);
    c.createList(sub);
    c.insertBlock();
    c.insertText(QStringLiteral("two"));
    // The numbered list goes on after its sub-list.
    QTextBlock one = doc.find(QStringLiteral("one")).block();
    // "two" was born in the circle list for the same reason. Adding it to the first list makes it
    // that list's second item, hence the "2)" expected in the written text.
    one.textList()->add(c.block());

    // Makes sure the document was built as intended before the round trip is judged, since
    // expectKeptByWriting only compares it with its own copies. Row 2 has empty first and last
    // cells, which give the double bar before "two" and the single one after "lines".
    ASSERT_EQ(describeTables(doc.rootFrame()).join(QLatin1Char('/')).toStdString(),
              "3x3: wide(1x2)|tall(2x1)|b0|above||two\nlines|/  1x2: n0|n1");
    expectKeptByWriting(doc);
    const QByteArray written = writeRtf(doc);
    // \clvmgf starts a vertical merge and \clvmrg continues it in the row below. "tall" covers two
    // rows, so both words are needed.
    EXPECT_TRUE(written.contains("\\clvmgf")) << written.toStdString();
    EXPECT_TRUE(written.contains("\\clvmrg"));
    // The inner table is at nesting level 2, where cells end in \nestcell and not in \cell.
    EXPECT_TRUE(written.contains("\\itap2\\trowd"));
    EXPECT_TRUE(written.contains("\\nestcell"));
    EXPECT_TRUE(written.contains("{\\listtext\t1)\t}one"));
    EXPECT_TRUE(written.contains("{\\listtext\t2)\t}two"));
}

TEST(Structure, PicturesTheViewCannotDrawAreWrittenBackByteForByte)
{
    const QByteArray bytes = QByteArray::fromHex("010009000003a1000000020010000000000005000000090200000000");
    struct Row {
        const char *name;
        QByteArray words;
        const char *extension;
    };
    const Row rows[] = {
        {"metafile", "\\wmetafile8\\picw2000\\pich1000\\picwgoal1134\\pichgoal567", "wmf"},
        {"PICT", "\\macpict\\picw100\\pich50\\picwgoal1134\\pichgoal567", "pict"},
        {"EMF", "\\emfblip\\picw100\\pich50\\picwgoal1134\\pichgoal567\\picscalex50\\picscaley200", "emf"},
        {"DIB", "\\dibitmap0\\picw16\\pich16\\picwgoal1134\\pichgoal567", "bmp"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // The newline ends the last control word. Without it the hex digits would run on into its
        // number, and \pichgoal567 followed by 0100 would read as 5670100. The searches below look
        // for this exact byte sequence, so the newline and the lower-case digits from toHex() have
        // to come back too.
        const QByteArray group = "{\\pict" + row.words + "\n" + bytes.toHex() + "}";
        QTextDocument doc;
        ASSERT_TRUE(readRtf("{\\rtf1 a" + group + "b}", doc));
        // "a" is at position 0 and the picture takes up one character, so it is at position 1.
        const std::optional<FileWrapper> picture = attachmentAt(doc, 1);
        ASSERT_TRUE(picture.has_value());
        EXPECT_EQ(picture->contents, bytes);
        EXPECT_TRUE(picture->fileName.endsWith(QLatin1String(row.extension)))
            << picture->fileName.toStdString();
        QTextCursor at(&doc);
        // charFormat() describes the character before the cursor, so position 2 is needed to get
        // the format of the picture at position 1.
        at.setPosition(2);
        const QTextImageFormat shown = at.charFormat().toImageFormat();
        // The view needs something to paint although it cannot draw the picture itself: the name
        // in the image format must lead to a usable image resource.
        EXPECT_FALSE(doc.resource(QTextDocument::ImageResource, QUrl(shown.name())).value<QImage>().isNull());
        // The group goes back as it came, in RTF and in RTFD.
        EXPECT_TRUE(writeRtf(doc).contains(group)) << writeRtf(doc).toStdString();
        const FileWrapper stored = rtfdWrapperOf(doc);
        ASSERT_EQ(stored.children.size(), 1u); // the text alone: the picture is in it
        // The search is for the same group as in the RTF check: the picture must be inline in the
        // stored text, since there is no second file to hold it.
        EXPECT_TRUE(stored.children.front().contents.contains(group));
        QTextDocument again;
        ASSERT_TRUE(readRtfdWrapper(stored, again));
        EXPECT_EQ(attachmentAt(again, 1)->contents, bytes);
        EXPECT_TRUE(writeRtf(again).contains(group));
    }
    // The placeholder shows at the stored size: \picwgoal1134 twips.
    QTextDocument doc;
    ASSERT_TRUE(readRtf("{\\rtf1 {\\pict\\wmetafile8\\picwgoal1134\\pichgoal567 0102}}", doc));
    QTextCursor at(&doc);
    // Here the picture is the first character, so the cursor goes behind position 0.
    at.setPosition(1);
    // 1134 / 20 = 56.7 points.
    EXPECT_NEAR(at.charFormat().toImageFormat().width(), 56.7, 0.01);
}

TEST(Structure, NotesKeepTheirTextAndGoBackIntoTheirDestination)
{
    const QByteArray rtf =
        "{\\rtf1 Body{\\super\\chftn}{\\footnote\\pard\\plain{\\super\\chftn} The note\\par more} "
        "text{\\*\\annotation remark}.}";
    QTextDocument doc;
    ASSERT_TRUE(readRtf(rtf, doc));
    // \chftn gives the note's number both in the body and at the start of the note, hence "11".
    // The \par inside the note becomes U+2028, a line break within the paragraph, so the note does
    // not split the body paragraph around it.
    EXPECT_EQ(plainTextOfDocument(doc), QString::fromUtf8("Body11 The note\u2028more textremark."));
    QTextCursor c(&doc);
    // The offset in the plain text serves as the position in the document, and one is added
    // because charFormat() looks at the character before the cursor.
    c.setPosition(int(plainTextOfDocument(doc).indexOf(QLatin1String("The note"))) + 1);
    EXPECT_EQ(c.charFormat().stringProperty(RtfDestinationProperty), QLatin1String("footnote"));
    // Position 3 is inside "Body": text outside a note must not carry the property, or it would be
    // written into a destination as well.
    c.setPosition(3);
    EXPECT_FALSE(c.charFormat().hasProperty(RtfDestinationProperty));
    const QByteArray written = writeRtf(doc);
    EXPECT_TRUE(written.contains("{\\footnote ")) << written.toStdString();
    EXPECT_TRUE(written.contains("{\\*\\annotation "));
    QTextDocument again;
    ASSERT_TRUE(readRtf(written, again));
    EXPECT_EQ(plainTextOfDocument(again), plainTextOfDocument(doc));
    c = QTextCursor(&again);
    c.setPosition(int(plainTextOfDocument(again).indexOf(QLatin1String("remark"))) + 1);
    // The star in the value stands for the \* before the control word. A footnote is written
    // without it and an annotation with it, so the property has to keep the difference.
    EXPECT_EQ(c.charFormat().stringProperty(RtfDestinationProperty), QLatin1String("*annotation"));
}

TEST(Structure, TablesAndListsStayBounded)
{
    struct Row {
        const char *name;
        QByteArray rtf;
    };
    // 500 cells in one row, far more than the 128 columns checked below. The cells are numbered
    // from 0, so "c499" is the last one and shows that the end of the row was not cut off.
    QByteArray wide = "{\\rtf1 \\trowd";
    for (int i = 1; i <= 500; ++i)
        wide += "\\cellx" + QByteArray::number(i * 10);
    for (int i = 0; i < 500; ++i)
        wide += "\\intbl c" + QByteArray::number(i) + "\\cell ";
    wide += "\\row}";
    // 6000 rows of 2 cells make 12000 grid positions. That is over the limit of 10000 per table,
    // so the rows have to be spread over at least two tables.
    QByteArray longTable = "{\\rtf1 \\trowd\\cellx100\\cellx200";
    for (int i = 0; i < 6000; ++i)
        longTable += "\\intbl a\\cell b\\cell\\row ";
    longTable += "}";
    // Each paragraph asks for one level more than the one before, up to 40, while the check allows
    // 16.
    QByteArray deep = "{\\rtf1 ";
    for (int i = 1; i <= 40; ++i)
        deep += "\\pard\\intbl\\itap" + QByteArray::number(i) + " level" + QByteArray::number(i) + "\\par ";
    deep += "}";
    // Each row has one cell with a right edge of its own, from 1 to 300 twips. A grid with a
    // column for each different edge would need 300 columns and 300 x 300 = 90000 positions for
    // 300 short texts.
    QByteArray slivers = "{\\rtf1 ";
    for (int i = 1; i <= 300; ++i)
        slivers +=
            "\\trowd\\cellx" + QByteArray::number(i) + "\\intbl r" + QByteArray::number(i) + "\\cell\\row ";
    slivers += "}";
    // 1500 lists of 20 levels define 30000 levels, of which one paragraph uses a single list. That
    // paragraph also asks for level 99, which no list here has.
    QByteArray lists = "{\\rtf1{\\*\\listtable";
    for (int i = 0; i < 1500; ++i) {
        lists += "{\\list";
        for (int l = 0; l < 20; ++l)
            lists += "{\\listlevel\\levelnfc0{\\leveltext\\'02\\'00.;}}";
        lists += "\\listid" + QByteArray::number(i) + "}";
    }
    lists += "}{\\*\\listoverridetable{\\listoverride\\listid5\\ls1}}\\ls1\\ilvl99 {\\listtext x}item}";
    // Each turn goes straight to level 3 and then leaves the table again with \pard, so it calls
    // for three tables: 1500 x 3 = 4500, against the 2000 allowed.
    QByteArray many = "{\\rtf1 ";
    for (int i = 0; i < 1500; ++i)
        many += "\\pard\\intbl\\itap3 x\\par\\pard y\\par ";
    many += "}";
    const Row rows[] = {{"500 cells in a row", wide},
                        {"4500 tables", many},
                        {"6000 rows", longTable},
                        {"40 levels of nesting", deep},
                        {"rows without shared boundaries", slivers},
                        {"1500 lists of 20 levels", lists}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        QTextDocument doc;
        ASSERT_TRUE(readRtf(row.rtf, doc));
        // The limits apply to structure and not to text: whatever is not made into a table or list
        // must still read the same as the plain text of the RTF.
        EXPECT_EQ(plainTextOfDocument(doc), plainTextOfRtf(row.rtf));
        int tables = 0;
        // A std::function because the lambda calls itself by name. The ASSERT leaves just the
        // current call, so a frame that is too deep is not searched further while its siblings
        // still are.
        std::function<void(const QTextFrame *, int)> check = [&](const QTextFrame *frame, int depth) {
            ASSERT_LE(depth, 16);
            for (const QTextTable *table : tablesOf(frame)) {
                ++tables;
                EXPECT_LE(table->columns(), 128);
                // Counts grid positions and not cells, so a merged cell weighs as much as the area
                // it covers.
                EXPECT_LE(table->rows() * table->columns(), 10000);
                check(table, depth + 1);
            }
        };
        check(doc.rootFrame(), 0);
        // The counter runs through the recursion, so the limit covers nested tables together with
        // those at the top.
        EXPECT_LE(tables, 2000);
    }
    // Text past the bounds is kept.
    QTextDocument doc;
    ASSERT_TRUE(readRtf(wide, doc));
    EXPECT_TRUE(plainTextOfDocument(doc).contains(QLatin1String("c499")));
    ASSERT_TRUE(readRtf(longTable, doc));
    // There is one "a" per row, so the count shows that no row was lost where the table was
    // divided.
    EXPECT_EQ(plainTextOfDocument(doc).count(QLatin1Char('a')), 6000);
    EXPECT_GE(tablesOf(doc.rootFrame()).size(), 2u);
    ASSERT_TRUE(readRtf(many, doc));
    EXPECT_EQ(plainTextOfDocument(doc).count(QLatin1Char('x')), 1500);
}

TEST(Structure, PandocReadsTheWrittenTablesAndLists)
{
    QM_REQUIRE_FIXTURES();
    if (QStandardPaths::findExecutable(QStringLiteral("pandoc")).isEmpty())
        GTEST_SKIP() << "pandoc is not installed (scripts/install-deps installs it)";
    QTextDocument table;
    ASSERT_TRUE(readRtf(fixture("rtf/striprtf_pages_table_sample.rtf"), table));
    const std::optional<QString> tableText = pandocPlain(writeRtf(table));
    ASSERT_TRUE(tableText.has_value());
    // A table: the cells of a row side by side on one line, not one per line.
    EXPECT_FALSE(lineWith(*tableText, {QStringLiteral("Header A"), QStringLiteral("Header B"),
                                       QStringLiteral("Header C")})
                     .isEmpty())
        << tableText->toStdString();
    EXPECT_FALSE(
        lineWith(*tableText, {QStringLiteral("A3"), QStringLiteral("B3"), QStringLiteral("C3")}).isEmpty());
    EXPECT_TRUE(tableText->contains(QLatin1String("Hier steht wieder normaler Text.")));

    QTextDocument list;
    // Reads the text file inside the package directly as RTF, without the package around it.
    ASSERT_TRUE(readRtf(fixture("rtfd/psmtabbarcontrol_ReadMe.rtfd/TXT.rtf"), list));
    const std::optional<QString> listText = pandocPlain(writeRtf(list));
    ASSERT_TRUE(listText.has_value());
    EXPECT_FALSE(lineWith(*listText, {QStringLiteral("Redistributions of source code")}).isEmpty());
    // pandoc's plain output starts a bullet item with a hyphen. A paragraph with a bullet typed
    // into it would not get one, so this shows that the list was written as a list. The trim
    // removes an indent before the hyphen.
    EXPECT_TRUE(lineWith(*listText, {QStringLiteral("Redistributions of source code")})
                    .trimmed()
                    .startsWith(QLatin1Char('-')))
        << listText->toStdString();
}

TEST(Structure, ListLevelsGiveTheirStyleNumberingAndNesting)
{
    struct Row {
        const char *name;
        QByteArray level; // the words of \listlevel 0
        QTextListFormat::Style style;
        const char *prefix;
        const char *suffix;
    };
    // \leveltext starts with its length, and \'00 holds the place of the number of level 0. What
    // stands before that place is the prefix and what follows is the suffix: \'03(\'00) is three
    // characters long and gives "(" and ")". \levelnfc chooses the numbering, with 23 for a
    // bullet, where the marker or the character decides the style.
    const Row rows[] = {
        {"decimal with a stop", "\\levelnfc0{\\leveltext\\'02\\'00.;}", QTextListFormat::ListDecimal, "",
         "."},
        {"parenthesised letters", "\\levelnfc4{\\leveltext\\'03(\\'00);}", QTextListFormat::ListLowerAlpha,
         "(", ")"},
        {"upper roman", "\\levelnfc1{\\leveltext\\'02\\'00.;}", QTextListFormat::ListUpperRoman, "", "."},
        {"the platform's circle",
         "\\levelnfc23{\\*\\levelmarker \\{circle\\}}{\\leveltext\\'01\\uc0\\u9702 ;}",
         QTextListFormat::ListCircle, "", "."},
        {"a bullet", "\\levelnfc23{\\leveltext\\'01\\'95;}", QTextListFormat::ListDisc, "", "."},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // The paragraphs name the override \ls1, which leads to \listid9 and so to the list. Its
        // second level is the same decimal one in each row, so the inner item can be checked alike
        // for all styles.
        const QByteArray rtf = "{\\rtf1{\\*\\listtable{\\list{\\listlevel" + row.level +
                               "}{\\listlevel\\levelnfc0{\\leveltext\\'02\\'01.;}}\\listid9}}"
                               "{\\*\\listoverridetable{\\listoverride\\listid9\\ls1}}"
                               "\\pard\\ls1\\ilvl0 {\\listtext x}one\\par {\\listtext x}two\\par"
                               "\\pard\\ls1\\ilvl1 {\\listtext 1.}inner\\par"
                               "\\pard\\ls1\\ilvl0 {\\listtext x}three\\par\\pard after}";
        QTextDocument doc;
        ASSERT_TRUE(readRtf(rtf, doc));
        // The "x" and "1." inside \listtext must not appear: the list makes its own markers.
        EXPECT_EQ(plainTextOfDocument(doc), QStringLiteral("one\ntwo\ninner\nthree\nafter"));
        const QTextList *outer = doc.find(QStringLiteral("one")).block().textList();
        ASSERT_NE(outer, nullptr);
        EXPECT_EQ(outer->format().style(), row.style);
        EXPECT_EQ(outer->count(), 3); // the item after the inner one goes on in the same list
        // Levels count from 0 in RTF and indents from 1 here, so \ilvl0 gives 1 and \ilvl1 gives 2
        // for the inner list.
        EXPECT_EQ(outer->format().indent(), 1);
        // The two bullet styles show no number, so the prefix and suffix in their rows are not
        // compared.
        if (row.style != QTextListFormat::ListDisc && row.style != QTextListFormat::ListCircle) {
            EXPECT_EQ(outer->format().numberPrefix(), QLatin1String(row.prefix));
            EXPECT_EQ(outer->format().numberSuffix(), QLatin1String(row.suffix));
        }
        const QTextList *inner = doc.find(QStringLiteral("inner")).block().textList();
        ASSERT_NE(inner, nullptr);
        EXPECT_NE(inner, outer);
        EXPECT_EQ(inner->format().style(), QTextListFormat::ListDecimal);
        EXPECT_EQ(inner->format().indent(), 2);
        // \pard ends the list membership, so the last paragraph must have no list at all.
        EXPECT_EQ(doc.find(QStringLiteral("after")).block().textList(), nullptr);
        expectKeptByWriting(doc);
    }
}

TEST(Structure, StoredFormReadsBackToTheSameBytes)
{
    // Stored once, an entry that is shown and stored again must not change.
    const QByteArray rows[] = {
        // a format the platform's words do not tell apart from none (single line spacing)
        "{\\rtf1 a\\par\\pard\\sl240\\slmult1 b\\par\\pard c\\par}",
        "{\\rtf1 x\\par\\trowd\\cellx1000\\intbl\\sl240\\slmult1 a\\cell\\row\\pard\\sl240\\slmult1 "
        "y\\par\\pard z}",
        "{\\rtf1{\\*\\listtable{\\list{\\listlevel\\levelnfc0{\\leveltext\\'02\\'00.;}}\\listid1}}"
        "{\\*\\listoverridetable{\\listoverride\\listid1\\ls1}}\\ls1{\\listtext 1.}a\\par{\\listtext "
        "2.}b\\par\\pard c}",
        "{\\rtf1 a{\\footnote n\\par m}b{\\pict\\macpict\\picw5\\pich5 00ff}c}",
        // a face name with two bold parts on text that is not bold
        "{\\rtf1{\\fonttbl\\f0\\fnil Fam-SemiBold-Bold;}\\f0 x}",
    };
    for (const QByteArray &rtf : rows) {
        SCOPED_TRACE(rtf.toStdString());
        QTextDocument doc;
        ASSERT_TRUE(readRtf(rtf, doc));
        // The stored form is compared with a second writing of itself and not with the input,
        // because the first writing may put the same content in other words. From then on the
        // bytes must be stable.
        const QByteArray stored = writeRtfd(doc);
        QTextDocument shown;
        ASSERT_TRUE(readRtfd(stored, shown));
        EXPECT_EQ(writeRtfd(shown), stored);
        // Equal bytes alone would also result if both writings had lost the same thing, so the
        // structure is compared with the first document too.
        expectSameStructure(doc, shown);
    }
}
