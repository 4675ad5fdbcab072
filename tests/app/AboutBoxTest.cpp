// The about box: its version line, the gradients of its mask, the credits image with its shadow,
// each scroll step's frame (pixel checks on the composed image) and the timer that runs exactly
// while the window shows.
#include "AppTestSupport.h"

#include "app/AppController.h"
#include "app/CoolScrollView.h"
#include "app/GradientDrawer.h"
#include "app/QuillMarigoldAboutBox.h"
#include "app/QuillMarigoldApplication.h"
#include "base/BundleInfo.h"
#include "support/CaptureStdout.h"

#include <QLabel>
#include <QPainter>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <cmath>

using apptest::AppFixture;

namespace
{

// Coordinates must lie inside the image, since QImage::pixel gives an undefined result elsewhere.
// It hands back an unpremultiplied colour, and alpha reads the same from either kind of ARGB
// image.
int alphaAt(const QImage &image, int x, int y)
{
    return qAlpha(image.pixel(x, y));
}

// Zero means that the whole row is transparent, which is how the tests below recognise a row where
// nothing was drawn.
int rowMaxAlpha(const QImage &image, int y)
{
    int most = 0;
    for (int x = 0; x < image.width(); ++x)
        most = std::max(most, alphaAt(image, x, y));
    return most;
}

// Credits of the given number of lines, in black.
QTextDocument *creditsOfLines(QTextDocument &document, int lines)
{
    QTextCursor cursor(&document);
    for (int i = 0; i < lines; ++i) {
        // A new document already holds one empty block, so a block is inserted only between lines.
        // Three lines give three blocks, with no empty one at the end to add height.
        if (i)
            cursor.insertBlock();
        cursor.insertText(QStringLiteral("Credits line %1 with some width").arg(i + 1));
    }
    // The document stays the caller's; the pointer only lets the call stand as an argument of
    // renderCredits.
    return &document;
}

// A credits view of the given height with the given credits, reset like a newly shown window.
struct ViewWithCredits {
    ViewWithCredits(int lines, int viewHeight = 120)
    {
        view.setFixedSize(300, viewHeight);
        // Zero lines takes the path of a null document, which is not the same case as an empty
        // document.
        if (lines > 0)
            view.renderCredits(creditsOfLines(text, lines));
        else
            view.renderCredits(nullptr);
        // Puts the scroll position at the height of the credits, so each test starts with them
        // just below the view.
        view.resetScroll();
    }
    // The frame after some scroll steps; copied, since the next frame reuses the image.
    QImage frameAfter(int steps)
    {
        // Steps count on from wherever the view stands: frameAfter(5) followed by frameAfter(1)
        // gives the frame of step six. With 0 the current position is composed again without
        // moving.
        for (int i = 0; i < steps; ++i)
            view.scroll();
        part = view.composeFrame();
        return view.drawImage().copy();
    }
    // Declared before the view so that it is destroyed after it; the document given to
    // renderCredits outlives the view in every case.
    QTextDocument text;
    CoolScrollView view;
    // The area that the credits covered in the latest frame. It is set by frameAfter alone, so
    // read it only after such a call.
    QRect part;
};

// The mask's coverage at a row: 0 at the outer edges, 1 from 20 points in.
double expectedMask(int row, int height)
{
    // Measured from the centre of the pixel row to the nearer edge. With height 120, rows 0 and
    // 119 are 0.5 away and give 0.025, row 19 gives 0.975, and rows 20 to 99 give 1.
    const double fromEdge = std::min(row + 0.5, height - row - 0.5);
    return std::clamp(fromEdge / 20.0, 0.0, 1.0);
}

} // namespace

TEST(AboutBoxVersion, PutsTheVersionForTheOnePlaceholderAndInterpretsNothingElse)
{
    // Versions that contain percent signs or a placeholder of their own must come out untouched,
    // and a doubled percent sign in the format stays doubled: the line is made by replacing text,
    // not by printf rules.
    const struct {
        const char *format, *version, *line;
    } rows[] = {
        {"Version %@", "1.0", "Version 1.0"},
        {"Version %@", "2.0 beta 100%", "Version 2.0 beta 100%"},
        {"Version %@", "1.0%d%@%%", "Version 1.0%d%@%%"},
        {"%@ (stable)", "3.1", "3.1 (stable)"},
        {"Version %@ – 100%% yours", "1.2", "Version 1.2 – 100%% yours"},
        {"No placeholder", "1.0", "No placeholder"},
    };
    for (const auto &row : rows)
        EXPECT_EQ(
            QuillMarigoldAboutBox::versionLine(QString::fromUtf8(row.format), QString::fromUtf8(row.version)),
            QString::fromUtf8(row.line))
            << row.format << " with " << row.version;
}

