// Where a window of the application (not a document's) first appears.
#pragma once

class QWidget;

namespace platform::ui
{

// Centres window at its size hint on the screen of the active window, or on the primary screen.
void centreOnScreen(QWidget *window);

} // namespace platform::ui
