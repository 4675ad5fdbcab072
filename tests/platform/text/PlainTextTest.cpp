// The plain text of notes beside the document the full reader makes of the same bytes: the
// characters must be the same for every input, whole or cut off anywhere, with or without tables.
#include "platform/text/PlainText.h"
#include "platform/text/FileWrapper.h"
#include "platform/text/RichText.h"
#include "support/Fixtures.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

using namespace platform::text;

namespace
{

// The full reader's characters, or nullopt where it reads no document.
std::optional<QString> documentTextOf(const QByteArray &data, bool isRTFD)
{
    // Nullopt keeps "not readable" apart from a readable document without text, which gives an
    // empty string.
    QTextDocument document;
    if (!(isRTFD ? readRtfd(data, document) : readRtf(data, document)))
        return std::nullopt;
    return plainTextOfDocument(document);
}

// Optionals are compared, so both readers must also agree on which data they refuse.
void expectSameAsDocument(const QByteArray &data, bool isRTFD)
{
    EXPECT_EQ(plainTextOfData(data, isRTFD), documentTextOf(data, isRTFD));
}

// The whole data and its beginnings cut at about a hundred places (every byte of short data):
// groups, destinations, tables and lists left open at every kind of place.
void expectSameAsDocumentCutAnywhere(const QByteArray &data, bool isRTFD)
{
    expectSameAsDocument(data, isRTFD);
    // Under 194 bytes the step is 1 and every length is tried. For 10000 bytes it is 10000 / 97 =
    // 103, which makes 98 cuts. The max keeps data shorter than 97 bytes from giving a step of 0
    // and an endless loop.
    const qsizetype step = std::max<qsizetype>(1, data.size() / 97);
    for (qsizetype cut = 0; cut < data.size(); cut += step) {
        SCOPED_TRACE(cut);
        expectSameAsDocument(data.left(cut), isRTFD);
    }
}

QByteArray contentsOf(const QString &path)
{
    // A file that cannot be opened looks like an empty one, so a caller that depends on the
    // contents has to check for that.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The RTF below a folder: .rtf files, and the TXT.rtf of each .rtfd package.
QStringList rtfFilesBelow(const QString &folder)
{
    QStringList paths;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // QDir::Files lists no folders, and a flat file ending in .rtfd does not match this
        // suffix. What is left are plain RTF files and the ones inside packages.
        if (path.endsWith(QLatin1String(".rtf")))
            paths << path;
    }
    // The iterator promises no order; sorting makes the runs and their traces repeatable.
    paths.sort();
    return paths;
}

} // namespace