TEST(GradientDrawerColours, FollowTheStraightFormulaAndThePlasticAlphaRise)
{
    const GradientDrawer plain(QColor::fromRgbF(0.2f, 0.4f, 0.6f, 1.0f),
                               QColor::fromRgbF(1.0f, 0.0f, 0.6f, 0.0f));
    // Halfway, each channel is the mean of its two ends: red (0.2 + 1.0) / 2 = 0.6, green (0.4 +
    // 0.0) / 2 = 0.2, alpha 0.5. Blue is equal at both ends and must not move.
    const QColor middle = plain.colorAt(0.5);
    EXPECT_NEAR(middle.redF(), 0.6, 1e-3);
    EXPECT_NEAR(middle.greenF(), 0.2, 1e-3);
    EXPECT_NEAR(middle.blueF(), 0.6, 1e-3);
    EXPECT_NEAR(middle.alphaF(), 0.5, 1e-3);
    EXPECT_FALSE(plain.isPlastic());

    // Another colour model is converted first.
    const GradientDrawer converted(QColor::fromHsvF(0.0f, 1.0f, 1.0f), QColor::fromCmykF(0, 0, 0, 1));
    // Hue 0 at full saturation and value is pure red, and full black ink is black, so red has to
    // run from 1 to 0 once both ends are RGB.
    EXPECT_NEAR(converted.colorAt(0).redF(), 1.0, 1e-3);
    EXPECT_NEAR(converted.colorAt(1).redF(), 0.0, 1e-3);

    const GradientDrawer plastic(QColor::fromRgbF(0.1f, 0.5f, 0.9f, 0.8f));
    EXPECT_TRUE(plastic.isPlastic());
    // Given a single colour, only the alpha runs: here from 0.3 up to the colour's own 0.8, while
    // green keeps its 0.5.
    EXPECT_NEAR(plastic.colorAt(0).alphaF(), 0.3, 1e-3);
    EXPECT_NEAR(plastic.colorAt(1).alphaF(), 0.8, 1e-3);
    EXPECT_NEAR(plastic.colorAt(1).greenF(), 0.5, 1e-3);
}

TEST(GradientDrawerPixels, RectanglesRunBottomToTopAndLeftToRightAndNeverBeyond)
{
    QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
    // A QImage made from a size holds uninitialised pixels, so the checks for untouched areas need
    // this fill.
    image.fill(Qt::transparent);
    {
        // The inner scope ends the painter before any pixel is read.
        QPainter painter(&image);
        // The rectangle covers rows 10 to 29. Row 20 has its centre 9.5 of 20 points above the
        // bottom edge, so red is about 0.525 * 255 = 134 there, which the tolerance around 127
        // allows for.
        GradientDrawer::drawVerticalInRect(painter, QRectF(0, 10, 20, 20), Qt::red, Qt::blue);
        GradientDrawer::drawHorizontalInRect(painter, QRectF(20, 10, 20, 20), Qt::black, Qt::white);
    }
    // Vertical: the start colour at the bottom edge, the end colour at the top.
    EXPECT_GT(qRed(image.pixel(5, 29)), 230);
    EXPECT_LT(qBlue(image.pixel(5, 29)), 25);
    EXPECT_GT(qBlue(image.pixel(5, 10)), 230);
    EXPECT_NEAR(qRed(image.pixel(5, 20)), 127, 12);
    // Horizontal: dark at the left, light at the right.
    EXPECT_LT(qRed(image.pixel(20, 20)), 25);
    EXPECT_GT(qRed(image.pixel(39, 20)), 230);
    // Nothing outside the rectangles.
    for (int x = 0; x < 40; ++x) {
        EXPECT_EQ(alphaAt(image, x, 9), 0) << x;
        EXPECT_EQ(alphaAt(image, x, 30), 0) << x;
    }

    // An axial gradient is drawn only between its two points.
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        GradientDrawer::drawAxialFromPoint(painter, QPointF(10, 0), QPointF(30, 0), Qt::black, Qt::black);
        // Both points coincide, so there is no stretch to paint. A fill spilling past either end
        // would show at x = 5 or x = 35, which must stay clear.
        GradientDrawer::drawPlasticAxialFromPoint(painter, QPointF(0, 0), QPointF(0, 0), Qt::black);
    }
    EXPECT_EQ(alphaAt(image, 5, 20), 0);
    EXPECT_EQ(alphaAt(image, 20, 20), 255);
    EXPECT_EQ(alphaAt(image, 35, 20), 0);
}

