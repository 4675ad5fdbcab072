// Shared set-up of the application's tests: private settings, a manual clock, answered alerts,
// counted beeps, an in-memory keychain, a quit that only counts, and documents of a small test class.
#pragma once

#include "platform/keychain/Keychain.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Application.h"
#include "platform/ui/Document.h"
#include "platform/ui/DocumentController.h"
#include "platform/ui/InterfaceLoader.h"
#include "platform/ui/Resources.h"
#include "platform/ui/RunLoop.h"
#include "platform/ui/Window.h"
#include "platform/ui/Workspace.h"
#include "support/PrivateSettings.h"

#include <QApplication>
#include <QFile>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace apptest
{

class TestDocument : public platform::ui::Document
{
  public:
    QString windowNibName() const override { return QStringLiteral("TestDocument"); }
    // Content beginning with "bad" makes the read fail; "notes" and even empty data are accepted.
    bool readFromData(const QByteArray &data, const QString &) override { return !data.startsWith("bad"); }
    std::optional<QByteArray> dataOfType(const QString &) override { return QByteArray("saved"); }
    bool canSaveSilently() const override { return savesSilently; }
    // A save on a worker, as the program's own documents save.
    std::optional<SaveJob> saveJobOfType(const QString &) override
    {
        // With the flag off no job is offered. The job writes the same bytes as dataOfType() and
        // captures nothing, so it does not depend on the document while it runs.
        if (!savesOnWorker)
            return std::nullopt;
        return [](const platform::files::ByteSink &write, QString *) { return write("saved"); };
    }
    bool savesSilently = false;
    bool savesOnWorker = false;
};

inline void flushDeletes()
{
    // processEvents() alone does not reliably carry out deleteLater(), so those deletions are sent
    // by name first; the second call then handles what they posted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

inline void closeEveryDocument()
{
    for (platform::ui::Document *document : platform::ui::DocumentController::shared().documents()) {
        // An open sheet is ended as rejected (0) before its document closes under it.
        if (platform::ui::Window *window = document->window())
            if (QDialog *sheet = window->attachedSheet())
                sheet->done(0);
        document->close();
    }
    flushDeletes();
}

class AppFixture : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // A failure here skips the rest of SetUp and the test body, but TearDown still runs.
        ASSERT_TRUE(m_settings.isValid());
        platform::ui::Resources::setDirectory(QStringLiteral(QM_SOURCE_DIR "/tests/app/resources"));
        platform::ui::InterfaceLoader::registerClass<platform::ui::Window>(
            QStringLiteral("TestDocumentWindow"));
        platform::ui::setSchedulerForTesting(&scheduler);
        platform::ui::setBeepHandlerForTesting([this] { ++beeps; });
        // The answer is read when an alert arrives, so a test can change it between two alerts.
        platform::ui::Alert::setAnswererForTesting([this](const platform::ui::Alert &alert) {
            alerts.push_back(alert);
            return answer;
        });
        platform::keychain::setBackendForTesting(&keychain);
        platform::ui::Application::shared().setQuitHandlerForTesting([this] { ++quits; });
        platform::ui::Workspace::shared().setLauncherForTesting([this](const QString &command) {
            launched.append(command);
            return true;
        });
        platform::ui::Workspace::shared().setURLOpenerForTesting([this](const QUrl &url) {
            opened.append(url);
            return true;
        });
        platform::ui::DocumentController::shared().setDocumentFactory([] { return new TestDocument; });
    }

    void TearDown() override
    {
        // Must come first: whatever closing sets off still meets the replacements. The handlers
        // hold this fixture's address, so they must all be gone before it is destroyed.
        closeEveryDocument();
        platform::ui::DocumentController::shared().setDocumentFactory({});
        platform::ui::Workspace::shared().setURLOpenerForTesting({});
        platform::ui::Workspace::shared().setLauncherForTesting({});
        platform::ui::Application::shared().setQuitHandlerForTesting({});
        platform::keychain::setBackendForTesting(nullptr);
        platform::ui::Alert::setAnswererForTesting({});
        platform::ui::setBeepHandlerForTesting({});
        platform::ui::setSchedulerForTesting(nullptr);
        platform::ui::Resources::setDirectory({});
    }

    // A file that the test document reads.
    QString makeDocumentFile(const QString &name, const QByteArray &content = "notes")
    {
        // An existing file of that name is overwritten. The file closes on return, so the content
        // is written out before the caller uses the path.
        const QString path = m_settings.filePath(name);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(content);
        return path;
    }

    platform::ui::ManualScheduler scheduler;
    platform::keychain::MemoryBackend keychain;
    std::vector<platform::ui::Alert> alerts;
    int answer = platform::ui::Alert::FirstButtonReturn;
    // Each test gets a fresh fixture, so counts and lists start empty.
    int beeps = 0;
    int quits = 0;
    QStringList launched;
    QList<QUrl> opened;

  private:
    qmtest::PrivateSettings m_settings;
};

} // namespace apptest
