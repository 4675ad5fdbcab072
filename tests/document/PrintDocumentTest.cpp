// Printing: what is printed for a selection or the whole tree, on the page setup's paper, read back
// by poppler; the page setup's first use, a chosen layout, the locked case, and printing on a
// stand-in document.
#include "DocumentTestSupport.h"

#include "platform/print/PagePrinter.h"
#include "platform/ui/PageLayoutSheet.h"
#include "platform/ui/Resources.h"
#include "store/CipherRegistry.h"
#include "store/DocumentFile.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTest>
#include <QTextDocument>

#include <cmath>

#include <sys/stat.h>

using doctest::DocumentFixture;

namespace
{

class PrintDocument : public DocumentFixture
{
  protected:
    // Both hooks are static and outlive the test. The lambdas given to them hold locals of the
    // test body by reference, and those are gone by now, so the hooks are emptied before the base
    // fixture cleans up.
    void TearDown() override
    {
        DocumentPrinting::setPrintDeviceForTesting({});
        platform::ui::setBeepHandlerForTesting({});
        DocumentFixture::TearDown();
    }
};

QString popplerOutput(const QString &tool, QStringList arguments)
{
    QProcess process;
    process.start(tool, arguments);
    // A tool that is missing, takes more than 30 seconds or exits with an error gives an empty
    // string. The callers' checks then fail on the text or size they look for, not on the tool.
    return process.waitForFinished(30000) && process.exitCode() == 0
               ? QString::fromUtf8(process.readAllStandardOutput())
               : QString();
}

QString pdfText(const QString &path)
{
    return popplerOutput(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
}

// The first page's size in points as pdfinfo reads it from the file.
QSizeF pdfPageSize(const QString &path)
{
    const QString info = popplerOutput(QStringLiteral("pdfinfo"), {path});
    const QRegularExpressionMatch size =
        QRegularExpression(QStringLiteral("Page size:\\s+([0-9.]+) x ([0-9.]+) pts")).match(info);
    return size.hasMatch() ? QSizeF(size.captured(1).toDouble(), size.captured(2).toDouble()) : QSizeF();
}

// A stand-in document for printing alone: a tree, a lock and a page setup, no window.
class PrintingHost : public DocumentPrinting::Host
{
  public:
    platform::ui::Window *window() const override { return nullptr; }
    bool isLocked() const override { return locked; }
    const platform::print::PrintInfo &printInfo() override { return info; }
    void setPrintInfo(const platform::print::PrintInfo &changed) override
    {
        info = changed;
        ++stored;
    }
    std::shared_ptr<SecretEnumerator> recursiveSelectedSecretsEnumerator(bool recursive, bool onlyVisible,
                                                                         bool withFolders,
                                                                         bool) const override
    {
        auto all = std::make_shared<SecretEnumerator>();
        all->addSecretsFrom(root, recursive, false, onlyVisible, withFolders);
        return all;
    }
    void storeTextView() override { ++textStores; }
    QString displayName() const override { return QStringLiteral("Stand-in"); }
    void presentError(const QString &message, const QString &) override
    {
        ADD_FAILURE() << message.toStdString();
    }

    RootSecret::Ptr root = std::make_shared<RootSecret>();
    bool locked = false;
    platform::print::PrintInfo info;
    int stored = 0;
    int textStores = 0;
};

class PrintingOnAStandIn : public ::testing::Test
{
  protected:
    void TearDown() override
    {
        DocumentPrinting::setPrintDeviceForTesting({});
        platform::ui::setBeepHandlerForTesting({});
    }
};

bool popplerInstalled()
{
    return !QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty() &&
           !QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty();
}

} // namespace

TEST_F(PrintDocument, TheSelectionOrTheWholeVisibleTreeInOutlineOrder)
{
    QuillMarigoldDocument *document = makeDocument();
    // The expected text fixes order and spacing at once: a folder is followed by three line
    // breaks, an entry by four and the last item by two. In the whole tree A, A1, AB, AB1 show
    // that a folder comes before its contents and a subfolder is finished before B begins.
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
        document->selectSecrets(selection);
        const std::unique_ptr<QTextDocument> printout = document->printing().makePrintout();
        ASSERT_NE(printout, nullptr);
        EXPECT_EQ(printout->toPlainText(), QString::fromLatin1(row.text));
    }