TEST(CreditsImage, LeavesRoomForTheShadowWhichIsSoftBlackAndBelowTheText)
{
    ViewWithCredits credits(3);
    const CoolScrollView &view = credits.view;
    QTextDocument measured;
    creditsOfLines(measured, 3);
    // A document has a margin of its own by default, which would enlarge the measured size; the
    // expected size counts only the text plus 8 across and 9 down.
    measured.setDocumentMargin(0);
    EXPECT_EQ(view.creditsSize(),
              QSizeF(std::ceil(measured.idealWidth() + 8), std::ceil(measured.size().height() + 9)));
    const QImage &image = view.creditsImage();
    EXPECT_EQ(image.size(), view.creditsSize().toSize());

    // The last 9 rows hold shadow only: black, at most 27 % opaque, and some of it.
    const int height = image.height();
    int shadowSeen = 0;
    for (int y = height - 9; y < height; ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            EXPECT_LE(qAlpha(pixel), 70) << x << "," << y;
            // The bitwise or is zero only when all three channels are zero.
            EXPECT_EQ(qRed(pixel) | qGreen(pixel) | qBlue(pixel), 0) << x << "," << y;
            shadowSeen = std::max(shadowSeen, qAlpha(pixel));
        }
    // Without a lower bound, a credits image that had no shadow at all would pass the loop above.
    EXPECT_GT(shadowSeen, 10);
    // The text itself is opaque somewhere, and the margins at the sides stay nearly clear.
    int textMost = 0;
    for (int y = 0; y < height - 9; ++y)
        textMost = std::max(textMost, rowMaxAlpha(image, y));
    EXPECT_EQ(textMost, 255);
    for (int y = 0; y < height; ++y)
        EXPECT_LT(alphaAt(image, 0, y), 40) << y;
}

TEST(CreditsImage, WithoutCreditsIsEmptyAndNothingShows)
{
    ViewWithCredits credits(0);
    // With no text, only the room added for the shadow remains.
    EXPECT_EQ(credits.view.creditsSize(), QSizeF(8, 9));
    const QImage &image = credits.view.creditsImage();
    for (int y = 0; y < image.height(); ++y)
        EXPECT_EQ(rowMaxAlpha(image, y), 0);
    // A cycle here takes 9 + 120 + 1 = 130 steps, so 200 steps also cover the restart from below.
    for (int step = 0; step < 200; ++step) {
        credits.frameAfter(1);
        // The loop is skipped while the part has no rows, because bottom() of a QRect of height 0
        // is top() - 1.
        for (int y = credits.part.top(); y <= credits.part.bottom(); ++y)
            ASSERT_EQ(rowMaxAlpha(credits.view.drawImage(), y), 0);
    }
}

TEST(CreditsMask, IsOpaqueInTheMiddleAndFadesOverTwentyPointsAtEachEdge)
{
    ViewWithCredits credits(3, 120);
    const QImage &mask = credits.view.mask();
    ASSERT_EQ(mask.height(), 120);
    EXPECT_EQ(mask.width(), credits.view.creditsImage().width());
    // Row 0 should come to about 6 and row 10 to 255 * 0.525 = 134; the tolerance takes up
    // rounding to 8 bits.
    for (int y = 0; y < 120; ++y)
        EXPECT_NEAR(alphaAt(mask, mask.width() / 2, y), 255 * expectedMask(y, 120), 4) << y;
}

