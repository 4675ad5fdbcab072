/*
 * Centres a window, title bar and borders included, in the part of the screen that panels leave
 * free.
 */
#include "platform/ui/WindowPlacement.h"

#include <QApplication>
#include <QScreen>
#include <QWidget>

namespace platform::ui
{

void centreOnScreen(QWidget *window)
{
    if (!window)
        return;
    window->adjustSize();
    const QWidget *active = QApplication::activeWindow();
    // A window that is itself active gives no hint, so the primary screen is used.
    QScreen *screen = active && active != window ? active->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    QRect frame = window->frameGeometry();
    frame.moveCenter(available.center());
    window->move(frame.topLeft());
}

} // namespace platform::ui
