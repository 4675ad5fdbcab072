// The application's side of the document architecture: a delegate told about launching, the
// untitled document at start-up, the end of the run and the closing of the last document; and the
// orderly termination that closes every document after its checks before the main loop ends.
// Works over any QApplication, so that tests run it under the test program's own.
#pragma once

#include <QObject>
#include <QStringList>

#include <functional>

namespace platform::ui
{

class Document;

class ApplicationDelegate
{
  public:
    virtual ~ApplicationDelegate() = default;
    virtual void applicationDidFinishLaunching() {}
    // False keeps the application from opening an untitled document itself.
    virtual bool applicationShouldOpenUntitledFile() { return true; }
    virtual void applicationWillTerminate() {}
    virtual bool applicationShouldTerminateAfterLastWindowClosed() { return false; }
};

class Application : public QObject
{
    Q_OBJECT
  public:
    static Application &shared();

    // The delegate is not owned; null for none.
    void setDelegate(ApplicationDelegate *delegate) { m_delegate = delegate; }
    ApplicationDelegate *delegate() const { return m_delegate; }

    // The end of start-up: tells the delegate, then opens the files the program was started with
    // (a file manager's request). Without any, shows an untitled document unless the delegate
    // declines (it then ends the launch itself, see endLaunching). When none of the files opens,
    // an untitled document shows if one of them does not exist (as a name for a new document
    // would), else the program ends: the user saw why, and no window is left. Windows closing no
    // longer end the main loop by themselves.
    void finishLaunching(const QStringList &files = {});
    // True once start-up is over: its first document shows, or start-up gave up.
    bool hasLaunched() const { return m_launch == Launch::Done; }
    // Marks the end of start-up once finishLaunching ran (launched is emitted); other calls do
    // nothing.
    void endLaunching();

    struct OpenedFiles {
        int opened = 0;  // shown, also those that were open already (brought to the front)
        int missing = 0; // no such file
        int failed = 0;  // there, but it could not be read
    };
    // Opens each file, or brings its window to the front when it is open already (the same file
    // by any path); each that cannot be opened is reported in an alert.
    OpenedFiles openFiles(const QStringList &files);

    // Closes every document, each after its own close check (which may ask the user on a sheet).
    // Once all are closed the delegate hears applicationWillTerminate and the main loop ends;
    // done(true) is called just before. When a document refuses, the rest stay open and
    // done(false) is called: the termination was cancelled. A call while one runs is refused
    // at once with done(false). first, when given, runs once the application counts as
    // terminating and before any document is asked: a document it closes (the last one, under
    // "quit when the last window closes") starts no termination of its own.
    void terminate(std::function<void(bool terminated)> done = {}, const std::function<void()> &first = {});

    // Test seam: what ends the main loop (default: QCoreApplication::quit).
    void setQuitHandlerForTesting(std::function<void()> quit) { m_quit = std::move(quit); }

  Q_SIGNALS:
    void launched();

  private:
    Application();
    void documentRemoved(Document *document);

    ApplicationDelegate *m_delegate = nullptr;
    bool m_terminating = false;
    enum class Launch { NotYet, Running, Done } m_launch = Launch::NotYet;
    std::function<void()> m_quit;
};

} // namespace platform::ui