    // Hidden secrets (a quick filter) are left out; with none visible nothing is printed.
    document->selectSecrets({});
    s["B1"]->setVisible(false);
    // The line breaks around the name matter: AB1 is still visible and contains B1, so a search
    // for the bare name would find it.
    EXPECT_FALSE(document->printing().makePrintout()->toPlainText().contains(QStringLiteral("\nB1\n")));
    // With B1 hidden already, these six make up the rest of the tree. The result is then null and
    // not an empty document, which callers have to check before they use it.
    for (const char *name : {"A", "A1", "AB", "AB1", "B", "E"})
        s[name]->setVisible(false);
    EXPECT_EQ(document->printing().makePrintout(), nullptr);
}

TEST_F(PrintDocument, PrintsOntoThePageSetupsPaperAndNotWhileLocked)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    QuillMarigoldDocument *document = makeDocument();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.pdf"));
    // The writer is made when printing asks for a device, so a null pointer afterwards shows that
    // printing never got that far. The test keeps ownership and hands out a raw pointer.
    std::unique_ptr<QPdfWriter> writer;
    DocumentPrinting::setPrintDeviceForTesting([&] {
        writer = std::make_unique<QPdfWriter>(path);
        return writer.get();
    });
    int beeps = 0;
    platform::ui::setBeepHandlerForTesting([&] { ++beeps; });

    document->setLocked(true);
    document->printing().printDocument(nullptr);
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(writer, nullptr) << "a locked document prints nothing";

    document->setLocked(false);
    document->printing().printDocument(nullptr);
    ASSERT_NE(writer, nullptr);
    // The writer is destroyed first, which closes the file; pdftotext might otherwise read an
    // unfinished PDF.
    writer.reset();
    const QString text = pdfText(path);
    // AB1 contains B1, so the search for B1 starts three characters after the start of AB1, just
    // past it. If no B1 follows, indexOf gives -1 and the comparison fails.
    EXPECT_LT(text.indexOf(QStringLiteral("AB1")),
              text.indexOf(QStringLiteral("B1"), text.indexOf("AB1") + 3));
    EXPECT_TRUE(text.contains(QStringLiteral("E")));
}

// Printing needs of the document only its Host: the gate, the text stored first, the visible tree.
TEST_F(PrintingOnAStandIn, PrintsWhatIsVisibleWhenUnlockedAndStoresOnlyAChangedLayout)
{
    // The rows also fix the order inside printDocument. A locked document stops before
    // storeTextView, so nothing is stored; with nothing visible the text has been stored once
    // before the printout turns out to be empty and no device is asked for.
    const struct {
        const char *name;
        bool locked;
        bool anythingVisible;
        int beeps;
        int printouts;
        int textStores;
    } rows[] = {
        {"unlocked", false, true, 0, 1, 1},
        {"locked: only a beep", true, true, 1, 0, 0},
        {"nothing visible: nothing is printed", false, false, 0, 0, 1},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        PrintingHost host;
        DocumentPrinting printing(host);
        const Secret::Ptr shown = doctest::add(host.root, false, QStringLiteral("Shown"));
        doctest::add(host.root, false, QStringLiteral("Hidden"))->setVisible(false);
        shown->setVisible(row.anythingVisible);
        host.locked = row.locked;
        int beeps = 0;
        int printouts = 0;
        platform::ui::setBeepHandlerForTesting([&] { ++beeps; });
        // Counts the request and gives no device, so the test sees how far printing came without
        // writing a file.
        DocumentPrinting::setPrintDeviceForTesting([&]() -> QPagedPaintDevice * {
            ++printouts;
            return nullptr;
        });
        EXPECT_EQ(printing.canPrint(), !row.locked);
        printing.printDocument(nullptr);
        EXPECT_EQ(beeps, row.beeps);
        EXPECT_EQ(printouts, row.printouts);
        EXPECT_EQ(host.textStores, row.textStores);
        // makePrintout does not look at the lock: the locked row gets its printout here too. The
        // lock is checked by printDocument, and canPrint reports it.
        if (row.anythingVisible) {
            const std::unique_ptr<QTextDocument> printout = printing.makePrintout();
            ASSERT_NE(printout, nullptr);
            EXPECT_TRUE(printout->toPlainText().contains(QStringLiteral("Shown")));
            EXPECT_FALSE(printout->toPlainText().contains(QStringLiteral("Hidden")));
        }
    }

    PrintingHost host;
    DocumentPrinting printing(host);
    printing.pageLayoutChosen(platform::print::pageLayoutOf(host.info));
    EXPECT_EQ(host.stored, 0) << "an unchanged layout is not stored";
    QPageLayout landscape = platform::print::pageLayoutOf(host.info);
    landscape.setOrientation(QPageLayout::Landscape);
    printing.pageLayoutChosen(landscape);
    EXPECT_EQ(host.stored, 1);
    EXPECT_EQ(host.info.orientation(), platform::print::Orientation::Landscape);
}

