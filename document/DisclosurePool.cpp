#include "document/DisclosurePool.h"

#include <QPushButton>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>
#include <thread>

namespace
{

class SteadyClock : public DisclosureClock
{
  public:
    double now() override
    {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }
    // About a hundred frames a second: smooth enough for a quarter-second move, and the thread sleeps.
    void waitForNextFrame() override { std::this_thread::sleep_for(std::chrono::milliseconds(10)); }
};

// The window has no default button while a band moves (Return must not act on a half-moved sheet);
// the button is the default again afterwards.
class DefaultButtonPause
{
  public:
    explicit DefaultButtonPause(QWidget *window)
    {
        const auto buttons = window->findChildren<QPushButton *>();
        for (QPushButton *button : buttons) {
            if (button->isDefault() && button->window() == window) {
                m_button = button;
                button->setDefault(false);
                break;
            }
        }
    }
    ~DefaultButtonPause()
    {
        if (m_button)
            m_button->setDefault(true);
    }
    DefaultButtonPause(const DefaultButtonPause &) = delete;
    DefaultButtonPause &operator=(const DefaultButtonPause &) = delete;

  private:
    QPointer<QPushButton> m_button;
};

int bottomOf(const QWidget *view)
{
    return view->y() + view->height();
}

// A change of height that keeps the window's top edge in place; a window of fixed height stays fixed.
void setHeightKeepingTop(QWidget *window, int height)
{
    if (window->minimumHeight() == window->maximumHeight())
        window->setFixedHeight(height);
    else
        window->resize(window->width(), height);
}

} // namespace

void DisclosureSet::insertView(QWidget *view)
{
    m_views.push_back({view, view->isHidden()});
}

struct DisclosurePool::Band {
    QWidget *superview = nullptr;
    QWidget *window = nullptr;
    int upperLine = 0; // the bottom of the upper bounding view
    int lowerLine = 0; // the top of the lower bounding view; below upperLine when the views overlap
};

std::optional<DisclosurePool::Band> DisclosurePool::bandBetween(QWidget *firstView, QWidget *secondView)
{
    QWidget *reference = firstView ? firstView : secondView;
    QWidget *superview = reference ? reference->parentWidget() : nullptr;
    if (!superview)
        return std::nullopt;
    // A missing first view is the bottom edge, a missing second view the top edge: lines of no height.
    const int top1 = firstView ? firstView->y() : superview->height();
    const int bottom1 = firstView ? bottomOf(firstView) : superview->height();
    const int top2 = secondView ? secondView->y() : 0;
    const int bottom2 = secondView ? bottomOf(secondView) : 0;
    Band band;
    band.superview = superview;
    band.window = superview->window();
    band.upperLine = std::min(bottom1, bottom2);
    band.lowerLine = bottom2 > bottom1 ? top2 : top1;
    return band;
}

bool DisclosurePool::holds(const QWidget *view) const
{
    for (const auto &set : m_sets)
        for (const DisclosureSet::KeptView &kept : set->views())
            if (kept.view == view)
                return true;
    return false;
}

DisclosureClock &DisclosurePool::clock()
{
    static SteadyClock steady;
    return m_clock ? *m_clock : steady;
}

void DisclosurePool::shiftSetsBelow(int line, const DisclosureSet *except, int by)
{
    for (const auto &set : m_sets) {
        if (set.get() == except || set->position() <= float(line))
            continue;
        set->setPosition(set->position() + float(by));
        for (const DisclosureSet::KeptView &kept : set->views())
            if (kept.view)
                kept.view->move(kept.view->x(), kept.view->y() + by);
    }
}

