// The document's printing: what is printed for a selection or the whole tree, on the page setup's
// paper, read back by poppler; the page setup's first use, a chosen layout, and the locked case.
#include "DocumentTestSupport.h"

#include "platform/print/PagePrinter.h"
#include "platform/ui/Resources.h"

#include <QPdfWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QTextDocument>

using doctest::DocumentFixture;

namespace
{

// The tests hand the document static hooks, a print device factory and a beep handler, whose
// lambdas capture locals of the test body by reference. That is why this fixture has a teardown of
// its own.
class PrintDocument : public DocumentFixture
{
  protected:
    void TearDown() override
    {
        // The test body has returned by now, so the captured locals are gone. Both hooks are
        // emptied before the base teardown gets to run any document code that could call them.
        QuillMarigoldDocument::setPrintDeviceForTesting({});
        platform::ui::setBeepHandlerForTesting({});
        DocumentFixture::TearDown();
    }
};

// Runs pdftotext with "-" as its output, which sends the text to standard output. A failed start,
// a non-zero exit code or more than 30 seconds gives a null string, and the order check in the
// caller then fails because both of its searches return -1.
QString pdfText(const QString &path)
{
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    return process.waitForFinished(30000) && process.exitCode() == 0
               ? QString::fromUtf8(process.readAllStandardOutput())
               : QString();
}

} // namespace

// The line breaks follow from the parts: a folder is its name and one break, an entry its name,
// two breaks and its note, and two more breaks separate neighbours. With empty notes, A then A1
// gives "A", three breaks, "A1", and A1 then AB has four between them.
TEST_F(PrintDocument, TheSelectionOrTheWholeVisibleTreeInOutlineOrder)
{
    QuillMarigoldDocument *document = makeDocument();
    const struct {
        const char *name;
        std::vector<std::string> selected;
        const char *text;
    } rows[] = {
        {"nothing selected: the whole tree",
         {},
         "A\n\n\nA1\n\n\n\nAB\n\n\nAB1\n\n\n\nB\n\n\nB1\n\n\n\nE\n\n"},
        {"two entries in different folders", {"A1", "B1"}, "A1\n\n\n\nB1\n\n"},
        {"a folder with its descendants", {"AB"}, "AB\n\n\nAB1\n\n"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<Secret::Ptr> selection;
        for (const std::string &name : row.selected)
            selection.push_back(s[name]);
        // An empty selection also clears what the previous row selected, so the row order does not
        // matter.
        document->selectSecrets(selection);
        const std::unique_ptr<QTextDocument> printout = document->makePrintout();
        ASSERT_NE(printout, nullptr);
        EXPECT_EQ(printout->toPlainText(), QString::fromLatin1(row.text));
    }

    // Hidden secrets (a quick filter) are left out; with none visible nothing is printed.
    document->selectSecrets({});
    s["B1"]->setVisible(false);
    // The line breaks around the name matter: AB1 is still printed and ends in "B1", so a bare
    // search would find it.
    EXPECT_FALSE(document->makePrintout()->toPlainText().contains(QStringLiteral("\nB1\n")));
    for (const char *name : {"A", "A1", "AB", "AB1", "B", "E"})
        s[name]->setVisible(false);
    // B1 is hidden already, so this hides the rest. The result is then a null pointer, not an
    // empty document.
    EXPECT_EQ(document->makePrintout(), nullptr);
}

TEST_F(PrintDocument, PrintsOntoThePageSetupsPaperAndNotWhileLocked)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    QuillMarigoldDocument *document = makeDocument();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.pdf"));
    std::unique_ptr<QPdfWriter> writer;
    // The test owns the writer and the document only gets a raw pointer. The factory running at
    // all is what makes the writer non-null, which the locked case relies on.
    QuillMarigoldDocument::setPrintDeviceForTesting([&] {
        writer = std::make_unique<QPdfWriter>(path);
        return writer.get();
    });
    int beeps = 0;
    platform::ui::setBeepHandlerForTesting([&] { ++beeps; });

    document->setLocked(true);
    document->printDocument(nullptr);
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(writer, nullptr) << "a locked document prints nothing";

    document->setLocked(false);
    document->printDocument(nullptr);
    ASSERT_NE(writer, nullptr);
    // Destroying the writer closes the file, so that pdftotext reads a complete PDF.
    writer.reset();
    const QString text = pdfText(path);
    // "B1" is also the tail of "AB1", so the second search starts three characters after the first
    // hit. With AB1 at 10 it starts at 13 and skips the false hit at 11. A missing B1 gives -1 and
    // fails the comparison.
    EXPECT_LT(text.indexOf(QStringLiteral("AB1")),
              text.indexOf(QStringLiteral("B1"), text.indexOf("AB1") + 3));
    EXPECT_TRUE(text.contains(QStringLiteral("E")));
}

TEST_F(PrintDocument, FirstUseCountsAsAChangeAndOnlyAChangedLayoutIsOne)
{
    QuillMarigoldDocument *document = makeDocument();
    ASSERT_FALSE(document->isDocumentEdited());
    // Asking for the page setup is itself the first use: the document is unedited just before this
    // call and edited just after it.
    const platform::print::PrintInfo first = document->printInfo();
    EXPECT_TRUE(document->isDocumentEdited()) << "the first page setup is stored as a change";
    EXPECT_EQ(first.leftMargin(), 48);
    EXPECT_EQ(first.rightMargin(), 48);
    EXPECT_EQ(first.topMargin(), 60);
    EXPECT_EQ(first.bottomMargin(), 60);
    EXPECT_FALSE(first.isVerticallyCentered());

    // The page setup exists from here on, so reading it again leaves the cleared state alone and
    // the checks below see only what the chosen layout does.
    document->updateChangeCount(platform::ui::ChangeKind::Cleared);
    document->pageLayoutChosen(platform::print::pageLayoutOf(document->printInfo()));
    EXPECT_FALSE(document->isDocumentEdited()) << "OK on an unchanged layout changes nothing";

    QPageLayout landscape = platform::print::pageLayoutOf(document->printInfo());
    landscape.setOrientation(QPageLayout::Landscape);
    document->pageLayoutChosen(landscape);
    EXPECT_TRUE(document->isDocumentEdited());
    EXPECT_EQ(document->printInfo().orientation(), platform::print::Orientation::Landscape);
}