TEST_F(PrintDocument, FirstUseCountsAsAChangeAndOnlyAChangedLayoutIsOne)
{
    QuillMarigoldDocument *document = makeDocument();
    ASSERT_FALSE(document->isDocumentEdited());
    // The first call to printInfo() makes the page setup and so changes the document, although it
    // reads like a plain getter. A test that looks at isDocumentEdited() afterwards has to call it
    // once and then clear the change count.
    const platform::print::PrintInfo first = document->printInfo();
    EXPECT_TRUE(document->isDocumentEdited()) << "the first page setup is stored as a change";
    EXPECT_EQ(first.leftMargin(), 48);
    EXPECT_EQ(first.rightMargin(), 48);
    EXPECT_EQ(first.topMargin(), 60);
    EXPECT_EQ(first.bottomMargin(), 60);
    EXPECT_FALSE(first.isVerticallyCentered());

    document->updateChangeCount(platform::ui::ChangeKind::Cleared);
    document->printing().pageLayoutChosen(platform::print::pageLayoutOf(document->printInfo()));
    EXPECT_FALSE(document->isDocumentEdited()) << "OK on an unchanged layout changes nothing";

    QPageLayout landscape = platform::print::pageLayoutOf(document->printInfo());
    landscape.setOrientation(QPageLayout::Landscape);
    document->printing().pageLayoutChosen(landscape);
    EXPECT_TRUE(document->isDocumentEdited());
    EXPECT_EQ(document->printInfo().orientation(), platform::print::Orientation::Landscape);
}

// --- the page-layout sheet, driven through its controls

namespace
{

// Points per step of the sheet's margin fields, from the unit they show.
double pointsPerMarginUnit(const QDoubleSpinBox &box)
{
    // A point is 1/72 inch. A field that does not show inches is taken to show millimetres, 72 /
    // 25.4 or about 2.83 points each.
    return box.suffix().trimmed() == QStringLiteral("in") ? 72.0 : 72.0 / 25.4;
}

struct PageSheetRow {
    const char *name;
    std::function<void(platform::ui::PageLayoutSheet &sheet)> change;
    bool ok;
    bool edited;
    platform::print::Orientation orientation;
    // A negative value is a mark, not a margin: the expected margin is then worked out from the
    // value the sheet showed plus 10 of its own units.
    double topMargin; // in points; the others stay as they were in every row
    QSizeF paper;     // portrait paper in points; empty: the default paper
};

// GoogleTest finds this overload by argument-dependent lookup and prints a failing row by its name
// instead of its bytes.
void PrintTo(const PageSheetRow &row, std::ostream *os)
{
    *os << row.name;
}

const PageSheetRow pageSheetRows[] = {
    {"landscape_and_OK",
     [](auto &sheet) { QTest::mouseClick(sheet.landscapeButton(), Qt::LeftButton); },
     true,
     true,
     platform::print::Orientation::Landscape,
     60,
     {}},
    {"landscape_and_Cancel",
     [](auto &sheet) { QTest::mouseClick(sheet.landscapeButton(), Qt::LeftButton); },
     false,
     false,
     platform::print::Orientation::Portrait,
     60,
     {}},
    {"OK_on_what_was_shown", [](auto &) {}, true, false, platform::print::Orientation::Portrait, 60, {}},
    {"a_wider_top_margin",
     [](auto &sheet) { sheet.marginBox(1)->setValue(sheet.marginBox(1)->value() + 10); },
     true,
     true,
     platform::print::Orientation::Portrait,
     -10,
     {}},
    {"paper_A5",
     [](auto &sheet) {
         // A5 is 148 x 210 mm: 148 * 72 / 25.4 = 419.53 points and 210 * 72 / 25.4 = 595.28
         // points.
         sheet.paperSizeBox()->setCurrentIndex(sheet.paperSizeBox()->findText(QStringLiteral("A5")));
     },
     true, true, platform::print::Orientation::Portrait, 60, QSizeF(419.53, 595.28)},
};

class PageSheet : public PrintDocument, public testing::WithParamInterface<PageSheetRow>
{
};

} // namespace