TEST(PlainText, EdgesOfTheTextWithoutTablesReadAsTheDocument)
{
    // Small inputs on the borders between the direct text path and the one for tables: markers,
    // cells and breaks in unusual places. Most are short enough to be cut at every byte, which
    // also splits control words and escapes in the middle.
    const struct {
        const char *name;
        QByteArray rtf;
    } rows[] = {
        {"empty", "{\\rtf1}"},
        {"empty paragraphs", "{\\rtf1 \\par\\par\\par}"},
        {"a marker in the middle of its paragraph",
         "{\\rtf1 one\\par two {\\listtext 1.\\tab}three\\par four}"},
        {"markers of the last paragraph", "{\\rtf1 a\\par {\\listtext x}{\\listtext y}b}"},
        {"an empty marker", "{\\rtf1 {\\listtext}item\\par}"},
        {"a marker in a note", "{\\rtf1 a{\\footnote n\\par {\\listtext 1.}m}b\\par c}"},
        {"a marker of a known list among unknown ones",
         "{\\rtf1{\\*\\listtable{\\list{\\listlevel\\levelnfc23{\\leveltext\\'01\\'95;}}\\listid7}}"
         "{\\*\\listoverridetable{\\listoverride\\listid7\\ls1}}\\ls1 {\\listtext -}a\\par\\pard\\ls2 "
         "{\\listtext +}b\\par\\pard {\\listtext *}c}"},
        {"a marker before a table", "{\\rtf1 {\\listtext 1.}\\trowd\\cellx100 \\intbl a\\cell\\row\\pard b}"},
        {"a marker inside a cell",
         "{\\rtf1 x\\par\\trowd\\cellx100 \\intbl {\\listtext 1.}a\\cell\\row\\pard b}"},
        {"text before a table",
         "{\\rtf1 before\\par\\trowd\\cellx100\\cellx200 \\intbl a\\cell b\\cell\\row\\pard after}"},
        {"a paragraph in a table without cells", "{\\rtf1 a\\par\\intbl b\\par\\pard c}"},
        {"the last paragraph in a table", "{\\rtf1 a\\par\\intbl b}"},
        {"a nested table",
         "{\\rtf1 \\intbl a\\cell{\\itap2 b\\nestcell{\\*\\nesttableprops\\nestrow}}\\cell\\row}"},
        {"merged cells",
         "{\\rtf1 \\trowd\\clmgf\\cellx100\\clmrg\\cellx200 \\intbl a\\cell b\\cell\\row\\pard c}"},
        {"a row end outside tables", "{\\rtf1 a\\row b\\nestrow c}"},
        {"a cell end outside tables", "{\\rtf1 a\\cell b}"},
        {"attachments and pictures",
         "{\\rtf1 x{{\\NeXTGraphic a.png \\width20 \\height20\n}\xac}y{\\pict\\pngblip 89504e47}z}"},
        {"breaks that arrive as characters", "{\\rtf1\\uc0 a\\u13 b\\'0dc\\u8233 d\\u10 e\\u64976 f}"},
        {"long runs and paragraphs",
         "{\\rtf1 " + QByteArray(5000, 'a') + "\\par " + QByteArray(70000, 'b') + "}"},
        {"text in many code pages",
         "{\\rtf1\\ansi\\ansicpg1252{\\fonttbl\\f0 A;\\f1\\fcharset128 J;\\f2\\fcharset204 C;}"
         "\\f0 \\'e9\\f1 \\'82\\'a0\\f2 \\'c0\\f0 \\u8804?}"},
        {"truncated in a table", "{\\rtf1 a\\par\\trowd\\cellx100 \\intbl b\\cell c"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // The row of long runs holds 75013 bytes and is therefore cut every 773 bytes, inside both
        // of its paragraphs.
        expectSameAsDocumentCutAnywhere(row.rtf, false);
    }
}

TEST(PlainText, AppendsToTheTextItIsGivenAndLeavesItAsItWasOnFailure)
{
    // Text already present shows both that the result is appended and that a failure does not
    // clear the target.
    const QString before = QStringLiteral("kept ");
    const struct {
        const char *name;
        QByteArray data;
        bool isRTFD;
        // Nullopt marks data that must be refused.
        std::optional<QString> appended;
    } rows[] = {
        {"text", "{\\rtf1 a\\par b}", false, QStringLiteral("a\nb")},
        {"a table read again through its cells",
         "{\\rtf1 a\\par\\trowd\\cellx100 \\intbl b\\cell\\row\\pard c}", false, QStringLiteral("a\n\nb\nc")},
        {"not RTF", "plain", false, std::nullopt},
        {"nested too deep", "{\\rtf1 " + QByteArray(1000, '{') + "x}", false, std::nullopt},
        {"RTF where RTFD is wanted", "{\\rtf1 a}", true, std::nullopt},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        QString text = before;
        // The three checks tie the two entry points together. For the table row the text grows
        // from "kept " to "kept a", an empty line, "b" and "c"; for refused data value_or gives an
        // empty string, so half-read characters left behind would fail.
        EXPECT_EQ(appendPlainTextOfData(row.data, row.isRTFD, text), row.appended.has_value());
        EXPECT_EQ(text, before + row.appended.value_or(QString()));
        EXPECT_EQ(plainTextOfData(row.data, row.isRTFD), row.appended);
    }
}

TEST(PlainText, SampleFilesReadAsTheDocumentWholeAndCut)
{
    QM_REQUIRE_FIXTURES();
    const QString fixtures = QString::fromStdString(qmtest::fixturesDir().string());
    const QStringList rtf = rtfFilesBelow(fixtures);
    // A floor on the count, so that a wrong or empty folder does not let the loop pass without
    // comparing anything.
    ASSERT_GE(rtf.size(), 20);
    for (const QString &path : rtf) {
        SCOPED_TRACE(path.toStdString());
        expectSameAsDocumentCutAnywhere(contentsOf(path), false);
    }
    const QStringList flat = QDir(fixtures + QStringLiteral("/rtfd/flat")).entryList(QDir::Files);
    ASSERT_FALSE(flat.isEmpty());
    for (const QString &name : flat) {
        SCOPED_TRACE(name.toStdString());
        // These files hold a whole RTFD in one stream, so they go through the RTFD reader, and a
        // cut may fall in the wrapper as well as in the RTF inside it.
        expectSameAsDocumentCutAnywhere(contentsOf(fixtures + QStringLiteral("/rtfd/flat/") + name), true);
    }
}

TEST(PlainText, FuzzSeedsReadAsTheDocumentWholeAndCut)
{
    // The macro is a string literal joined to the path at compile time, so the seeds are found
    // whatever folder the test runs in.
    const QString seeds = QStringLiteral(QM_SOURCE_DIR "/fuzz/seeds");
    const QStringList rtf = rtfFilesBelow(seeds);
    ASSERT_GE(rtf.size(), 2);
    for (const QString &path : rtf) {
        SCOPED_TRACE(path.toStdString());
        expectSameAsDocumentCutAnywhere(contentsOf(path), false);
    }
    for (const char *name : {"/rtfd/small.rtfd", "/rtfd_package/small.rtfd"}) {
        SCOPED_TRACE(name);
        const QByteArray data = contentsOf(seeds + QLatin1String(name));
        // Without this a missing seed would be read as empty data, and two readers agreeing on
        // nothing would pass.
        ASSERT_FALSE(data.isEmpty());
        expectSameAsDocumentCutAnywhere(data, true);
    }
}
