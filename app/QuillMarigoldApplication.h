// The application object. It adds nothing to Qt's; the program's start-up lives in
// quillMarigoldApplicationMain.
#pragma once

#include <QApplication>
#include <QIcon>

class QuillMarigoldApplication : public QApplication
{
    Q_OBJECT
  public:
    using QApplication::QApplication;
};

// The program's icon, which its windows show.
QIcon applicationIcon();

// Makes the application object and its delegate, finishes launching and runs the main loop;
// answers the loop's exit code.
int quillMarigoldApplicationMain(int argc, char **argv);