TEST_P(PageSheet, TakesWhatTheUserChoseCountsItAndStoresIt)
{
    const PageSheetRow &row = GetParam();
    QuillMarigoldDocument *document = makeDocument();
    document->setPassword(QStringLiteral("pw"));
    // The order matters: this first printInfo() creates the setup and counts as a change, so the
    // count is cleared after it. Otherwise the rows that expect an unedited document would fail.
    const platform::print::PrintInfo before = document->printInfo();
    document->updateChangeCount(platform::ui::ChangeKind::Cleared);

    document->printing().runPageLayout(nullptr);
    auto *sheet = qobject_cast<platform::ui::PageLayoutSheet *>(document->window()->attachedSheet());
    ASSERT_NE(sheet, nullptr) << "the page setup is a sheet of the window";
    EXPECT_TRUE(sheet->portraitButton()->isChecked());
    for (QWidget *control :
         std::initializer_list<QWidget *>{sheet->paperSizeBox(), sheet->marginBox(0), sheet->marginBox(1),
                                          sheet->marginBox(2), sheet->marginBox(3)})
        EXPECT_FALSE(control->accessibleName().isEmpty());
    const double topShown = sheet->marginBox(1)->value();
    const double pointsPerUnit = pointsPerMarginUnit(*sheet->marginBox(1));
    row.change(*sheet);
    QTest::mouseClick(sheet->buttons()->button(row.ok ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel),
                      Qt::LeftButton);
    doctest::flushDeletes();
    EXPECT_EQ(document->window()->attachedSheet(), nullptr);

    EXPECT_EQ(document->isDocumentEdited(), row.edited);
    // The expected margin starts from the number shown, which is rounded to the box's decimals,
    // not from the 60 points behind it. If the box shows 21.17 mm, the result is 31.17 * 72 / 25.4
    // = 88.36 points.
    const double top = row.topMargin >= 0 ? row.topMargin : (topShown + 10) * pointsPerUnit;
    const auto expectPageSetup = [&](const platform::print::PrintInfo &info) {
        EXPECT_EQ(info.orientation(), row.orientation);
        // A changed margin went through the box's unit and gets a tolerance. The others are
        // compared exactly, since a conversion to the box's unit and back could leave them
        // slightly off 48 and 60.
        EXPECT_NEAR(info.topMargin(), top, 0.01);
        EXPECT_EQ(info.leftMargin(), 48) << "a margin the user left is kept exactly";
        EXPECT_EQ(info.rightMargin(), 48);
        EXPECT_EQ(info.bottomMargin(), 60);
        QSizeF paper = info.paperSize();
        // The size may lie on its side for landscape, so both sizes are turned upright first; the
        // orientation has its own check above.
        if (paper.width() > paper.height())
            paper.transpose();
        QSizeF expected = row.paper.isEmpty() ? before.paperSize() : row.paper;
        if (expected.width() > expected.height())
            expected.transpose();
        // Half a point leaves room for sizes in whole points: A5 as 420 x 595 is off by 0.47 and
        // 0.28.
        EXPECT_NEAR(paper.width(), expected.width(), 0.5);
        EXPECT_NEAR(paper.height(), expected.height(), 0.5);
    };
    {
        SCOPED_TRACE("the document's page setup");
        expectPageSetup(document->printInfo());
    }

    // The saved file carries it.
    const std::optional<QByteArray> file = document->encodeDocument();
    ASSERT_TRUE(file);
    const DocumentFile::Read read =
        DocumentFile::read(*file, QStringLiteral("pw"), standardCipherDictionary());
    ASSERT_EQ(read.status, ReadStatus::Ok);
    ASSERT_TRUE(read.printInfo);
    {
        SCOPED_TRACE("the page setup read back from the saved file");
        expectPageSetup(*read.printInfo);
    }

    // And the next printout is on that paper, the way round it lies.
    if (!popplerInstalled())
        GTEST_SKIP() << "poppler-utils are not installed";
    // The checks above have run before the skip, so a machine without poppler still covers the
    // sheet and the saved file.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.pdf"));
    std::unique_ptr<QPdfWriter> writer;
    DocumentPrinting::setPrintDeviceForTesting([&] {
        writer = std::make_unique<QPdfWriter>(path);
        return writer.get();
    });
    document->printing().printDocument(nullptr);
    ASSERT_NE(writer, nullptr);
    writer.reset();
    const QSizeF page = pdfPageSize(path);
    // A size that could not be read is caught first: with both sides -1 the comparison below would
    // be false and pass for portrait.
    ASSERT_FALSE(page.isEmpty());
    EXPECT_EQ(page.width() > page.height(), row.orientation == platform::print::Orientation::Landscape)
        << page.width() << " x " << page.height();
}

