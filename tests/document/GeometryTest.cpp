// Window frames between the file header's coordinates (origin at the bottom left of the primary
// screen, y up) and Qt's (top left, y down), keeping windows on a screen, and the split widths.
#include "DocumentTestSupport.h"

#include <QScreen>
#include <QSplitter>

using doctest::DocumentFixture;

// One window seen both ways: header and qt describe the same frame, measured against the primary
// screen. The row is converted in both directions, so its header values have to be whole numbers;
// a rounded fraction would not come back as it was.
struct FrameCase {
    const char *name;
    QRect primary;
    QRectF header;
    QRect qt;
};

class FrameConversion : public ::testing::TestWithParam<FrameCase>
{
};

TEST_P(FrameConversion, HeaderAndQtFramesMapOntoEachOther)
{
    // The y axis turns over at the bottom of the primary screen: Qt's y is screen top + screen
    // height - header y - frame height. FullHd gives 0 + 1080 - 200 - 600 = 280.
    // PrimaryNotAtTheOrigin gives 50 + 800 - 100 - 200 = 550, and its x moves with the screen's
    // left edge, 100 + 20 = 120.
    const FrameCase &row = GetParam();
    EXPECT_EQ(QuillMarigoldDocument::frameFromHeader(row.header, row.primary), row.qt);
    EXPECT_EQ(QuillMarigoldDocument::frameToHeader(row.qt, row.primary), row.header);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FrameConversion,
    ::testing::Values(
        // A window whose bottom edge is 200 px above the bottom of a 1080 px high screen.
        FrameCase{"FullHd", QRect(0, 0, 1920, 1080), QRectF(100, 200, 800, 600), QRect(100, 280, 800, 600)},
        FrameCase{"TouchingTheTop", QRect(0, 0, 1440, 900), QRectF(0, 300, 640, 600), QRect(0, 0, 640, 600)},
        FrameCase{"AtTheBottom", QRect(0, 0, 1440, 900), QRectF(10, 0, 500, 400), QRect(10, 500, 500, 400)},
        // A window on a screen below the primary one has a negative header y.
        FrameCase{"BelowThePrimaryScreen", QRect(0, 0, 1920, 1080), QRectF(50, -500, 400, 300),
                  QRect(50, 1280, 400, 300)},
        FrameCase{"PrimaryNotAtTheOrigin", QRect(100, 50, 1000, 800), QRectF(20, 100, 300, 200),
                  QRect(120, 550, 300, 200)}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(FrameConversion, FractionalAndHostileHeaderValuesGiveSaneFrames)
{
    const QRect primary(0, 0, 1920, 1080);
    // Position and size are rounded to the nearest whole pixel: 10.4 to 10, 20.6 to 21, 300.5 to
    // 301 and 200.49 to 200, so the top lands at 1080 - 21 - 200 = 859.
    EXPECT_EQ(QuillMarigoldDocument::frameFromHeader(QRectF(10.4, 20.6, 300.5, 200.49), primary),
              QRect(10, 1080 - 21 - 200, 301, 200));
    // C++ leaves the conversion of NaN, infinity or 1e300 to int undefined. No exact frame is
    // asked for here, just a size that is not negative, even for a stored width of -5.
    const QRect nan = QuillMarigoldDocument::frameFromHeader(QRectF(qQNaN(), 1e300, -5, qInf()), primary);
    EXPECT_GE(nan.width(), 0);
    EXPECT_GE(nan.height(), 0);
}

struct ConstrainCase {
    const char *name;
    QRect frame;
    QRect expected;
};

class FrameConstraint : public ::testing::TestWithParam<ConstrainCase>
{
};

TEST_P(FrameConstraint, WindowsEndUpOnTheScreen)
{
    // The usable area starts 30 px down and ends at y 1080. A frame that fits is moved and keeps
    // its size: OffTheRight goes to x 1920 - 800 = 1120, OffTheBottom to y 1080 - 600 = 480. One
    // that cannot fit takes the whole area.
    const QRect available(0, 30, 1920, 1050);
    EXPECT_EQ(QuillMarigoldDocument::constrainFrameToScreen(GetParam().frame, available),
              GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FrameConstraint,
    ::testing::Values(ConstrainCase{"Inside", QRect(100, 100, 800, 600), QRect(100, 100, 800, 600)},
                      ConstrainCase{"UnderTheTopPanel", QRect(100, 0, 800, 600), QRect(100, 30, 800, 600)},
                      ConstrainCase{"OffTheRight", QRect(1800, 100, 800, 600), QRect(1120, 100, 800, 600)},
                      ConstrainCase{"OffTheBottom", QRect(100, 2000, 800, 600), QRect(100, 480, 800, 600)},
                      ConstrainCase{"LargerThanTheScreen", QRect(-50, -50, 3000, 2000),
                                    QRect(0, 30, 1920, 1050)}),
    [](const auto &info) { return std::string(info.param.name); });

using DocumentHeaderGeometry = DocumentFixture;

TEST_F(DocumentHeaderGeometry, AFileWithoutFrameOrWidthsKeepsTheInterfaceFilesLayout)
{
    QuillMarigoldDocument *document = makeDocument(true, false);
    EXPECT_EQ(document->window()->size(), QSize(760, 480));
    // A splitter has its real pane sizes once the window is laid out, so the window is shown
    // before the widths are read.
    document->window()->show();
    const QuillMarigoldDocument::SplitWidths widths = document->getSplitWidths();
    EXPECT_GT(widths[0], 0);
    EXPECT_GT(widths[1], 0);
}

// A frame of nothing (a file written without a window) or smaller than the window can be: the
// window opens whole on the screen, at the interface file's size or its least.
TEST_F(DocumentHeaderGeometry, AnEmptyOrTinyFrameOpensTheWindowOnTheScreen)
{
    const QRect primary = QGuiApplication::primaryScreen()->geometry();
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // On a primary screen of height H the frame at the bottom has its Qt top at H - 10. Grown to
    // the least height of 240 it would reach 230 px below the screen, so the window has to be
    // moved after it has grown.
    const struct {
        const char *name;
        QRectF header;
        QSize size;
    } rows[] = {
        {"nothing", QRectF(), QSize(760, 480)},
        {"tiny at the bottom", QRectF(0, 0, 10, 10), QSize(420, 240)},
        {"tiny at the right", QRectF(primary.width() - 5, 300, 5, 5), QSize(420, 240)},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh document for each row: the header is restored first, and makeWindowControllers
        // then builds the window from it.
        delete m_document;
        m_document = new QuillMarigoldDocument;
        DocumentFile::Header header;
        header.frame = row.header;
        m_document->restoreHeader(header);
        ASSERT_TRUE(m_document->makeWindowControllers());
        m_document->window()->show();
        QApplication::processEvents();
        EXPECT_EQ(m_document->window()->size(), row.size);
        // frameGeometry counts the title bar and borders, so these have to be on the screen too.
        const QRect shown = m_document->window()->frameGeometry();
        EXPECT_TRUE(available.contains(shown)) << shown.x() << "," << shown.y();
    }
}

TEST_F(DocumentHeaderGeometry, AFrameAndWidthsFromTheHeaderAreApplied)
{
    const QRect primary = QGuiApplication::primaryScreen()->geometry();
    const QRect wanted(40, 60, 700, 420);
    // The expected frame comes from the same rule the window follows, so the test holds on a
    // screen too small for the wanted one.
    const QRect constrained = QuillMarigoldDocument::constrainFrameToScreen(
        wanted, QGuiApplication::primaryScreen()->availableGeometry());
    const auto open = [&](std::array<quint16, 2> widths) {
        delete m_document;
        m_document = new QuillMarigoldDocument;
        DocumentFile::Header header;
        header.frame = QuillMarigoldDocument::frameToHeader(wanted, primary);
        header.splitWidths = widths;
        m_document->restoreHeader(header);
        EXPECT_TRUE(m_document->makeWindowControllers());
        m_document->window()->show();
        QApplication::processEvents();
    };

    // Zero widths leave the split alone. This first opening checks the frame and gives the
    // splitter width that the second one needs.
    open({0, 0});
    EXPECT_EQ(m_document->window()->frameGeometry(), constrained) << "the frame includes the decoration";
    EXPECT_EQ(m_document->windowFrameInHeaderCoordinates(),
              QuillMarigoldDocument::frameToHeader(constrained, primary));
    EXPECT_EQ(m_document->getDocFrame(), QuillMarigoldDocument::frameToHeader(constrained, primary));
    // The two panes share the splitter's width less its handle. The widths must add up to this, or
    // QSplitter would spread the difference over the panes and 210 would not come back.
    const int available = m_document->splitView()->width() - m_document->splitView()->handleWidth();

    // Widths as a save of this window writes them come back exactly.
    open({210, quint16(available - 210)});
    const QuillMarigoldDocument::SplitWidths widths = m_document->getSplitWidths();
    EXPECT_EQ(widths[0], 210);
    EXPECT_EQ(widths[1], available - 210);

    // One zero is enough for the first pane to keep its 210, although the other width is a usable
    // number.
    m_document->setSplitWidths({0, 300});
    const QuillMarigoldDocument::SplitWidths after = m_document->getSplitWidths();
    EXPECT_EQ(after[0], 210) << "a zero width changes nothing";
}