TEST(CreditsScrolling, StartBelowTheViewAndEnterAtTheBottomEdgeFaded)
{
    ViewWithCredits credits(12, 120);
    credits.frameAfter(0);
    EXPECT_TRUE(credits.part.isEmpty()) << "nothing shows before the first step";
    credits.frameAfter(1);
    EXPECT_EQ(credits.part, QRect(0, 119, credits.view.mask().width(), 1))
        << "the credits' top row enters at the bottom edge";
    // The bottom row has a coverage of 0.025, so even opaque text may reach only about 6, plus 2
    // for rounding.
    for (int x = 0; x < credits.part.width(); ++x)
        EXPECT_LE(alphaAt(credits.view.drawImage(), x, 119), 255 * expectedMask(119, 120) + 2);
}

TEST(CreditsScrolling, EachStepRaisesTheCreditsOnePointAndTheEdgesFade)
{
    ViewWithCredits credits(30, 120);
    const QImage &source = credits.view.creditsImage();
    const int viewHeight = 120;
    const int creditsHeight = source.height();
    ASSERT_GT(creditsHeight, viewHeight + 40) << "taller than the view";

    // In the middle of the cycle: a full-height slice.
    const int steps = creditsHeight / 2 + viewHeight / 2;
    // For credits 200 rows high this is 160 steps, which leaves the position at 40 and shows
    // credits rows 40 to 159. The height asserted above keeps such a slice inside the credits at
    // both ends.
    const QImage before = credits.frameAfter(steps);
    ASSERT_EQ(credits.part, QRect(0, 0, source.width(), viewHeight));
    const QImage after = credits.frameAfter(1);
    ASSERT_EQ(credits.part, QRect(0, 0, source.width(), viewHeight));

    // The position falls by one with each step, and one more step has been made since that frame.
    const int position = credits.view.scrollPosition() + 1; // of the frame "before"
    bool somethingMoved = false;
    for (int y = 0; y < viewHeight; ++y) {
        // Where the mask is opaque, the frame is the credits' own row; towards the edges it fades.
        const int sourceRow = creditsHeight - position - viewHeight + y;
        for (int x = 0; x < source.width(); ++x) {
            const int expected =
                int(std::lround(qAlpha(source.pixel(x, sourceRow)) * expectedMask(y, viewHeight)));
            ASSERT_NEAR(alphaAt(before, x, y), expected, 5) << x << "," << y;
        }
        // One step later every row shows what the row below it showed.
        if (y + 1 < viewHeight && expectedMask(y, viewHeight) == 1 && expectedMask(y + 1, viewHeight) == 1) {
            // Exact equality is possible only because both rows have full coverage, which holds
            // for y from 20 to 98; nearer the edges the two rows are scaled differently.
            for (int x = 0; x < source.width(); ++x)
                ASSERT_EQ(after.pixel(x, y), before.pixel(x, y + 1)) << x << "," << y;
            somethingMoved = somethingMoved || rowMaxAlpha(before, y) != rowMaxAlpha(before, y + 1);
        }
    }
    EXPECT_TRUE(somethingMoved) << "the slice holds text, not only empty rows";
    EXPECT_LT(rowMaxAlpha(before, 0), 16) << "the top row fades out";
    EXPECT_LT(rowMaxAlpha(before, viewHeight - 1), 16) << "the bottom row fades in";
}

TEST(CreditsScrolling, ACycleTakesCreditsPlusViewPlusOneSteps)
{
    for (const int lines : {2, 30}) { // shorter and taller than the view
        ViewWithCredits credits(lines, 120);
        const int creditsHeight = int(credits.view.creditsSize().height());
        EXPECT_EQ(credits.view.scrollPosition(), creditsHeight);
        int shownSteps = 0;
        // The position runs from the height of the credits down to -120, and one further step
        // wraps it. At a height of 50 that is 171 steps, of which 169 show something: positions 49
        // to -119.
        for (int step = 1; step <= creditsHeight + 120 + 1; ++step) {
            credits.frameAfter(1);
            if (!credits.part.isEmpty())
                ++shownSteps;
            if (step == creditsHeight + 120) {
                EXPECT_EQ(credits.view.scrollPosition(), -120);
                EXPECT_TRUE(credits.part.isEmpty()) << "gone at the top";
            }
        }
        EXPECT_EQ(credits.view.scrollPosition(), creditsHeight) << "started again from below";
        EXPECT_EQ(shownSteps, creditsHeight + 120 - 1) << lines;
    }
}

