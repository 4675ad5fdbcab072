// A page setup reaches Qt's page layouts and back without changing what the user left alone, and
// text printed with it lands on pages of its paper, inside its margins, read back by poppler.
#include "platform/print/PagePrinter.h"

#include <QFile>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>

using namespace platform::print;

namespace
{

// Sizes and margins are in points. The margins come as left, right, top, bottom, unlike QMarginsF,
// which takes left, top, right, bottom. The paper is given as it lies, so a landscape Letter is
// 792 by 612.
PrintInfo pageSetup(QSizeF paper, Orientation orientation, double left, double right, double top,
                    double bottom)
{
    PrintInfo info;
    info.setPaperSize(paper);
    info.setOrientation(orientation);
    info.setLeftMargin(left);
    info.setRightMargin(right);
    info.setTopMargin(top);
    info.setBottomMargin(bottom);
    return info;
}

// What poppler says of a PDF: its text, or one of pdfinfo's lines.
QString popplerOutput(const QString &tool, const QStringList &arguments)
{
    // Gives an empty string when the tool cannot start, runs longer than 30 seconds or exits with
    // an error; the callers' searches for expected text then fail.
    QProcess process;
    process.start(tool, arguments);
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Both tools are looked up on the PATH, though some tests use one of them, so a machine with half
// of the pair skips them all.
bool havePoppler()
{
    return !QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty() &&
           !QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty();
}

} // namespace

TEST(PageLayout, FollowsPaperOrientationAndMargins)
{
    const struct {
        const char *name;
        PrintInfo info;
        // Qt keeps the page size upright and the orientation apart from it, so the lying 792 by
        // 612 paper is expected back as 612 by 792 plus Landscape.
        QSizeF upright;
        QPageLayout::Orientation orientation;
    } rows[] = {
        {"A4 portrait",
         pageSetup({595, 842}, Orientation::Portrait, 48, 48, 60, 60),
         {595, 842},
         QPageLayout::Portrait},
        {"Letter landscape, paper lying",
         pageSetup({792, 612}, Orientation::Landscape, 72, 36, 90, 18),
         {612, 792},
         QPageLayout::Landscape},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const QPageLayout layout = pageLayoutOf(row.info);
        EXPECT_EQ(layout.orientation(), row.orientation);
        const QSizeF upright = layout.pageSize().size(QPageSize::Point);
        // One point of tolerance leaves room for Qt matching the paper to a standard size: A4 is
        // about 595.28 by 841.89 points, not exactly 595 by 842. The margins below have no such
        // excuse and must agree exactly.
        EXPECT_NEAR(upright.width(), row.upright.width(), 1);
        EXPECT_NEAR(upright.height(), row.upright.height(), 1);
        const QMarginsF margins = layout.margins(QPageLayout::Point);
        EXPECT_DOUBLE_EQ(margins.left(), row.info.leftMargin());
        EXPECT_DOUBLE_EQ(margins.right(), row.info.rightMargin());
        EXPECT_DOUBLE_EQ(margins.top(), row.info.topMargin());
        EXPECT_DOUBLE_EQ(margins.bottom(), row.info.bottomMargin());
    }
}

TEST(PageLayout, AnUnchangedLayoutKeepsTheStoredBytesAChangedOneTakesItsValues)
{
    // The fractional paper size and the 48.3 margin are values that a trip through whole points
    // would change, so writing the layout's numbers back blindly would show in the archived bytes.
    PrintInfo info = pageSetup({595.2756, 841.8898}, Orientation::Portrait, 48.3, 48, 60, 60);
    const std::optional<PrintInfo> read = PrintInfo::fromArchivedData(info.archivedData());
    ASSERT_TRUE(read);
    PrintInfo untouched = *read;
    // Applies the layout made from the same info, as when a page dialog is accepted without an
    // edit; it has to leave the archive byte for byte as it was.
    applyPageLayout(untouched, pageLayoutOf(untouched));
    EXPECT_EQ(untouched.archivedData(), read->archivedData());

    // Four different margins, in the order left, top, right, bottom, so that two swapped sides
    // would show in the checks below.
    QPageLayout chosen(QPageSize(QPageSize::Letter), QPageLayout::Landscape, QMarginsF(10, 20, 30, 40),
                       QPageLayout::Point);
    PrintInfo changed = *read;
    applyPageLayout(changed, chosen);
    EXPECT_EQ(changed.orientation(), Orientation::Landscape);
    // Letter is 612 by 792 upright; the stored paper size takes the orientation in, so the width
    // is now 792.
    EXPECT_NEAR(changed.paperSize().width(), 792, 0.5);
    EXPECT_NEAR(changed.paperSize().height(), 612, 0.5);
    EXPECT_DOUBLE_EQ(changed.leftMargin(), 10);
    EXPECT_DOUBLE_EQ(changed.topMargin(), 20);
    EXPECT_DOUBLE_EQ(changed.rightMargin(), 30);
    EXPECT_DOUBLE_EQ(changed.bottomMargin(), 40);
    // Archiving once more shows that the new values replace the stored ones and do not live in the
    // object alone.
    const std::optional<PrintInfo> again = PrintInfo::fromArchivedData(changed.archivedData());
    ASSERT_TRUE(again);
    EXPECT_DOUBLE_EQ(again->leftMargin(), 10);
    EXPECT_EQ(again->orientation(), Orientation::Landscape);
}

TEST(PageLayout, AScaleOfZeroOrLessPrintsAtFullSize)
{
    // NaN is a case of its own: it compares false with every number, so a test for scale <= 0
    // would let it through.
    for (const double scale : {0.0, -2.0, std::nan("")}) {
        PrintInfo info;
        info.setScalingFactor(scale);
        EXPECT_DOUBLE_EQ(effectiveScale(info), 1.0) << scale;
    }
    PrintInfo half;
    half.setScalingFactor(0.5);
    EXPECT_DOUBLE_EQ(effectiveScale(half), 0.5);
}

TEST(PagePrinter, TextFlowsOverPagesOfThePaperInOrder)
{
    // GTEST_SKIP returns from the function it stands in, so the check has to be in the test body
    // and not inside havePoppler.
    if (!havePoppler())
        GTEST_SKIP() << "pdftotext/pdfinfo (poppler-utils) are not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const struct {
        const char *name;
        PrintInfo info;
        const char *pageSize; // as pdfinfo prints it
    } rows[] = {
        {"A4 portrait", pageSetup({595, 842}, Orientation::Portrait, 48, 48, 60, 60), "595 x 842 pts"},
        {"Letter landscape", pageSetup({792, 612}, Orientation::Landscape, 48, 48, 60, 60), "792 x 612 pts"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        QTextDocument document;
        QTextCursor cursor(&document);
        cursor.insertText(QStringLiteral("First heading\n"));
        // Enough lines to overflow either page: the landscape sheet has 612 - 120 = 492 points
        // between its margins, so 200 lines would fit on one page only at under 2.5 points each.
        for (int line = 0; line < 200; ++line)
            cursor.insertText(QStringLiteral("Line %1 of a long entry\n").arg(line));
        cursor.insertText(QStringLiteral("Second heading"));

        const QString path = dir.filePath(QString::fromLatin1(row.name) + QStringLiteral(".pdf"));
        int pages = 0;
        {
            // The inner scope destroys the writer before poppler opens the path, so the PDF is
            // finished and closed by then.
            QPdfWriter writer(path);
            // At 300 dots per inch one point is 300 / 72, about 4.17, device units. pdfinfo must
            // still report the paper in points, which shows that the conversion is right.
            writer.setResolution(300);
            pages = printTextDocument(document, row.info, writer);
        }
        EXPECT_GT(pages, 1) << "a long entry breaks across pages";
        const QString info = popplerOutput(QStringLiteral("pdfinfo"), {path});
        EXPECT_TRUE(info.contains(QString::fromLatin1(row.pageSize))) << info.toStdString();
        // pdfinfo pads its columns, hence the run of spaces, and the line end after the number
        // keeps a count of 5 from matching 53.
        EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+%1\\n").arg(pages))))
            << info.toStdString();
        const QString text = popplerOutput(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
        // indexOf gives -1 for missing text. The chain of comparisons catches that as well as a
        // wrong order, since a missing middle or last part can not be greater than the one before
        // it.
        const qsizetype first = text.indexOf(QStringLiteral("First heading"));
        const qsizetype middle = text.indexOf(QStringLiteral("Line 150 of a long entry"));
        const qsizetype last = text.indexOf(QStringLiteral("Second heading"));
        EXPECT_GE(first, 0);
        EXPECT_GT(middle, first);
        EXPECT_GT(last, middle);
        // pdftotext ends a page with a form feed, the last one included, so the count equals the
        // page total and not one less.
        EXPECT_EQ(text.count(QChar(u'\f')), pages) << "one form feed after each page";
    }
}

TEST(PagePrinter, TextStaysInsideTheMarginsAndScales)
{
    if (!havePoppler())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    QTemporaryDir dir;
    // Prints one word at the given scale and returns its box on the page in points. EXPECT is used
    // inside because ASSERT contains a plain return, which does not compile in a function with a
    // result. Without a match the captures are empty and the box is all zeros, so the position
    // checks fail too.
    const auto boxOfWord = [&](double scale, const QString &name) {
        QTextDocument document;
        QFont font = document.defaultFont();
        // A fixed size keeps the box independent of the machine's default font size.
        font.setPointSizeF(12);
        document.setDefaultFont(font);
        document.setPlainText(QStringLiteral("Word"));
        PrintInfo info = pageSetup({595, 842}, Orientation::Portrait, 100, 48, 150, 60);
        // Vertical centring would move this single line down the page and hide whether the top
        // margin is kept.
        info.setVerticallyCentered(false);
        info.setScalingFactor(scale);
        const QString path = dir.filePath(name);
        {
            QPdfWriter writer(path);
            writer.setResolution(300);
            printTextDocument(document, info, writer);
        }
        // -bbox gives each word's box in points from the top left of the page.
        const QString html =
            popplerOutput(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), path, QStringLiteral("-")});
        const QRegularExpression word(QStringLiteral(
            "xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">Word<"));
        const QRegularExpressionMatch match = word.match(html);
        EXPECT_TRUE(match.hasMatch()) << html.toStdString();
        return QRectF(QPointF(match.captured(1).toDouble(), match.captured(2).toDouble()),
                      QPointF(match.captured(3).toDouble(), match.captured(4).toDouble()));
    };
    const QRectF full = boxOfWord(1, QStringLiteral("full.pdf"));
    const QRectF doubled = boxOfWord(2, QStringLiteral("double.pdf"));
    // The word must start at or right of the 100 point margin; the 10 points above that allow for
    // the glyph's own offset, and the 20 at the top for the space within the line.
    EXPECT_GE(full.left(), 100);
    EXPECT_LT(full.left(), 110);
    EXPECT_GE(full.top(), 150);
    EXPECT_LT(full.top(), 170);
    // The ratios compare the same word at scale 2 and 1. The 0.15 tolerance accepts 1.85 to 2.15,
    // room for rounding of glyph sizes and printed coordinates.
    EXPECT_NEAR(doubled.height() / full.height(), 2.0, 0.15);
    EXPECT_NEAR(doubled.width() / full.width(), 2.0, 0.15);
}

// --- what a printout reads back as, and the file it is written to

namespace
{

// Words in which fonts join letters into one glyph ("fi", "fl", "ffi", "ff").
const QString kLigatureWords = QStringLiteral("Wifi office fluffy affine");

// Includes the set-id and sticky bits, so an unexpected one shows too. A file that cannot be
// examined gives 0, which no check here takes for the wanted mode.
mode_t modeOf(const QString &path)
{
    struct stat status {
    };
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 07777 : 0;
}

} // namespace

TEST(PagePrinter, PrintedTextReadsBackAsTypedWithoutLigatures)
{
    if (!havePoppler())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("words.pdf"));
    QTextDocument document;
    QTextCursor cursor(&document);
    // The same words go in twice, in the default font and in a serif one, because whether letters
    // are joined depends on the font.
    cursor.insertText(kLigatureWords + QLatin1Char('\n'));
    QTextCharFormat serif;
    serif.setFontFamilies({QStringLiteral("serif")});
    serif.setFontPointSize(14);
    cursor.insertText(kLigatureWords, serif);
    {
        QPdfWriter writer(path);
        writer.setResolution(300);
        ASSERT_EQ(printTextDocument(document, PrintInfo(), writer), 1);
    }
    const QString text = popplerOutput(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
    // Both copies must come back letter by letter: a joined glyph extracted as one character would
    // break the match and lower the count.
    EXPECT_EQ(text.count(kLigatureWords), 2) << text.toStdString();
    // The Unicode characters for ff, fi, fl, ffi and ffl, in this order.
    for (const char16_t ligature : {u'\uFB00', u'\uFB01', u'\uFB02', u'\uFB03', u'\uFB04'})
        EXPECT_FALSE(text.contains(QChar(ligature))) << text.toStdString();
}

TEST(PagePrinter, APdfPrintoutIsAPrivateFileFromItsFirstByte)
{
    if (!havePoppler())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    QTemporaryDir dir;
    // Under a mask of 022 an ordinary new file gets 0644, so a result of 0600 has to come from the
    // printing code and not from a strict environment. The mask belongs to the whole process,
    // hence the saved value.
    const mode_t oldMask = ::umask(022);
    const struct {
        const char *name;
        bool existsBefore;
    } rows[] = {{"a new file", false}, {"replacing a file others could read", true}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const QString path = dir.filePath(QString::fromLatin1(row.name) + QStringLiteral(".pdf"));
        if (row.existsBefore) {
            QFile old(path);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("old");
            old.close();
            // Set explicitly, so the old file is readable by others whatever the mask was. Keeping
            // the mode of the replaced file would then fail the 0600 check.
            ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0644), 0);
        }
        QTextDocument document;
        document.setPlainText(QStringLiteral("PIN 1234"));
        const platform::files::SaveResult result =
            printTextDocumentToPdf(document, PrintInfo(), path, QStringLiteral("Bank"), 300);
        ASSERT_TRUE(result.ok()) << result.errorText.toStdString();
        EXPECT_EQ(modeOf(path), 0600u);
        EXPECT_TRUE(popplerOutput(QStringLiteral("pdftotext"), {path, QStringLiteral("-")})
                        .contains(QStringLiteral("PIN 1234")));
        EXPECT_TRUE(popplerOutput(QStringLiteral("pdfinfo"), {path}).contains(QStringLiteral("Bank")))
            << "titled as the document";
    }
    // A folder that is not there: nothing is written, and the system's reason is given.
    QTextDocument document;
    document.setPlainText(QStringLiteral("PIN 1234"));
    const platform::files::SaveResult missing = printTextDocumentToPdf(
        document, PrintInfo(), dir.filePath(QStringLiteral("nowhere/out.pdf")), QString(), 300);
    EXPECT_FALSE(missing.ok());
    // The expected words come from strerror for ENOENT, not from a literal, so the check holds in
    // whatever language the system reports its errors.
    EXPECT_TRUE(missing.errorText.contains(QString::fromLocal8Bit(std::strerror(ENOENT))))
        << missing.errorText.toStdString();
    ::umask(oldMask);
}
