/*
 * Runs the program's start-up and its orderly end on top of DocumentController. Start-up moves
 * from NotYet through Running to Done, and launched is emitted on the last step. Termination
 * passes through closeAllDocuments, whose callback either cancels it or ends the main loop.
 * m_terminating spans that whole stretch, so that neither a second request nor the removal of the
 * last document starts another termination.
 */
#include "platform/ui/Application.h"

#include "platform/ui/Document.h"
#include "platform/ui/DocumentController.h"

#include <QFileInfo>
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
    // Set before the delegate is told, so that an endLaunching call made from there already
    // counts.
    m_launch = Launch::Running;
    if (m_delegate)
        m_delegate->applicationDidFinishLaunching();
    if (!files.isEmpty()) {
        const OpenedFiles result = openFiles(files);
        // With one missing and two unreadable files an untitled document opens; with two
        // unreadable files alone the program ends.
        if (result.opened == 0) {
            if (result.missing > 0)
                DocumentController::shared().openUntitledDocument(true);
            else // from the main loop, which has not started yet
                QMetaObject::invokeMethod(
                    this, [this] { terminate(); }, Qt::QueuedConnection);
        }
        endLaunching();
        return;
    }
    // When the delegate declines, the launch stays Running until endLaunching is called.
    if (!m_delegate || m_delegate->applicationShouldOpenUntitledFile()) {
        DocumentController::shared().openUntitledDocument(true);
        endLaunching();
    }
}

void Application::endLaunching()
{
    if (m_launch != Launch::Running)
        return;
    m_launch = Launch::Done;
    Q_EMIT launched();
}

Application::OpenedFiles Application::openFiles(const QStringList &files)
{
    OpenedFiles result;
    for (const QString &path : files) {
        QString error;
        if (DocumentController::shared().openDocument(path, true, &error)) {
            ++result.opened;
            continue;
        }
        // Existence is checked only after opening failed, to sort the failure.
        ++(QFileInfo::exists(path) ? result.failed : result.missing);
        DocumentController::alertCouldNotOpen(path, error);
    }
    return result;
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
            // Cleared before done runs, so that done may ask for termination again.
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
    // Documents removed during a termination must not start a second one.
    if (m_terminating || !DocumentController::shared().documents().isEmpty())
        return;
    if (m_delegate && m_delegate->applicationShouldTerminateAfterLastWindowClosed())
        terminate();
}

} // namespace platform::ui