class AboutBox : public AppFixture
{
  protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        // Set for each test, because one of them points the directory elsewhere and the box loads
        // from it when it is first asked for.
        platform::ui::Resources::setDirectory(QStringLiteral(QM_SOURCE_DIR "/resources"));
    }
    void TearDown() override
    {
        // The instance is shared across tests; one left over would bring its window and scroll
        // position into the next.
        QuillMarigoldAboutBox::destroySharedInstance();
        AppFixture::TearDown();
    }
};

TEST_F(AboutBox, ShowsTheBundleVersionAndTheCreditsFromTheResource)
{
    QuillMarigoldAboutBox *box = QuillMarigoldAboutBox::sharedInstance();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->versionTextField()->text(), QStringLiteral("Version ") + bundleShortVersionString());
    EXPECT_EQ(QuillMarigoldAboutBox::sharedInstance(), box);
    CoolScrollView *view = box->coolScrollView();
    // A height of 9 is what a view without any credits has, so more than that proves text was
    // loaded.
    EXPECT_GT(view->creditsSize().height(), 9);
    EXPECT_LE(view->creditsSize().width(), view->width()) << "the credits fit across the view";
    EXPECT_TRUE(view->accessibleDescription().contains(QStringLiteral("The QuillMarigold developers")));
}

TEST_F(AboutBox, TheTimerRunsExactlyWhileTheWindowShows)
{
    QuillMarigoldAboutBox *box = QuillMarigoldAboutBox::sharedInstance();
    ASSERT_NE(box, nullptr);
    CoolScrollView *view = box->coolScrollView();
    const int start = int(view->creditsSize().height());
    EXPECT_FALSE(box->isScrolling());

    box->showAboutBox();
    EXPECT_TRUE(box->window()->isVisible());
    EXPECT_EQ(box->window()->contextMenuPolicy(), Qt::NoContextMenu);
    EXPECT_TRUE(box->isScrolling());
    EXPECT_EQ(view->scrollPosition(), start);
    scheduler.advance(QuillMarigoldAboutBox::kScrollInterval);
    EXPECT_EQ(view->scrollPosition(), start - 1);
    scheduler.advance(10 * QuillMarigoldAboutBox::kScrollInterval);
    EXPECT_EQ(view->scrollPosition(), start - 11);

    // Asked again while it shows: only brought to the front, no second timer, no restart.
    const std::size_t pending = scheduler.pendingCount();
    // Were a second timer started, the next interval would move the position by two, to start -
    // 13.
    box->showAboutBox();
    EXPECT_EQ(scheduler.pendingCount(), pending);
    EXPECT_EQ(view->scrollPosition(), start - 11);
    scheduler.advance(QuillMarigoldAboutBox::kScrollInterval);
    EXPECT_EQ(view->scrollPosition(), start - 12) << "one step per tick, not two";

    box->window()->close();
    EXPECT_FALSE(box->window()->isVisible());
    EXPECT_FALSE(box->isScrolling());
    scheduler.advance(1.0);
    EXPECT_EQ(view->scrollPosition(), start - 12);

    // Reopened: the credits start again from below.
    box->showAboutBox();
    EXPECT_EQ(view->scrollPosition(), start);
    EXPECT_TRUE(box->isScrolling());
    box->window()->hide();
    EXPECT_FALSE(box->isScrolling()) << "hidden any other way, it stops too";
}

