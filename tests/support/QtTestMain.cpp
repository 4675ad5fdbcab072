// GoogleTest entry for tests that need a Qt application object (offscreen for widgets).
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>

#ifdef QM_TEST_GUI_APP
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    TestApplication app(argc, argv);
    // Qt sets the C locale from the environment; numbers in logs and files always use a dot.
    std::setlocale(LC_NUMERIC, "C");
    return RUN_ALL_TESTS();
}