INSTANTIATE_TEST_SUITE_P(Rows, PageSheet, testing::ValuesIn(pageSheetRows),
                         [](const testing::TestParamInfo<PageSheetRow> &info) {
                             return std::string(info.param.name);
                         });

// Print to File through the print dialog: the printout holds the notes in the clear, so the file
// is the user's alone, and its text reads as it was typed.
TEST_F(PrintDocument, PrintToFileWritesAPrivatePdfThatReadsAsTyped)
{
    if (!popplerInstalled())
        GTEST_SKIP() << "poppler-utils are not installed";
    QuillMarigoldDocument *document = makeDocument();
    // The name contains fi and ffi, which fonts may draw as a single glyph; read back from the
    // PDF, they have to be separate letters again.
    s["E"]->setName(QStringLiteral("Wifi office"));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("printout.pdf"));
    // With the mask 022 an ordinary new file would get 0666 & ~022 = 0644, so a mode of 0600 must
    // come from the printing code and not from the tester's own mask. The mask belongs to the
    // whole process and is put back once the dialog is done.
    const mode_t oldMask = ::umask(022);

    document->printing().printDocument(nullptr);
    auto *dialog = qobject_cast<QPrintDialog *>(document->window()->attachedSheet());
    ASSERT_NE(dialog, nullptr) << "the print dialog is a sheet of the window";
    auto *printers = dialog->findChild<QComboBox *>(QStringLiteral("printers"));
    auto *fileName = dialog->findChild<QLineEdit *>(QStringLiteral("filename"));
    ASSERT_TRUE(printers && fileName) << "Qt's print dialog has its printer list and file field";
    const int toFile = printers->findText(QStringLiteral("Print to File (PDF)"));
    ASSERT_GE(toFile, 0);
    printers->setCurrentIndex(toFile);
    fileName->setText(path);
    dialog->accept();
    doctest::flushDeletes();
    ::umask(oldMask);

    struct stat status {
    };
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0) << "the printout was written";
    // The mask 07777 removes the file-type bits from st_mode and keeps the special bits, so a
    // set-user-ID or sticky bit would fail the check as well.
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    const QString text = pdfText(path);
    EXPECT_TRUE(text.contains(QStringLiteral("Wifi office"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("AB1")));
}