TEST_F(AboutBox, TheMenuCommandShowsItAndAMissingInterfaceFileLogsBeepsAndRetries)
{
    platform::ui::Resources::setDirectory(QStringLiteral(QM_SOURCE_DIR "/tests/app/resources"));
    AppController controller;
    // Taken before the failing call, so that a window left half built would show up as a
    // difference.
    const qsizetype windowsBefore = QApplication::topLevelWidgets().count();
    const std::string log = captureStdout([&] { controller.showAboutBox(nullptr); });
    // The search begins at the closing bracket, which leaves the text before it on the log line
    // open.
    EXPECT_NE(log.find("] Failed to load QuillMarigoldAboutBox.nib\n"), std::string::npos) << log;
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(QApplication::topLevelWidgets().count(), windowsBefore) << "nothing left behind";

    platform::ui::Resources::setDirectory(QStringLiteral(QM_SOURCE_DIR "/resources"));
    // The failed load must not be remembered: this call builds the box, and the beep count stays
    // at 1.
    controller.showAboutBox(nullptr);
    EXPECT_EQ(beeps, 1);
    QuillMarigoldAboutBox *box = QuillMarigoldAboutBox::sharedInstance();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->window()->isVisible());
}

TEST_F(AboutBox, RendersTheIconVersionAndRisingCredits)
{
    QuillMarigoldAboutBox *box = QuillMarigoldAboutBox::sharedInstance();
    ASSERT_NE(box, nullptr);
    box->showAboutBox();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(box->window()));
    CoolScrollView *view = box->coolScrollView();
    // Far enough that the credits fill the view.
    scheduler.advance(QuillMarigoldAboutBox::kScrollInterval * (view->height() + 30));
    const QImage image = box->window()->grab().toImage();
    if (const QString dir = qEnvironmentVariable("QM_RENDER_DIR"); !dir.isEmpty())
        image.save(dir + QStringLiteral("/about.png"));

    // In the image's pixels, whatever the screen's scale.
    const double dpr = image.devicePixelRatio();
    // Maps a widget's place in the window to pixels of the grabbed image. At a ratio of 2, a
    // widget at (20, 30) of size 100 x 50 becomes the rectangle at (40, 60) of size 200 x 100.
    const auto inImage = [&](QWidget *widget) {
        const QPoint at = widget->mapTo(box->window(), QPoint(0, 0));
        return QRect(QPoint(int(at.x() * dpr), int(at.y() * dpr)), widget->size() * dpr);
    };
    const QRect viewRect = inImage(view);
    const int edge = int(3 * dpr);
    const QRgb background = image.pixel(2, 2);
    // Counts the rows from `from` up to but not including `to` that hold at least one pixel more
    // than 100 grey levels darker than the background.
    const auto darkRows = [&](int from, int to) {
        int rows = 0;
        for (int y = from; y < to; ++y)
            for (int x = viewRect.left(); x <= viewRect.right(); ++x)
                if (qGray(image.pixel(x, y)) < qGray(background) - 100) {
                    ++rows;
                    // One dark pixel settles the row, so each row counts once.
                    break;
                }
        return rows;
    };
    // Leaving out 25 points at each end skips the 20-point fades.
    EXPECT_GT(darkRows(viewRect.top() + 25 * dpr, viewRect.bottom() - 25 * dpr), 10)
        << "text shows in the middle";
    // Within 3 points of the edge the coverage is at most 2.5 / 20 = 0.125, so even black text
    // darkens the background by about 32 levels, far below the 100 that count as dark.
    EXPECT_EQ(darkRows(viewRect.top(), viewRect.top() + edge), 0) << "and fades out at the top edge";
    // QRect::bottom() is the last row inside the rectangle, hence the + 1 for the exclusive end.
    EXPECT_EQ(darkRows(viewRect.bottom() + 1 - edge, viewRect.bottom() + 1), 0)
        << "and in at the bottom edge";

    auto *icon = box->window()->findChild<QLabel *>(QStringLiteral("applicationIcon"));
    ASSERT_NE(icon, nullptr);
    ASSERT_FALSE(icon->pixmap().isNull());
    const QRect iconRect = inImage(icon);
    int coloured = 0;
    for (int y = iconRect.top(); y <= iconRect.bottom(); ++y)
        for (int x = iconRect.left(); x <= iconRect.right(); ++x)
            coloured += image.pixel(x, y) != background;
    // A quarter of the area is enough, since an icon may have transparent parts where the
    // background shows through.
    EXPECT_GT(coloured, iconRect.width() * iconRect.height() / 4) << "the program's icon shows";
    EXPECT_FALSE(applicationIcon().isNull()) << "and is the windows' icon";
}