void DisclosurePool::removeObjectsBetween(QWidget *firstView, QWidget *andView, bool preserveBottomSpace,
                                          bool animate, bool moveViews)
{
    const std::optional<Band> band = bandBetween(firstView, andView);
    if (!band)
        return;
    auto owned = std::make_unique<DisclosureSet>();
    DisclosureSet *set = owned.get();
    set->setPreservedBottomSpace(preserveBottomSpace);
    m_sets.push_back(std::move(owned));
    DefaultButtonPause pause(band->window);

    // Bounding views that overlap leave no strip between them: nothing is taken and nothing moves,
    // where a negative height would push the content the wrong way, off the window.
    const int gap = std::max(0, band->lowerLine - band->upperLine);
    const int stripTop = band->upperLine;
    const int stripBottom = band->upperLine + gap;
    const int width = band->superview->width();

    QRect taken;
    const auto children = band->superview->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    for (QWidget *child : children) {
        if (child->isWindow() || holds(child))
            continue;
        const QRect frame = child->geometry();
        if (frame.isEmpty() || frame.x() < 0 || frame.x() + frame.width() > width || frame.y() < stripTop ||
            frame.y() + frame.height() > stripBottom)
            continue;
        taken = taken.isNull() ? frame : taken.united(frame);
        set->insertView(child);
        child->hide();
    }
    // Without a whole view in the strip, the union is a line across its middle.
    const int unionTop = taken.isNull() ? stripTop + gap / 2 : taken.y();
    const int unionBottom = taken.isNull() ? unionTop : taken.y() + taken.height();
    const int otherSpace = preserveBottomSpace ? stripBottom - unionBottom : unionTop - stripTop;
    const int offset = unionBottom - unionTop + otherSpace;
    set->setOtherSpace(float(otherSpace));
    set->setOffset(float(offset));

    // Bands recorded below this one move up with the content below it.
    shiftSetsBelow(band->lowerLine, set, -offset);
    set->setPosition(float(band->lowerLine - offset));
    resize(*band, offset, false, animate);
}

void DisclosurePool::restoreObjectsBetween(QWidget *firstView, QWidget *andView, bool animate, bool moveViews)
{
    const std::optional<Band> band = bandBetween(firstView, andView);
    if (!band)
        return;
    const float low = float(std::min(band->upperLine, band->lowerLine));
    const float high = float(std::max(band->upperLine, band->lowerLine));
    const auto found = std::find_if(m_sets.begin(), m_sets.end(), [&](const auto &set) {
        return set->position() >= low && set->position() <= high;
    });
    if (found == m_sets.end())
        return;
    DisclosureSet *set = found->get();
    DefaultButtonPause pause(band->window);

    // The set stays in the pool until its views are back, so that the move leaves them where they are.
    const int offset = int(std::lround(set->offset()));
    shiftSetsBelow(band->lowerLine, set, offset);
    resize(*band, offset, true, animate);
    for (const DisclosureSet::KeptView &kept : set->views())
        if (kept.view)
            kept.view->setHidden(kept.wasHidden);
    m_sets.erase(std::find_if(m_sets.begin(), m_sets.end(), [set](const auto &s) { return s.get() == set; }));
}

void DisclosurePool::resize(const Band &band, int total, bool grow, bool animate)
{
    if (total == 0)
        return;
    QWidget *window = band.window;
    // The content below the band keeps its place relative to the bottom edge. The views are chosen once:
    // a view shifted on the way must not change sides.
    std::vector<QPointer<QWidget>> below;
    const auto children = band.superview->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    for (QWidget *child : children)
        if (!child->isWindow() && !holds(child) && bottomOf(child) > band.lowerLine)
            below.emplace_back(child);

    const int direction = grow ? 1 : -1;
    const double start = clock().now();
    int done = 0;
    for (;;) {
        float target = float(total);
        if (animate) {
            const double t = std::abs(clock().now() - start);
            if (t < kMoveDuration)
                target = float((std::sin(t * 4 * std::numbers::pi - std::numbers::pi / 2) + 1) * total * 0.5);
        }
        const int step = float(total) > target ? int(std::roundf(target - float(done))) : total - done;
        if (step != 0) {
            done += step;
            setHeightKeepingTop(window, window->height() + direction * step);
            for (const QPointer<QWidget> &view : below)
                if (view)
                    view->move(view->x(), view->y() + direction * step);
            if (window->isVisible())
                window->repaint();
        }
        if (done == total)
            break;
        clock().waitForNextFrame();
    }
}
