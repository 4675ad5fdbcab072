#include "platform/ui/Application.h"

#include "platform/ui/Document.h"
#include "platform/ui/DocumentController.h"

#include <QGuiApplication>

namespace platform::ui
{

Application &Application::shared()
{
    static Application *application = new Application;
    return *application;
}

Application::Application()
{
    connect(&DocumentController::shared(), &DocumentController::documentRemoved, this,
            &Application::documentRemoved);
}

void Application::finishLaunching(const QStringList &files)
{
    // Closing windows is the documents' business; quitting is asked for, never a side effect.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    if (m_delegate)
        m_delegate->applicationDidFinishLaunching();
    bool opened = false;
    for (const QString &path : files) {
        QString error;
        if (DocumentController::shared().openDocument(path, true, &error)) {
            opened = true;
            continue;
        }
        DocumentController::alertCouldNotOpen(path, error);
    }
    if (opened)
        return;
    if (!m_delegate || m_delegate->applicationShouldOpenUntitledFile())
        DocumentController::shared().openUntitledDocument(true);
}

void Application::terminate(std::function<void(bool)> done, const std::function<void()> &first)
{
    if (m_terminating) {
        if (done)
            done(false);
        return;
    }
    m_terminating = true;
    if (first)
        first();
    DocumentController::shared().closeAllDocuments([this, done = std::move(done)](bool allClosed) {
        if (!allClosed) {
            m_terminating = false;
            if (done)
                done(false);
            return;
        }
        if (m_delegate)
            m_delegate->applicationWillTerminate();
        if (done)
            done(true);
        if (m_quit)
            m_quit();
        else
            QCoreApplication::quit();
        // Under a test's quit handler the main loop goes on; a later termination may run again.
        m_terminating = false;
    });
}

void Application::documentRemoved(Document *)
{
    if (m_terminating || !DocumentController::shared().documents().isEmpty())
        return;
    if (m_delegate && m_delegate->applicationShouldTerminateAfterLastWindowClosed())
        terminate();
}

} // namespace platform::ui
