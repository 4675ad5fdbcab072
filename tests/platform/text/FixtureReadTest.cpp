// Reading the real macOS-made (and other programs') RTF and RTFD samples: text and main formatting.
#include "DescribeFormat.h"
#include "platform/text/PlainText.h"
#include "platform/text/RichText.h"
#include "support/Fixtures.h"

#include <QFile>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>

#include <gtest/gtest.h>

#include <filesystem>

using namespace platform::text;

namespace
{

// Reads sample files both as plain text and into a QTextDocument, and checks them against known
// texts, attachments and formats. Samples are named relative to the fixtures directory; fixture
// gives their bytes, and pathOf gives the path that the package reader needs. Formats are located
// by text: formatAt and blockAt search a loaded document for a needle and return the character or
// paragraph format found there. Round trips write documents back as RTFD and compare them through
// expectSameContent.
QString pathOf(const std::string &relative)
{
    return QString::fromStdString((qmtest::fixturesDir() / relative).string());
}

QByteArray fixture(const std::string &relative)
{
    QFile file(pathOf(relative));
    // An unreadable file gives empty bytes, just like an empty file, so a test notices it only
    // through what it checks next.
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

QString documentText(const QTextDocument &doc)
{
    return plainTextOfDocument(doc);
}

// Trims each line and drops blank ones, so comparisons made through it ignore indentation and
// empty paragraphs.
QStringList nonEmptyLines(const QString &text)
{
    QStringList lines;
    for (const QString &line : text.split(QLatin1Char('\n')))
        if (!line.trimmed().isEmpty())
            lines << line.trimmed();
    return lines;
}

// The format of the first character of the first occurrence of needle.
QTextCharFormat formatAt(QTextDocument &doc, const QString &needle)
{
    // The search ignores case by default and works paragraph by paragraph, so a needle must not
    // contain a paragraph break and must be distinct enough to hit the intended text first.
    const QTextCursor found = doc.find(needle);
    if (found.isNull()) {
        // Records the failure and returns a default format, so the test goes on to its other
        // checks.
        ADD_FAILURE() << "not found: " << needle.toStdString();
        return QTextCharFormat();
    }
    QTextCursor c(&doc);
    // charFormat describes the character before the cursor; at selectionStart itself it would give
    // the one before the match. For a match starting at 10, position 11 reads character 10.
    c.setPosition(found.selectionStart() + 1);
    return c.charFormat();
}

QTextBlockFormat blockAt(QTextDocument &doc, const QString &needle)
{
    const QTextCursor found = doc.find(needle);
    if (found.isNull()) {
        ADD_FAILURE() << "not found: " << needle.toStdString();
        return QTextBlockFormat();
    }
    // The cursor stands at the end of the match, still in the paragraph where the match began, so
    // any part of a paragraph is enough to find its format.
    return found.block().blockFormat();
}

// Lists one directory without its subdirectories, so rtf/noncocoa needs a call of its own. The
// names keep the relative prefix and can go straight to fixture; the extension includes its dot.
std::vector<std::string> filesIn(const std::string &relative, const std::string &extension)
{
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(qmtest::fixturesDir() / relative))
        if (entry.path().extension() == extension)
            names.push_back(relative + "/" + entry.path().filename().string());
    // Directory order is unspecified; sorting gives the samples the same order on each run.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST(FixtureRead, PlainTextMatchesTheRepositoriesExpectedTexts)
{
    QM_REQUIRE_FIXTURES();
    const char *const names[] = {"striprtf_line_break_textedit_mac", "striprtf_issue_28",
                                 "striprtf_issue_55_1", "striprtf_issue_37"};
    for (const char *name : names) {
        SCOPED_TRACE(name);
        // The second argument is false for bare RTF and true for serialized RTFD.
        const std::optional<QString> text =
            plainTextOfData(fixture(std::string("rtf/") + name + ".rtf"), false);
        ASSERT_TRUE(text.has_value());
        // Compares the exact text, line breaks included, as UTF-8 against the raw bytes of the
        // expected file.
        EXPECT_EQ(text->toStdString(), fixture(std::string("rtf/") + name + ".expected.txt").toStdString());
    }
}

TEST(FixtureRead, OtherProgramsTextsMatchTheirExpectedLines)
{
    QM_REQUIRE_FIXTURES();
    // These programs write empty paragraphs that the expected files leave out.
    for (const char *name : {"kota7_libre", "kota7_abiword"}) {
        SCOPED_TRACE(name);
        const std::optional<QString> text =
            plainTextOfData(fixture(std::string("rtf/noncocoa/") + name + ".rtf"), false);
        ASSERT_TRUE(text.has_value());
        const QString expected =
            QString::fromUtf8(fixture(std::string("rtf/noncocoa/") + name + ".expected.txt"));
        EXPECT_EQ(nonEmptyLines(*text), nonEmptyLines(expected));
    }
    const std::optional<QString> word = plainTextOfData(fixture("rtf/noncocoa/kota7_msword.rtf"), false);
    ASSERT_TRUE(word.has_value());
    EXPECT_TRUE(nonEmptyLines(*word).contains(QStringLiteral("This is a test file.")));
    const std::optional<QString> table = plainTextOfData(fixture("rtf/noncocoa/kota7_table-word.rtf"), false);
    ASSERT_TRUE(table.has_value());
    // Each cell must come out as a line of its own, since contains on a list compares whole items:
    // a line "Header A" would not satisfy "A".
    const QStringList cells = nonEmptyLines(*table);
    for (const char *cell : {"Text", "A", "I", "Blah", "R", "foo", "bar"})
        EXPECT_TRUE(cells.contains(QLatin1String(cell))) << cell;
}

TEST(FixtureRead, CocoaSamplesKeepTheirTextInEveryScript)
{
    QM_REQUIRE_FIXTURES();
    struct Row {
        const char *file;
        const char *needle;
    };
    // These needles are searched in the plain text, so unlike those of formatAt they may span
    // paragraphs, as the header and cell row of the table sample does. The TXT.rtf of a package is
    // read here as bare RTF, without its attachments.
    const Row rows[] = {
        {"rtf/apple_TextEdit_TestDocument_10.8.rtf", "öüäçæéêƒ©†¢∞§¶•ªº–—¡™£şğåŞĞÅČİŌƉƟ."},
        {"rtf/apple_TextEdit_TestDocument_10.8.rtf", "АБВГДЕабвгде\nΑΒΓΔΕΖαβγδεζ\n⅓⅔⅕℃℉"},
        {"rtf/apple_TextEdit_TestDocument_10.8.rtf", "⇐⇑⇒⇓⇧⇪⊂⊃⊆⊇"},
        {"rtf/apple_TextEdit_TestDocument_10.8.rtf",
         "このファイルを開いた後または保存した後で、別のアプリケーションによって変更されています。"},
        // The 10.3 writer uses Mac charsets: MacRoman bytes, Mac Japanese, Mac Korean.
        {"rtf/apple_CoreTextRTF_TestDocument.rtf", "öüäçæéêƒ©†¢∞§¶•ªº–—¡™£şğåŞĞÅČİŌƉƟ."},
        {"rtf/apple_CoreTextRTF_TestDocument.rtf", "⇐⇑⇒⇓⇧⇪⊂⊃⊆⊇"},
        {"rtf/apple_CoreTextRTF_TestDocument.rtf",
         "このファイルを開いた後または保存した後で、別のアプリケーションによって変更されています。"},
        {"rtf/apple_CoreTextRTF_TestDocument.rtf", "Left\tTabs\tEvery\tInch."},
        {"rtf/d0rianb_test-file.rtf", "Je suis un retour à la ligne souligné"},
        {"rtf/striprtf_pages_table_sample.rtf", "Header A\nHeader B\nHeader C\nA1\nB1\nC1"},
        {"rtfd/hesperides_Credits.rtfd/TXT.rtf", "Frédéric Diaz"},
        {"rtfd/hesperides_Credits.rtfd/TXT.rtf", "Copyright © 2002-2004"},
        {"rtfd/psmtabbarcontrol_ReadMe.rtfd/TXT.rtf", "developed by John Pannell, Positive Spin Media"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string(row.file) + ": " + row.needle);
        const std::optional<QString> text = plainTextOfData(fixture(row.file), false);
        ASSERT_TRUE(text.has_value());
        EXPECT_TRUE(text->contains(QString::fromUtf8(row.needle)));
    }
}

// The text of the loaded document must equal what plainTextOfData gives for the same bytes, so a
// change in how one of them treats breaks or skipped groups has to reach the other.
TEST(FixtureRead, EveryRtfSampleReadsIntoADocumentWithThePlainText)
{
    QM_REQUIRE_FIXTURES();
    std::vector<std::string> files = filesIn("rtf", ".rtf");
    for (const std::string &f : filesIn("rtf/noncocoa", ".rtf"))
        files.push_back(f);
    // Without a lower bound, an empty listing would let the loop pass with nothing read.
    ASSERT_GE(files.size(), 15u);
    for (const std::string &file : files) {
        SCOPED_TRACE(file);
        const QByteArray data = fixture(file);
        QTextDocument doc;
        ASSERT_TRUE(readRtf(data, doc));
        const std::optional<QString> text = plainTextOfData(data, false);
        ASSERT_TRUE(text.has_value());
        EXPECT_EQ(documentText(doc), *text);
        EXPECT_FALSE(text->isEmpty());
    }
}

TEST(FixtureRead, RtfdPackagesReadWithTheirAttachmentsBytesAndPositions)
{
    QM_REQUIRE_FIXTURES();
    struct Row {
        const char *package;
        const char *attachment;
        // Index of the attachment character in the text; a negative value leaves the place
        // unchecked.
        int position;
    };
    const Row rows[] = {
        {"rtfd/ryder_Credits.rtfd", "mutiny.jpg", 0},
        {"rtfd/hesperides_Credits.rtfd", "nousoft.jpg", 0},
        {"rtfd/psmtabbarcontrol_ReadMe.rtfd", "startpage.gif", -1},
        {"rtfd/apple_QTCoreVideo101_ReadMe.rtfd", "Pasted Graphic.tiff", 0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.package);
        QTextDocument doc;
        ASSERT_TRUE(readRtfdPackage(pathOf(row.package), doc));
        const QString text = documentText(doc);
        const qsizetype at = text.indexOf(QChar(QChar::ObjectReplacementCharacter));
        ASSERT_GE(at, 0);
        if (row.position >= 0) {
            EXPECT_EQ(at, row.position);
        }
        EXPECT_EQ(text.count(QChar(QChar::ObjectReplacementCharacter)), 1);
        // attachmentAt takes the index of the character itself, while the cursor below needs one
        // more, as charFormat looks backwards.
        const std::optional<FileWrapper> file = attachmentAt(doc, int(at));
        ASSERT_TRUE(file.has_value());
        EXPECT_EQ(file->fileName, QString::fromUtf8(row.attachment));
        EXPECT_EQ(file->contents, fixture(std::string(row.package) + "/" + row.attachment));
        // JPEG, GIF and the platform's pasted TIFF all show as pictures, not as file icons.
        QTextCursor c(&doc);
        c.setPosition(int(at) + 1);
        EXPECT_FALSE(c.charFormat().boolProperty(AttachmentIconProperty));
        // TXT.rtf alone must give the same text, attachment character included, so the placeholder
        // may not depend on the attached file being at hand.
        const std::optional<QString> plain = plainTextOfRtf(fixture(std::string(row.package) + "/TXT.rtf"));
        ASSERT_TRUE(plain.has_value());
        EXPECT_EQ(text, *plain);
    }
}

TEST(FixtureRead, PictureAttachmentsShowAtTheirStoredSize)
{
    QM_REQUIRE_FIXTURES();
    QTextDocument doc;
    ASSERT_TRUE(readRtfdPackage(pathOf("rtfd/hesperides_Credits.rtfd"), doc));
    QTextCursor c(&doc);
    // The picture is character 0, so its format is read from position 1.
    c.setPosition(1);
    const QTextImageFormat image = c.charFormat().toImageFormat();
    ASSERT_TRUE(image.isValid());
    // 20 twips make a point, so 1500 / 20 = 75.
    EXPECT_DOUBLE_EQ(image.width(), 75.0); // \width1500 twips
    EXPECT_DOUBLE_EQ(image.height(), 20.0);
    // The format only names the picture; the image itself must be stored in the document under
    // that name, or there would be nothing to draw.
    EXPECT_FALSE(doc.resource(QTextDocument::ImageResource, QUrl(image.name())).value<QImage>().isNull());
}

TEST(FixtureRead, SerializedRtfdSamplesGiveTextAndFont)
{
    QM_REQUIRE_FIXTURES();
    struct Row {
        const char *file;
        const char *text;
        const char *font;
        double points;
        bool underlined;
    };
    const Row rows[] = {
        {"rtfd/flat/kmjs_StyledText_Example1.flat-rtfd", "ExampleRTFText1\n", "Times-Bold", 18, false},
        {"rtfd/flat/kmjs_StyledText_Example2.flat-rtfd", "ExampleRTFText2", "ComicSansMS-Bold", 40, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.file);
        const QByteArray data = fixture(row.file);
        // The match is exact: the first sample ends in a newline and the second does not.
        EXPECT_EQ(plainTextOfData(data, true), QString::fromLatin1(row.text));
        EXPECT_EQ(plainTextOfData(data, false), std::nullopt) << "serialized RTFD is not RTF";
        QTextDocument doc;
        ASSERT_TRUE(readRtfd(data, doc));
        const QTextCharFormat f = formatAt(doc, QStringLiteral("Example"));
        // The property holds the font name with its style, such as Times-Bold, while Qt's weight
        // carries the bold separately; both must be set.
        EXPECT_EQ(f.stringProperty(RtfFontNameProperty), QLatin1String(row.font));
        EXPECT_EQ(f.fontWeight(), QFont::Bold);
        EXPECT_DOUBLE_EQ(f.fontPointSize(), row.points);
        EXPECT_EQ(f.fontUnderline(), row.underlined);
    }
}

// Both files go through the same checks, so each needle has to occur in both, and its first hit
// has to be the styled sample text.
TEST(FixtureRead, TextEditTestDocumentFormatting)
{
    QM_REQUIRE_FIXTURES();
    for (const char *file :
         {"rtf/apple_TextEdit_TestDocument_10.8.rtf", "rtf/apple_CoreTextRTF_TestDocument.rtf"}) {
        SCOPED_TRACE(file);
        QTextDocument doc;
        ASSERT_TRUE(readRtf(fixture(file), doc));
        EXPECT_EQ(formatAt(doc, QStringLiteral("Some bold text")).fontWeight(), QFont::Bold);
        // Bold must end with its own run and not spill into the italic text.
        EXPECT_FALSE(formatAt(doc, QStringLiteral("Some italic")).fontWeight() == QFont::Bold);
        EXPECT_TRUE(formatAt(doc, QStringLiteral("Some italic")).fontItalic());
        EXPECT_EQ(formatAt(doc, QStringLiteral("Superscript")).verticalAlignment(),
                  QTextCharFormat::AlignSuperScript);
        EXPECT_EQ(formatAt(doc, QStringLiteral("Subscript")).verticalAlignment(),
                  QTextCharFormat::AlignSubScript);
        EXPECT_TRUE(formatAt(doc, QStringLiteral("Single Underlined")).fontUnderline());
        const QTextCharFormat doubled = formatAt(doc, QStringLiteral("Double Underlined"));
        EXPECT_TRUE(doubled.fontUnderline());
        // Qt's underline flag cannot tell double from single, so the difference is kept in a
        // property of its own, which is 2 here.
        EXPECT_EQ(doubled.intProperty(RtfUnderlineProperty), 2);
        EXPECT_TRUE(formatAt(doc, QStringLiteral("Single Strikethrough")).fontStrikeOut());
        EXPECT_EQ(formatAt(doc, QStringLiteral("Red underline")).underlineColor(), QColor(255, 0, 0));
        const QColor purple = formatAt(doc, QStringLiteral("Purple text")).foreground().color();
        // Ranges leave room for different shades: 128, 0, 128 passes, and so does 150, 30, 200.
        EXPECT_GT(purple.red(), 100);
        EXPECT_GT(purple.blue(), 100);
        EXPECT_LT(purple.green(), 50);
        // The alignment is a set of flags, so the one bit is tested and not the whole value.
        EXPECT_TRUE(blockAt(doc, QStringLiteral("Centered.")).alignment() & Qt::AlignHCenter);
        EXPECT_TRUE(blockAt(doc, QStringLiteral("Right Justified.")).alignment() & Qt::AlignRight);
        const QList<QTextOption::Tab> rightTabs = blockAt(doc, QStringLiteral("Right\tTabs")).tabPositions();
        // first() needs a non-empty list, hence the fatal check. The checks below use value(0),
        // which on an empty list gives a default left tab and so fails without ending the test.
        ASSERT_FALSE(rightTabs.isEmpty());
        EXPECT_EQ(rightTabs.first().type, QTextOption::RightTab);
        EXPECT_EQ(blockAt(doc, QStringLiteral("Center\tTabs")).tabPositions().value(0).type,
                  QTextOption::CenterTab);
        // Qt has no tab type called decimal; its delimiter tab plays that part.
        EXPECT_EQ(blockAt(doc, QStringLiteral("Decimal\t")).tabPositions().value(0).type,
                  QTextOption::DelimiterTab);
        EXPECT_EQ(blockAt(doc, QStringLiteral("A paragraph with double line spacing")).lineHeightType(),
                  int(QTextBlockFormat::ProportionalHeight));
        const QTextCharFormat link = formatAt(doc, QStringLiteral("Link to Apple"));
        EXPECT_TRUE(link.isAnchor());
        EXPECT_TRUE(link.anchorHref().contains(QLatin1String("apple.com")))
            << link.anchorHref().toStdString();
        // The link must end with its own text and not run on to the end of the document.
        EXPECT_FALSE(formatAt(doc, QStringLiteral("Last line")).isAnchor());
    }
}

TEST(FixtureRead, CreditsFormattingAndLinks)
{
    QM_REQUIRE_FIXTURES();
    QTextDocument doc;
    ASSERT_TRUE(readRtf(fixture("rtf/sequel-ace_Credits.rtf"), doc));
    const QTextCharFormat heading = formatAt(doc, QStringLiteral("Current Developers"));
    EXPECT_EQ(heading.fontWeight(), QFont::Bold);
    EXPECT_DOUBLE_EQ(heading.fontPointSize(), 15);
    EXPECT_EQ(heading.foreground().color(), QColor(25, 25, 25));
    // The exact name and the family are kept apart: Qt picks the font by the family Lucida Grande,
    // while the property retains LucidaGrande-Bold.
    EXPECT_EQ(heading.stringProperty(RtfFontNameProperty), QLatin1String("LucidaGrande-Bold"));
    EXPECT_EQ(heading.fontFamilies().toStringList().value(0), QLatin1String("Lucida Grande"));
    EXPECT_TRUE(blockAt(doc, QStringLiteral("Current Developers")).alignment() & Qt::AlignHCenter);
    EXPECT_EQ(formatAt(doc, QStringLiteral("Harvey Lewis")).anchorHref(),
              QLatin1String("https://github.com/harveylewis"));
    EXPECT_EQ(formatAt(doc, QStringLiteral("Euan Williams")).anchorHref(),
              QLatin1String("https://github.com/EuanWilliams"));
    EXPECT_DOUBLE_EQ(formatAt(doc, QStringLiteral("Euan Williams")).fontPointSize(), 11);

    QTextDocument hermes;
    ASSERT_TRUE(readRtf(fixture("rtf/hermes_Credits.rtf"), hermes));
    // Counts changes of target, not fragments, since one link can be split where its formatting
    // changes. Fragments A, A, B count 2, and A, B, A count 3. Plain text in between leaves
    // lastHref as it is, so two successive links to one target count once.
    int links = 0;
    QString lastHref;
    for (QTextBlock b = hermes.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isAnchor() &&
                it.fragment().charFormat().anchorHref() != lastHref) {
                lastHref = it.fragment().charFormat().anchorHref();
                ++links;
            }
    EXPECT_EQ(links, 5);
}

TEST(FixtureRead, MixedCodePagesKeepFontsAndSizes)
{
    QM_REQUIRE_FIXTURES();
    QTextDocument doc;
    ASSERT_TRUE(readRtf(fixture("rtf/striprtf_issue_55_1.rtf"), doc));
    // The search succeeds only if the letter was decoded correctly, so a wrong code page shows up
    // as "not found" before the font is compared.
    const QTextCharFormat thai = formatAt(doc, QString::fromUtf8("เ"));
    EXPECT_EQ(thai.stringProperty(RtfFontNameProperty), QLatin1String("Thonburi"));
    EXPECT_DOUBLE_EQ(thai.fontPointSize(), 96);
    EXPECT_EQ(formatAt(doc, QString::fromUtf8("ü")).stringProperty(RtfFontNameProperty),
              QLatin1String("Helvetica"));

    QTextDocument french;
    ASSERT_TRUE(readRtf(fixture("rtf/d0rianb_test-file.rtf"), french));
    EXPECT_TRUE(formatAt(french, QStringLiteral("les")).fontUnderline());
    // Underlining must stay within its run, so a word outside it is checked as well.
    EXPECT_FALSE(formatAt(french, QStringLiteral("Bonjour")).fontUnderline());
}

TEST(FixtureRead, SamplesStoredBackAsRtfdReadTheSame)
{
    QM_REQUIRE_FIXTURES();
    // Viewing an entry stores it back: nothing read may be lost by writing it.
    std::vector<std::string> files = filesIn("rtf", ".rtf");
    for (const std::string &f : filesIn("rtf/noncocoa", ".rtf"))
        files.push_back(f);
    for (const std::string &file : files) {
        SCOPED_TRACE(file);
        QTextDocument doc;
        ASSERT_TRUE(readRtf(fixture(file), doc));
        QTextDocument again;
        // This trip goes through the serialized bytes, so it covers the wrapper format as well as
        // the RTF inside it.
        ASSERT_TRUE(readRtfd(writeRtfd(doc), again));
        // A fatal mismatch ends only the helper, so the remaining samples still run; a failed
        // ASSERT_TRUE above ends the whole test.
        qmtest::expectSameContent(doc, again);
    }
    for (const char *package :
         {"rtfd/ryder_Credits.rtfd", "rtfd/hesperides_Credits.rtfd", "rtfd/psmtabbarcontrol_ReadMe.rtfd",
          "rtfd/apple_QTCoreVideo101_ReadMe.rtfd"}) {
        SCOPED_TRACE(package);
        QTextDocument doc;
        ASSERT_TRUE(readRtfdPackage(pathOf(package), doc));
        // Packages skip the byte form: the wrapper made from the document is read back directly,
        // and its members are then at hand for the comparison below.
        const FileWrapper written = rtfdWrapperOf(doc);
        QTextDocument again;
        ASSERT_TRUE(readRtfdWrapper(written, again));
        qmtest::expectSameContent(doc, again);
        // The attachment's member is the very file of the package.
        for (const FileWrapper &member : written.children) {
            if (member.fileName != QLatin1String("TXT.rtf")) {
                // The path is built from the written name, so a renamed attachment fails as well
                // as a changed one.
                EXPECT_EQ(member.contents,
                          fixture(std::string(package) + "/" + member.fileName.toStdString()));
            }
        }
    }
}

TEST(FixtureRead, StrikeColoursAndOutlinesAreKept)
{
    QM_REQUIRE_FIXTURES();
    QTextDocument doc;
    ASSERT_TRUE(readRtf(fixture("rtf/apple_TextEdit_TestDocument_10.8.rtf"), doc));
    EXPECT_EQ(formatAt(doc, QStringLiteral("Red strikethrough")).colorProperty(RtfStrikeColorProperty),
              QColor(255, 0, 0));
    const QTextCharFormat outlined = formatAt(doc, QStringLiteral("Outlined text"));
    EXPECT_TRUE(outlined.boolProperty(RtfOutlineProperty));
    EXPECT_EQ(outlined.intProperty(RtfStrokeWidthProperty), 60);
    // The properties only record the outline; Qt draws it from the textOutline pen, so that must
    // be set too.
    EXPECT_NE(outlined.textOutline().style(), Qt::NoPen);
    // Text with another effect must not pick up the outline property.
    EXPECT_FALSE(formatAt(doc, QStringLiteral("NOTE: Shadowed")).boolProperty(RtfOutlineProperty));
}
