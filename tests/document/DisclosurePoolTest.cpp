// Bands of views taken out of a window and put back: the window's height, the places of the views
// around the band, the bookkeeping of several bands, and the eased move on a driven clock.
#include "SheetTestSupport.h"

#include "document/DisclosurePool.h"

#include <QApplication>
#include <QEvent>
#include <QPushButton>

#include <map>
#include <memory>
#include <string>

using sheettest::FrameClock;

namespace
{

// Counts the window's resizes.
class ResizeCounter : public QObject
{
  public:
    // Set back to zero by the test before each move, so the count covers one removal or one
    // restoration.
    int resizes = 0;

  protected:
    // Returning false lets the event go on to the window, which has to resize as usual while it is
    // counted.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Resize)
            ++resizes;
        return false;
    }
};

// A window of 200 x 300 with a column of views (top and bottom edges in brackets):
//   top [10, 30]  a1 [45, 60]  a2 [70, 90]  mid [100, 120]  b1 [130, 150]  bottom [160, 180]  foot [250, 270]
class DisclosurePoolTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        window = std::make_unique<QWidget>();
        window->setGeometry(100, 100, 200, 300);
        add("top", 10, 20);
        add("a1", 45, 15);
        add("a2", 70, 20);
        add("mid", 100, 20);
        add("b1", 130, 20);
        add("bottom", 160, 20);
        add("foot", 250, 20);
        // The pool keeps working with this clock, which is declared before it and so is destroyed
        // after it.
        pool.setClock(&clock);
    }

    // The window owns the view; the map only finds it by name. The default x and width keep it
    // inside the window's 200 points.
    QWidget *add(const std::string &name, int y, int height, int x = 10, int width = 180)
    {
        auto *view = new QWidget(window.get());
        view->setObjectName(QString::fromStdString(name));
        view->setGeometry(x, y, width, height);
        views[name] = view;
        return view;
    }

    // The places of all views at once, so one comparison shows that nothing has moved.
    std::map<std::string, QRect> frames() const
    {
        std::map<std::string, QRect> result;
        for (const auto &[name, view] : views)
            result[name] = view->geometry();
        return result;
    }

    int y(const std::string &name) const { return views.at(name)->y(); }
    // isHidden tells whether the view itself was hidden. isVisible would be false for every view
    // here as long as the window has not been shown, which is the case in most of these tests.
    bool hidden(const std::string &name) const { return views.at(name)->isHidden(); }
    QWidget *v(const std::string &name) const { return views.at(name); }

    FrameClock clock{1.0 / 60};
    std::unique_ptr<QWidget> window;
    std::map<std::string, QWidget *> views;
    DisclosurePool pool;
};

} // namespace

TEST_F(DisclosurePoolTest, RemovalTakesTheWholeViewsWithTheSpaceOnOneSideAndRestorationPutsAllBack)
{
    struct Row {
        const char *name;
        bool preserveBottomSpace;
        int offset; // the taken views span [45, 90] between 30 and 100
        int otherSpace;
    };
    // The offset is the taken views' own 45 points plus the gap that goes with them. In the first
    // row that is the 10 below (90 to 100), making 55 and leaving the 15 above; in the second the
    // 15 above (30 to 45), making 60 and leaving the 10 below.
    const Row rows[] = {
        {"space below the views goes", true, 55, 10},
        {"space above the views goes", false, 60, 15},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const auto before = frames();
        const QRect windowBefore = window->geometry();

        pool.removeObjectsBetween(v("top"), v("mid"), row.preserveBottomSpace, false, true);
        ASSERT_EQ(pool.sets().size(), 1u);
        EXPECT_EQ(pool.sets()[0]->offset(), float(row.offset));
        EXPECT_EQ(pool.sets()[0]->otherSpace(), float(row.otherSpace));
        EXPECT_EQ(pool.sets()[0]->views().size(), 2u);
        EXPECT_TRUE(hidden("a1") && hidden("a2"));
        EXPECT_EQ(window->height(), 300 - row.offset);
        // In Qt's coordinates y grows downwards, so the window shrinks by its bottom edge coming
        // up.
        EXPECT_EQ(window->geometry().top(), windowBefore.top()) << "the top edge stays";
        EXPECT_EQ(y("top"), 10) << "above the band: in place";
        for (const char *below : {"mid", "b1", "bottom", "foot"})
            EXPECT_EQ(y(below), before.at(below).y() - row.offset) << below << " follows the bottom edge";

        // The call does not say which gap was taken; the pool has to know it from the removal.
        pool.restoreObjectsBetween(v("top"), v("mid"), false, true);
        EXPECT_TRUE(pool.sets().empty());
        EXPECT_EQ(window->geometry(), windowBefore);
        EXPECT_EQ(frames(), before);
        EXPECT_FALSE(hidden("a1") || hidden("a2"));
    }
}

