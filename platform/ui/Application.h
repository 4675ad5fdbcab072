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
    // (a file manager's request); without any, or when none of them opens, shows an untitled
    // document unless the delegate declines. Windows closing no longer end the main loop by
    // themselves.
    void finishLaunching(const QStringList &files = {});

    // Closes every document, each after its own close check (which may ask the user on a sheet).
    // Once all are closed the delegate hears applicationWillTerminate and the main loop ends;
    // done(true) is called just before. When a document refuses, the rest stay open and
    // done(false) is called: the termination was cancelled. A call while one runs is refused
    // at once with done(false). first, when given, runs once the application counts as
    // terminating and before any document is asked: a document it closes (the last one, under
    // "quit when the last window closes") starts no termination of its own.
    void terminate(std::function<void(bool terminated)> done = {}, const std::function<void()> &first = {});
    bool isTerminating() const { return m_terminating; }

    // Test seam: what ends the main loop (default: QCoreApplication::quit).
    void setQuitHandlerForTesting(std::function<void()> quit) { m_quit = std::move(quit); }

  private:
    Application();
    void documentRemoved(Document *document);

    ApplicationDelegate *m_delegate = nullptr;
    bool m_terminating = false;
    std::function<void()> m_quit;
};

} // namespace platform::ui
