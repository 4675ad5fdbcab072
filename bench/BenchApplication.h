// The Qt application object that rich text and widgets need, made once per benchmark program on
// the offscreen platform.
#pragma once

#include <cstdlib>

namespace qmbench
{

// App: QGuiApplication for text layout, QApplication for widgets.
template <class App> void ensureApplication()
{
    static int argc = 1;
    static char name[] = "bench";
    static char *argv[] = {name, nullptr};
    static App *app = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        return new App(argc, argv);
    }();
    (void)app;
}

} // namespace qmbench