TEST_F(DisclosurePoolTest, ABandAgainstTheBottomEdgeMovesTheBottomUpAndKeepsEverythingAboveOnScreen)
{
    // Shown so that the positions are compared on screen, where the window itself could have
    // moved.
    window->show();
    std::map<std::string, QPoint> onScreen;
    for (const char *name : {"top", "mid", "bottom"})
        onScreen[name] = v(name)->mapToGlobal(QPoint(0, 0));
    const int bottomEdge = window->mapToGlobal(QPoint(0, window->height())).y();

    // A null first view stands for the window's bottom edge. The gap between bottom and foot
    // stays, and what goes is 250 to 300, that is 50 points.
    pool.removeObjectsBetween(nullptr, v("bottom"), true, false, true);
    // foot [250, 270] goes with the 30 points below it, down to the edge at 300.
    EXPECT_TRUE(hidden("foot"));
    EXPECT_EQ(window->mapToGlobal(QPoint(0, window->height())).y(), bottomEdge - 50);
    for (const auto &[name, point] : onScreen)
        EXPECT_EQ(v(name)->mapToGlobal(QPoint(0, 0)), point) << name;

    // The band is found again by the same pair, null included.
    pool.restoreObjectsBetween(nullptr, v("bottom"), false, true);
    EXPECT_EQ(window->height(), 300);
    EXPECT_EQ(y("foot"), 250);
    EXPECT_FALSE(hidden("foot"));
}

TEST_F(DisclosurePoolTest, AStripWithoutAWholeViewStillShrinksTheWindowByHalfItsGap)
{
    pool.removeObjectsBetween(v("a2"), v("mid"), true, false, true); // gap [90, 100]
    // No view lies in the gap, so only half of its 10 points goes: 300 becomes 295 and mid moves
    // from 100 to 95.
    EXPECT_EQ(window->height(), 295);
    EXPECT_EQ(y("mid"), 95);
    EXPECT_EQ(y("a2"), 70);
    pool.restoreObjectsBetween(v("a2"), v("mid"), false, true);
    EXPECT_EQ(window->height(), 300);
    EXPECT_EQ(y("mid"), 100);
}

TEST_F(DisclosurePoolTest, AViewPartlyInTheStripStaysAndFollowsTheSideItsBottomIsOn)
{
    // The last two numbers are x and width: a narrow view at the right edge, so that only its
    // vertical place matters.
    add("straddlesTop", 20, 30, 190, 5);    // [20, 50]: bottom above the band's lower line
    add("straddlesBottom", 95, 20, 190, 5); // [95, 115]: bottom below it
    add("wider", 50, 10, 0, 201);           // inside vertically, wider than the window
    pool.removeObjectsBetween(v("top"), v("mid"), true, false, true);
    EXPECT_FALSE(hidden("straddlesTop") || hidden("straddlesBottom") || hidden("wider"));
    // Still only a1 and a2. A view has to lie wholly inside the strip, in width as well, to be
    // taken.
    EXPECT_EQ(pool.sets()[0]->views().size(), 2u);
    EXPECT_EQ(y("straddlesTop"), 20);
    // Moves with the views below the band, from 95 to 40, though its top lay inside the strip.
    EXPECT_EQ(y("straddlesBottom"), 95 - 55);
}

TEST_F(DisclosurePoolTest, ARestorationBetweenViewsThatEncloseNoBandChangesNothing)
{
    pool.removeObjectsBetween(v("top"), v("mid"), true, false, true);
    const auto before = frames();
    pool.restoreObjectsBetween(v("bottom"), v("foot"), false, true);
    // mid does border the removed band, but sharing one of its views is not enough: both have to
    // match.
    pool.restoreObjectsBetween(v("mid"), v("b1"), false, true);
    EXPECT_EQ(frames(), before);
    // Still the 300 less the 55 of the one band taken out.
    EXPECT_EQ(window->height(), 245);
    EXPECT_EQ(pool.sets().size(), 1u);
}

TEST_F(DisclosurePoolTest, OverlappingBoundingViewsLeaveNoStripAndMoveNothing)
{
    add("overlapsA1", 50, 30); // [50, 80] overlaps a1 [45, 60]
    const auto before = frames();
    // The second view begins at 50, above the first one's bottom at 60, so the strip would have a
    // height of -10. Whichever gap is to be kept, neither call may move or hide anything.
    for (bool preserve : {true, false}) {
        pool.removeObjectsBetween(v("a1"), v("overlapsA1"), preserve, false, true);
        EXPECT_EQ(window->height(), 300);
        EXPECT_EQ(frames(), before);
        pool.restoreObjectsBetween(v("a1"), v("overlapsA1"), false, true);
        EXPECT_EQ(frames(), before);
    }
    for (const auto &[name, view] : views)
        EXPECT_FALSE(view->isHidden()) << name;
}

// The parameter tells which band comes back first: true for the upper one.
class TwoBandsTest : public DisclosurePoolTest, public ::testing::WithParamInterface<bool>
{
};

