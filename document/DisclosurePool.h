// Takes horizontal bands of views out of a window and puts them back later, shrinking or growing the
// window by the band's height while its top edge stays where it is: the views above a band stay with
// the top edge, the views below it keep their place relative to the bottom edge.
//
// A band is the strip between two views of one parent (the window's own widget in practice); a null
// view stands for the parent's bottom edge (first view) or top edge (second view). The views of a
// removed band stay children of their parent, hidden, so that their tab order and ownership are
// untouched; the pool remembers them until the band is restored. Coordinates are the parent's, y
// growing downwards.
#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

// Time for the eased move. The move recomputes its target from now() and waits one frame between
// passes, so that it never spins; tests drive it with a clock of their own.
class DisclosureClock
{
  public:
    virtual ~DisclosureClock() = default;
    // Seconds on a steady clock.
    virtual double now() = 0;
    // Sleeps about one display frame.
    virtual void waitForNextFrame() = 0;
};

// One removed band.
class DisclosureSet
{
  public:
    struct KeptView {
        QPointer<QWidget> view;
        bool wasHidden = false; // restored as it was before the removal
    };

    bool preservedBottomSpace() const { return m_preservedBottomSpace; }
    void setPreservedBottomSpace(bool preserved) { m_preservedBottomSpace = preserved; }
    // The empty space taken out together with the views.
    float otherSpace() const { return m_otherSpace; }
    void setOtherSpace(float space) { m_otherSpace = space; }
    // The band's lower line (the top of its lower bounding view) in the parent's coordinates as they
    // are now; moved when bands above it are removed or restored.
    float position() const { return m_position; }
    void setPosition(float position) { m_position = position; }
    // How far the window shrank: the height of the removed views' union plus otherSpace.
    float offset() const { return m_offset; }
    void setOffset(float offset) { m_offset = offset; }

    // Appends a view, remembering whether it was hidden before.
    void insertView(QWidget *view);
    const std::vector<KeptView> &views() const { return m_views; }

  private:
    bool m_preservedBottomSpace = false;
    float m_otherSpace = 0;
    float m_position = 0;
    float m_offset = 0;
    std::vector<KeptView> m_views;
};

class DisclosurePool
{
  public:
    static constexpr double kMoveDuration = 0.25; // seconds of the eased move

    DisclosurePool() = default;
    DisclosurePool(const DisclosurePool &) = delete;
    DisclosurePool &operator=(const DisclosurePool &) = delete;

    // Takes out every view that lies wholly in the band between the two views. With
    // preserveBottomSpace the space between the band's views and the lower bounding view goes with
    // them (the space above them stays), else the space above them goes. animate: the window changes
    // along an eased curve over kMoveDuration, in whole pixels, else in one step. moveViews says
    // whether the content below the band is moved by hand or by the window's own resizing; widgets
    // have no resizing masks, so the pool moves it in both cases, to the same visible result.
    void removeObjectsBetween(QWidget *firstView, QWidget *andView, bool preserveBottomSpace, bool animate,
                              bool moveViews);
    // Puts back the oldest removed band whose position lies between the two views; nothing happens
    // when there is none.
    void restoreObjectsBetween(QWidget *firstView, QWidget *andView, bool animate, bool moveViews);

    // The removed bands, oldest first.
    const std::vector<std::unique_ptr<DisclosureSet>> &sets() const { return m_sets; }
    // Whether the view belongs to a removed band.
    bool holds(const QWidget *view) const;

    // The clock of the eased move; null restores the steady clock. The caller keeps ownership.
    void setClock(DisclosureClock *clock) { m_clock = clock; }

  private:
    struct Band;
    static std::optional<Band> bandBetween(QWidget *firstView, QWidget *secondView);
    void shiftSetsBelow(int line, const DisclosureSet *except, int by);
    void resize(const Band &band, int total, bool grow, bool animate);
    DisclosureClock &clock();

    std::vector<std::unique_ptr<DisclosureSet>> m_sets;
    DisclosureClock *m_clock = nullptr;
};
