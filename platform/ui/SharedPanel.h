// Program-wide panels (preferences, about box, find panel, import sheet, update panel): one
// controller each for the whole run, made on first use and dropped when the application quits or
// when asked to, and a window that the controller owns.
//
// A controller class T declares `friend class platform::ui::SharedPanel<T>;` so that only the
// helper makes and deletes it, and holds its window in an OwnedWindow.
#pragma once

#include "platform/ui/Resources.h"

#include <QCoreApplication>
#include <QPointer>
#include <QWidget>

#include <memory>

namespace platform::ui
{

// The top-level window of a panel, owned by the object holding this: it goes with the holder or
// with reset(). A window that something else took down first (a sheet deleted with the window it
// was shown on) is let go of without a second deletion; the holder then reads as null.
template <class W> class OwnedWindow
{
  public:
    OwnedWindow() = default;
    OwnedWindow(const OwnedWindow &) = delete;
    OwnedWindow &operator=(const OwnedWindow &) = delete;
    ~OwnedWindow() { reset(); }

    // Takes window (null for none) and deletes the one held before, if it still exists.
    void reset(W *window = nullptr)
    {
        const std::unique_ptr<W> previous(m_window.data());
        m_window = window;
    }

    W *get() const { return m_window.data(); }
    operator W *() const { return m_window.data(); }
    W *operator->() const { return m_window.data(); }

  private:
    QPointer<W> m_window;
};

// The one controller of type T. The helper owns it; T's constructor and destructor may be private.
template <class T> class SharedPanel
{
  public:
    // The controller, made on first use.
    static T *instance()
    {
        if (!slot())
            keep(std::unique_ptr<T, Deleter>(new T));
        return slot().get();
    }

    // The controller, made on first use and kept only when (controller->*load)() succeeds. When it
    // fails, reportFailure() runs (the panel's log line), the beep sounds, nothing is kept, and the
    // next call tries again.
    template <class Report> static T *instance(bool (T::*load)(), Report reportFailure)
    {
        if (slot())
            return slot().get();
        std::unique_ptr<T, Deleter> made(new T);
        if (!(made.get()->*load)()) {
            made.reset();
            reportFailure();
            beep();
            return nullptr;
        }
        keep(std::move(made));
        return slot().get();
    }

    // The controller if it exists, without making it.
    static T *existing() { return slot().get(); }

    // Deletes the controller (and with it its window) at once.
    static void destroy() { slot().reset(); }

    // Lets go of the controller now and deletes it on a later pass of the event loop: for a
    // controller whose window is in the middle of its own closing.
    static void destroyLater()
    {
        if (T *controller = slot().release())
            controller->deleteLater();
    }

  private:
    struct Deleter {
        void operator()(T *controller) const { SharedPanel::dispose(controller); }
    };

    static void dispose(T *controller) { delete controller; }

    static void keep(std::unique_ptr<T, Deleter> made)
    {
        T *controller = made.get();
        slot() = std::move(made);
        // Before the application object goes: no window may outlive it.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, controller, [] { destroy(); });
    }

    static std::unique_ptr<T, Deleter> &slot()
    {
        // Never destroyed itself: a controller still held when the process ends (no quit signal, as
        // in tests) is not deleted after the application object.
        static auto *held = new std::unique_ptr<T, Deleter>;
        return *held;
    }
};

} // namespace platform::ui
