#include <QApplication>
#include <QLabel>
#include <QMainWindow>

#include <clocale>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setApplicationName(QStringLiteral("QuillMarigold"));
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("QuillMarigold"));
    window.setCentralWidget(new QLabel(QStringLiteral("QuillMarigold"), &window));
    window.resize(640, 400);
    window.show();
    return app.exec();
}
