// The font that text views start new text in, set by the application at start-up (from the
// user's default-font settings) and again when those settings change.
#pragma once

#include <QFont>

namespace platform::ui
{

void setUserFont(const QFont &font);
// The font last set; the application's general font before any was.
QFont userFont();

} // namespace platform::ui