// A above (a1, a2 between top and mid), B below (b1 between mid and bottom); put back in either order.
TEST_P(TwoBandsTest, ComeBackInPlaceWhicheverIsRestoredFirst)
{
    const bool upperFirst = GetParam();
    const auto before = frames();
    pool.removeObjectsBetween(v("top"), v("mid"), true, false, true);
    // b1 begins at 130 and bottom at 160, so this band takes 30 points. By now both have moved up
    // by 55, which leaves the distance between them unchanged.
    pool.removeObjectsBetween(v("mid"), v("bottom"), true, false, true);
    EXPECT_EQ(window->height(), 300 - 55 - 30);
    EXPECT_EQ(y("bottom"), 160 - 55 - 30);

    if (upperFirst) {
        pool.restoreObjectsBetween(v("top"), v("mid"), false, true);
        EXPECT_EQ(y("a2"), 70);
        // Only the lower band is still out, so bottom stands at 130 instead of 160.
        EXPECT_EQ(y("bottom"), 160 - 30);
        pool.restoreObjectsBetween(v("mid"), v("bottom"), false, true);
    } else {
        pool.restoreObjectsBetween(v("mid"), v("bottom"), false, true);
        // b1 comes back while the upper band is still out, so it belongs at 75 and not at the 130
        // where it was when the window was whole.
        EXPECT_EQ(y("b1"), 130 - 55);
        EXPECT_EQ(y("bottom"), 160 - 55);
        pool.restoreObjectsBetween(v("top"), v("mid"), false, true);
    }
    EXPECT_TRUE(pool.sets().empty());
    EXPECT_EQ(window->height(), 300);
    EXPECT_EQ(frames(), before);
    for (const auto &[name, view] : views)
        EXPECT_FALSE(view->isHidden()) << name;
}

// Runs the test once for each order and names the runs by it, so a failure says which order broke.
INSTANTIATE_TEST_SUITE_P(Order, TwoBandsTest, ::testing::Values(true, false),
                         [](const auto &info) { return info.param ? "UpperFirst" : "LowerFirst"; });

// Runs a removal and a restoration for each way of moving, on a clock the test drives, and samples
// the window at each wait between frames.
TEST_F(DisclosurePoolTest, TheEasedMoveTakesAQuarterSecondInWholeStepsAndSleepsBetweenThem)
{
    struct Row {
        const char *name;
        bool animate;
        bool moveViews;
        double frame;
    };
    const Row rows[] = {
        {"plain, moved by hand", false, true, 1.0 / 60},
        {"plain, window resizing", false, false, 1.0 / 60},
        {"eased, moved by hand", true, true, 1.0 / 60},
        {"eased, window resizing", true, false, 1.0 / 60},
        {"eased, frames faster than points", true, true, 0.001},
    };
    auto *button = new QPushButton(QStringLiteral("OK"), window.get());
    button->setGeometry(10, 280, 50, 15);
    // The checks look at this button both during a move, when it must not be the default, and
    // after it, when it must be again.
    button->setDefault(true);
    window->show();
    ResizeCounter counter;
    window->installEventFilter(&counter);

    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        FrameClock driven(row.frame);
        pool.setClock(&driven);
        bool defaultWhileMoving = false;
        std::vector<int> heights;
        // Called whenever the pool waits for the next frame, which is the only chance to look at
        // the window in the middle of a move.
        driven.onWait = [&] {
            // Keeps a true once seen, so a single frame with a default button is enough to fail
            // the row.
            defaultWhileMoving = defaultWhileMoving || button->isDefault();
            heights.push_back(window->height());
        };
        for (bool remove : {true, false}) {
            counter.resizes = 0;
            heights.clear();
            const double start = driven.time();
            if (remove)
                pool.removeObjectsBetween(v("top"), v("mid"), true, row.animate, row.moveViews);
            else
                pool.restoreObjectsBetween(v("top"), v("mid"), row.animate, row.moveViews);
            QApplication::processEvents();
            // Where the window and mid end up is the same for each row, however the move was made:
            // 55 points up, then back.
            EXPECT_EQ(window->height(), remove ? 245 : 300);
            EXPECT_EQ(y("mid"), remove ? 45 : 100);
            EXPECT_EQ(driven.spins, 0) << "the move reads the clock once per frame";
            if (!row.animate) {
                // Without easing the window changes once and the clock is never waited on,
                // whichever way the views are moved.
                EXPECT_EQ(counter.resizes, 1);
                EXPECT_EQ(driven.waits, 0);
                continue;
            }
            EXPECT_GT(counter.resizes, 3);
            // The height differs by 55 points and changes in whole ones. With frames of a
            // millisecond there are more frames than points, so a frame that gains no whole point
            // must not resize the window.
            EXPECT_LE(counter.resizes, 55) << "at most one change per point";
            // One frame of grace, since the last wait may begin just before the time is up.
            EXPECT_LE(driven.elapsedSince(start), DisclosurePool::kMoveDuration + row.frame);
            EXPECT_GE(driven.elapsedSince(start), DisclosurePool::kMoveDuration / 2) << "ends by the curve";
            // The heights must run one way only, down for a removal and up for a restoration;
            // equal neighbours are allowed for frames without a whole step.
            for (std::size_t i = 1; i < heights.size(); ++i)
                EXPECT_TRUE(remove ? heights[i] <= heights[i - 1] : heights[i] >= heights[i - 1]);
        }
        EXPECT_FALSE(defaultWhileMoving) << "no default button while the band moves";
        EXPECT_TRUE(button->isDefault());
    }
}
