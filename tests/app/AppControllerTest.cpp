// The application delegate: the registry it fills, the start-up road, the orderly quit, the
// keychain question and its menu commands.
#include "AppTestSupport.h"

#include "app/AppController.h"
#include "base/Prefs.h"
#include "base/TemporaryFile.h"
#include "document/CipherRegistryProvider.h"
#include "document/QuillMarigoldDocument.h"
#include "platform/ui/MenuValidation.h"
#include "platform/ui/NotificationCenter.h"
#include "store/BlowfishCipher.h"
#include "store/RijndaelCipher.h"
#include "support/CaptureStdout.h"
#include "support/MenuCommands.h"

#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenuBar>
#include <QMetaEnum>
#include <QSignalSpy>
#include <QTimer>

#include <csignal>
#include <set>
#include <string>

using apptest::AppFixture;
using platform::ui::Alert;
using platform::ui::Document;
using platform::ui::DocumentController;
using Command = AppController::Command;
using DocCommand = DocumentMenus::Command;

namespace
{

// Key first, value second, while prefsSetBool takes the value first. Keeping that swap in one
// place stops a test from passing the two the wrong way round.
void setBool(const oxel::SettingKey &key, bool value)
{
    oxel::prefsSetBool(value, oxel::settingKey(key), true);
}

void setString(const oxel::SettingKey &key, const QString &value)
{
    oxel::prefsSetString(oxel::String(value), oxel::settingKey(key), true);
}

// Front document first: the quit tests take last() as the one at the back. The list is returned by
// value, so a loop that closes documents walks its own copy while the controller's list shrinks.
QList<Document *> documents()
{
    return DocumentController::shared().documents();
}

// A template because two command enums share a menu bar, the application's and the document's. The
// result is null when the window carries no action for the command, so callers check it before
// they use it.
template <typename Command> platform::ui::ValidatedAction *actionFor(QMainWindow &window, Command command)
{
    return qmtest::commandAction(window, command);
}

} // namespace

using AppStartUp = AppFixture;

// Checks the registry by what its factories build. Each entry is called and the result's dynamic
// type examined, because the right keys with the two factories swapped would still pass the size
// and count checks.
TEST_F(AppStartUp, RegistryHoldsExactlyTheTwoCiphers)
{
    AppController controller;
    EXPECT_EQ(AppController::instance(), &controller);
    const CipherDictionary &registry = controller.cipherDictionary();
    ASSERT_EQ(registry.size(), 2u);
    ASSERT_EQ(registry.count(0x52494A4E), 1u); // 'RIJN'
    ASSERT_EQ(registry.count(0x42465348), 1u); // 'BFSH'

    // The factory hands over ownership, and the unique_ptr frees the cipher at the end of the
    // test. dynamic_cast gives null for any other class, which is what the two checks below rule
    // out.
    const std::unique_ptr<Cipher> rijndael = registry.at(0x52494A4E)(true, 0x00001080, QStringLiteral("pw"));
    const std::unique_ptr<Cipher> blowfish = registry.at(0x42465348)(true, 0x000011C0, QStringLiteral("pw"));
    EXPECT_NE(dynamic_cast<RijndaelCipher *>(rijndael.get()), nullptr);
    EXPECT_NE(dynamic_cast<BlowfishCipher *>(blowfish.get()), nullptr);

    // The document reader reaches the same registry.
    const CipherDictionary &readers = cipherregistryprovider::cipherDictionary();
    ASSERT_EQ(readers.size(), 2u);
    // Equal sizes alone could hide different contents. Comparing the factories themselves shows
    // that a reader builds a cipher in the same way as the controller for either code.
    EXPECT_EQ(readers.at(0x52494A4E), registry.at(0x52494A4E));
    EXPECT_EQ(readers.at(0x42465348), registry.at(0x42465348));
}

TEST_F(AppStartUp, InstanceGoesWithTheController)
{
    {
        // The inner scope ends the controller's life before the last two checks. Both the static
        // instance and the application's delegate must be cleared by then, or the next test would
        // meet a pointer to a dead object.
        AppController controller;
        EXPECT_EQ(platform::ui::Application::shared().delegate(), &controller);
    }
    EXPECT_EQ(AppController::instance(), nullptr);
    EXPECT_EQ(platform::ui::Application::shared().delegate(), nullptr);
}

TEST_F(AppStartUp, LaunchOpensNothingItselfAndTheLastDocumentOnTheLoopsNextPass)
{
    const QString path = makeDocumentFile(QStringLiteral("last.qmrg"));
    setString(oxel::keys::LastOpenedDocument, path);
    AppController controller;
    // The spy has to exist before finishLaunching, since the request is emitted during that call
    // and the count is read straight after it.
    QSignalSpy updateChecks(&controller, &AppController::automaticUpdateCheckRequested);

    platform::ui::Application::shared().finishLaunching();
    EXPECT_EQ(updateChecks.count(), 1);
    // Launch has returned and no document is open yet, so the reopen is pending in the scheduler.
    // advance(0) runs what is already due, which tells a deferred open from one that waits for
    // time to pass.
    EXPECT_TRUE(documents().isEmpty());
    // No time need pass: the next pass of the loop opens it.
    scheduler.advance(0);
    ASSERT_EQ(documents().size(), 1);
    EXPECT_EQ(documents().first()->fileName(), path);
    ASSERT_NE(documents().first()->window(), nullptr);
    EXPECT_TRUE(documents().first()->window()->isVisible());
}

// A last document is stored as well, so two openings compete. The check right after the launch
// shows that a named file opens inside finishLaunching itself, unlike the last document, which
// waits for the scheduler.
TEST_F(AppStartUp, FilesNamedAtStartOpenInsteadOfTheLastDocument)
{
    const QString last = makeDocumentFile(QStringLiteral("last.qmrg"));
    const QString named = makeDocumentFile(QStringLiteral("named.qmrg"));
    setString(oxel::keys::LastOpenedDocument, last);
    AppController controller;

    platform::ui::Application::shared().finishLaunching({named});
    ASSERT_EQ(documents().size(), 1);
    EXPECT_EQ(documents().first()->fileName(), named);
    // Without this step a wrongly scheduled reopen would still be waiting and the count of one
    // would prove nothing. Moving the clock gives it the chance to show up.
    scheduler.advance(1);
    EXPECT_EQ(documents().size(), 1) << "the last document is not reopened as well";
    EXPECT_TRUE(alerts.empty());
}

// Files named at start: what opens, what is reported, and what is left when none opened. The last
// document is never reopened in their place.
struct LaunchFilesCase {
    const char *name;
    // "good", "broken" (there but unreadable), "missing", "./good" and "link" (good by other paths)
    std::vector<const char *> files;
    // One alert for each file that could not be opened: {"broken", "missing"} gives 2, {"missing",
    // "good"} gives 1. Naming one good file by several paths gives 0.
    int expectAlerts;
    const char *expectOpen; // the one document left: "good", "untitled", or "" (none, and the program ends)
};

class AppLaunchFiles : public AppFixture, public ::testing::WithParamInterface<LaunchFilesCase>
{
};

// Builds the same folder for each row, turns the row's short names into paths and launches with
// them. Alerts, quits and open documents are compared after the deferred work has had its turn, so
// a late reopen of the last document would be noticed.
TEST_P(AppLaunchFiles, OpenWhatIsThereReportTheRestAndNeverReopenTheLastDocument)
{
    const LaunchFilesCase &row = GetParam();
    const QString last = makeDocumentFile(QStringLiteral("last.qmrg"));
    const QString good = makeDocumentFile(QStringLiteral("good.qmrg"));
    const QString broken = makeDocumentFile(QStringLiteral("broken.qmrg"), "bad data");
    const QString missing = QFileInfo(good).absolutePath() + QStringLiteral("/-missing.qmrg");
    setString(oxel::keys::LastOpenedDocument, last);
    const QString previous = QDir::currentPath();
    // "./good.qmrg" only names the good file while its folder is the current directory. The old
    // directory is put back directly after the launch, before any assertion can leave the test,
    // because the setting belongs to the whole process.
    QDir::setCurrent(QFileInfo(good).absolutePath());
    const QString link = QFileInfo(good).absolutePath() + QStringLiteral("/link.qmrg");
    QFile::link(good, link);
    QStringList files;
    // Translates the short names of the row. Any name that is not one of the first four becomes
    // the missing path, so a misspelt name in a new row would silently test a missing file.
    for (const char *file : row.files)
        files.append(std::string(file) == "good"     ? good
                     : std::string(file) == "broken" ? broken
                     : std::string(file) == "./good" ? QStringLiteral("./good.qmrg")
                     : std::string(file) == "link"   ? link
                                                     : missing);
    AppController controller;

    platform::ui::Application::shared().finishLaunching(files);
    QDir::setCurrent(previous);
    scheduler.advance(1);
    // The scheduler's work was run above; this runs what waits in Qt's own event queue, so that a
    // quit or an opening posted there is counted too.
    QCoreApplication::processEvents();
    EXPECT_EQ(int(alerts.size()), row.expectAlerts);
    for (const Alert &alert : alerts)
        EXPECT_TRUE(alert.messageText.contains(u'“')) << "each names its file";
    const std::string expected = row.expectOpen;
    if (expected.empty()) {
        EXPECT_TRUE(documents().isEmpty());
        EXPECT_EQ(quits, 1) << "nothing opened, nothing left: the program ends";
        return;
    }
    EXPECT_EQ(quits, 0);
    ASSERT_EQ(documents().size(), 1);
    // An untitled document has an empty file name, so "untitled" is recognised by comparing with
    // QString(). For the three paths to one file the single document must carry the plain path,
    // not the relative one or the link.
    EXPECT_EQ(documents().first()->fileName(), expected == "good" ? good : QString());
    EXPECT_TRUE(platform::ui::Application::shared().hasLaunched());
}

// A file that is missing and one that cannot be read end differently. {"broken"} alone gives one
// alert, no document and one quit, while {"broken", "missing"} gives two alerts and keeps the
// program running with an untitled window.
INSTANTIATE_TEST_SUITE_P(
    Cases, AppLaunchFiles,
    ::testing::Values(LaunchFilesCase{"One", {"good"}, 0, "good"},
                      LaunchFilesCase{"TheSameFileByThreePaths", {"good", "./good", "link"}, 0, "good"},
                      LaunchFilesCase{"UnreadableEndsTheProgram", {"broken"}, 1, ""},
                      LaunchFilesCase{"MissingLeavesAnUntitledWindow", {"missing"}, 1, "untitled"},
                      LaunchFilesCase{"MissingAndUnreadable", {"broken", "missing"}, 2, "untitled"},
                      LaunchFilesCase{"GoodBesideMissing", {"missing", "good"}, 1, "good"}),
    [](const auto &info) { return std::string(info.param.name); });

struct LastDocumentCase {
    const char *name;
    bool openLastDocument;
    // Unset leaves the setting unwritten, Empty stores an empty string. They are separate cases
    // because a stored empty path must also lead to an untitled window and not to an attempt to
    // open it.
    enum { Unset, Empty, Missing, Unreadable, Present } path;
    bool expectReopened;
};

class AppLastDocument : public AppFixture, public ::testing::WithParamInterface<LastDocumentCase>
{
};

// Calls the delegate method directly instead of finishLaunching. It answers false in each row,
// even where an untitled window is the outcome, and the document appears only once the scheduler
// is advanced.
TEST_P(AppLastDocument, ReopensTheLastDocumentOrLeavesAnUntitledWindow)
{
    const LastDocumentCase &row = GetParam();
    setBool(oxel::keys::OpenLastDocument, row.openLastDocument);
    QString path;
    switch (row.path) {
    case LastDocumentCase::Unset:
        break;
    case LastDocumentCase::Empty:
        // Written here because the common write after the switch skips an empty path and so could
        // not tell Empty from Unset.
        setString(oxel::keys::LastOpenedDocument, QString(""));
        break;
    case LastDocumentCase::Missing:
        // Creating the file and then removing it gives a path whose folder exists, so the missing
        // file is the only reason the reopen can fail.
        path = makeDocumentFile(QStringLiteral("gone.qmrg"));
        QFile::remove(path);
        break;
    case LastDocumentCase::Unreadable:
        path = makeDocumentFile(QStringLiteral("bad.qmrg"), "bad bytes");
        break;
    case LastDocumentCase::Present:
        path = makeDocumentFile(QStringLiteral("notes.qmrg"));
        break;
    }
    if (!path.isEmpty())
        setString(oxel::keys::LastOpenedDocument, path);

    AppController controller;
    EXPECT_FALSE(controller.applicationShouldOpenUntitledFile());
    EXPECT_TRUE(documents().isEmpty()) << "not inside the launch itself";
    scheduler.advance(0);

    ASSERT_EQ(documents().size(), 1);
    Document *document = documents().first();
    // The row SettingOff stores the path of a readable file and still expects an empty name: with
    // the switch off the stored path is ignored. The other rows without a reopen end in the same
    // untitled document by way of a failed or absent path.
    EXPECT_EQ(document->fileName(), row.expectReopened ? path : QString());
    ASSERT_NE(document->window(), nullptr);
    EXPECT_TRUE(document->window()->isVisible());
    EXPECT_EQ(beeps, 0);
    EXPECT_TRUE(alerts.empty()) << "a failed reopen shows no message";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AppLastDocument,
    ::testing::Values(LastDocumentCase{"Present", true, LastDocumentCase::Present, true},
                      LastDocumentCase{"SettingOff", false, LastDocumentCase::Present, false},
                      LastDocumentCase{"NeverSaved", true, LastDocumentCase::Unset, false},
                      LastDocumentCase{"EmptyPath", true, LastDocumentCase::Empty, false},
                      LastDocumentCase{"FileGone", true, LastDocumentCase::Missing, false},
                      LastDocumentCase{"FileUnreadable", true, LastDocumentCase::Unreadable, false}),
    [](const auto &info) { return std::string(info.param.name); });

using AppQuit = AppFixture;

// Puts a sheet on each of three documents and records the order in which their handlers run. The
// documents were never edited, so no close question interrupts and the quit is complete when
// terminate returns.
TEST_F(AppQuit, EndsEverySheetBackToFrontThenTerminates)
{
    AppController controller;
    std::vector<Document *> opened;
    for (int i = 0; i < 3; ++i)
        opened.push_back(DocumentController::shared().openUntitledDocument(true));
    const QList<Document *> frontToBack = documents();
    ASSERT_EQ(frontToBack.size(), 3);

    std::vector<Document *> endedOrder;
    std::vector<int> codes;
    for (Document *document : frontToBack) {
        // The window takes the sheet as its child and deletes it with itself.
        auto *sheet = new QDialog(document->window());
        // document is captured by value because the loop variable changes with each pass; the
        // vectors are captured by reference. They outlive the handlers, which run inside terminate
        // further down.
        ASSERT_TRUE(document->window()->beginSheet(sheet, [&, document](int code) {
            endedOrder.push_back(document);
            codes.push_back(code);
            EXPECT_EQ(quits, 0) << "sheets end before the application is asked to terminate";
        }));
    }

    controller.terminate(nullptr);
    // With the windows listed front to back as 0, 1, 2 the handlers must run as 2, 1, 0. The
    // pointers are only compared here, not followed, since the documents are closed by now.
    EXPECT_EQ(endedOrder, (std::vector<Document *>{frontToBack[2], frontToBack[1], frontToBack[0]}));
    EXPECT_EQ(codes, (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(quits, 1);
    EXPECT_TRUE(documents().isEmpty());
    EXPECT_FALSE(controller.isQuitting());
    apptest::flushDeletes();
}

// Walks one controller through three requests: the first stays open on its question, the second is
// refused, and the third runs after the first was cancelled. The quitting flag has to be true for
// just as long as the question is up.
TEST_F(AppQuit, SecondQuitWhileTheFirstRunsOnlyBeepsAndACancelledQuitLetsTheNextOneRun)
{
    AppController controller;
    Document *edited = DocumentController::shared().openUntitledDocument(true);
    edited->updateChangeCount(platform::ui::ChangeKind::Done);
    edited->setFileName(makeDocumentFile(QStringLiteral("edited.qmrg")));

    controller.terminate(nullptr);
    // terminate returns while the quit is still pending, because the question is a sheet on the
    // document's window. The quit goes on from the sheet's answer, so the test can act in between.
    QDialog *question = edited->window()->attachedSheet();
    ASSERT_NE(question, nullptr) << "the edited document asks before it closes";
    EXPECT_TRUE(controller.isQuitting());

    controller.terminate(nullptr);
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(edited->window()->attachedSheet(), question) << "the second request changes nothing";
    EXPECT_EQ(quits, 0);

    // Buttons count from FirstButtonReturn, so + 1 is the second button and + 2 the third.
    // Cancelling must clear the quitting flag at once, or the next request would be taken for a
    // second one and only beep.
    platform::ui::Window::endSheet(question, Alert::FirstButtonReturn + 1); // Cancel
    EXPECT_FALSE(controller.isQuitting());
    EXPECT_EQ(quits, 0);
    ASSERT_EQ(documents().size(), 1);

    controller.terminate(nullptr);
    // Still the one beep from the refused request. A count of 2 would mean the cancelled quit had
    // left its mark and this request was turned away.
    EXPECT_EQ(beeps, 1);
    question = edited->window()->attachedSheet();
    ASSERT_NE(question, nullptr);
    platform::ui::Window::endSheet(question, Alert::FirstButtonReturn + 2); // Don't Save
    EXPECT_EQ(quits, 1);
    EXPECT_TRUE(documents().isEmpty());
    apptest::flushDeletes();
}

TEST_F(AppQuit, TerminationDeletesTheTrackedTemporaryFiles)
{
    AppController controller;
    const QString directory = TemporaryFile::sharedTemporaryDirectory();
    ASSERT_FALSE(directory.isEmpty());
    const QString path = directory + QStringLiteral("/attachment.txt");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    TemporaryFile::trackShared(path, 60);

    // The scheduler is not advanced between tracking and this call, so the file's removal can be
    // put down to the termination and not to time running out.
    controller.terminate(nullptr);
    EXPECT_EQ(quits, 1);
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(AppQuit, PowerOffNoticeQuitsAndTerminationSignalsEndTheProcess)
{
    AppController controller;
    std::vector<int> exits;
    // Replaces the real end of the process, which would take the test program with it. Each status
    // is recorded instead.
    controller.setProcessExitForTesting([&exits](int status) { exits.push_back(status); });
    Q_EMIT platform::ui::Workspace::shared().willPowerOff();
    EXPECT_EQ(quits, 1);

    // Has to come before raise: the default action of these three signals is to end the process,
    // so an unwatched one would kill the test run.
    platform::ui::Workspace::shared().watchForPowerOff();
    for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(signal);
        exits.clear();
        ASSERT_EQ(::raise(signal), 0);
        // Raising the signal does not deliver it to the controller at once; it arrives through the
        // event loop. The limit of 200 passes makes a lost signal fail the check below instead of
        // waiting for ever.
        for (int pass = 0; pass < 200 && exits.empty(); ++pass)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        // By the Linux numbers SIGTERM is 15 and gives 143, SIGHUP is 1 and gives 129, SIGINT is 2
        // and gives 130. Exactly one status is expected, so a second exit for the same signal
        // fails as well.
        EXPECT_EQ(exits, std::vector<int>{128 + signal}) << "the signal reaches the main loop";
    }
    EXPECT_EQ(quits, 1) << "no orderly quit with its questions";
}

// A document taken away under its close question (closed by another road while the quit asks)
// ends the question as a cancel: the quit is over and the next one runs normally.
TEST_F(AppQuit, ADocumentClosedUnderItsQuestionLeavesTheQuitCancelledNotStuck)
{
    AppController controller;
    // Another window stays: the one closed is not the last, whose closing would end the program.
    DocumentController::shared().openUntitledDocument(true);
    Document *edited = DocumentController::shared().openUntitledDocument(true);
    edited->updateChangeCount(platform::ui::ChangeKind::Done);
    controller.terminate(nullptr);
    ASSERT_NE(edited->window()->attachedSheet(), nullptr);
    ASSERT_TRUE(controller.isQuitting());

    edited->close();
    // The sheet went away without a button being pressed. The quit must notice that by itself, for
    // no later answer can arrive to clear the flag.
    EXPECT_FALSE(controller.isQuitting());
    EXPECT_EQ(quits, 0);
    apptest::flushDeletes();

    // Only the unedited window is left, so this quit has no question to ask and completes in the
    // call. No beep shows that it was not taken for a second request.
    controller.terminate(nullptr);
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(beeps, 0);
}

namespace
{

// Stands in for the session manager. It counts how often the program asks for permission to
// interact and how often it stops the logout, so a test can check that neither happens without
// need.
struct FakeSessionEnd : platform::ui::SessionEndRequest {
    bool interactionAllowed = true;
    int interactionAsked = 0;
    int cancelled = 0;
    bool allowsInteraction() override
    {
        ++interactionAsked;
        return interactionAllowed;
    }
    void cancel() override { ++cancelled; }
};

} // namespace

// The end of the session saves what needs no question, asks inside the request where it may, and
// stops the logout over changes it could neither save nor ask about.
TEST_F(AppQuit, SessionEndSavesSilentlyAsksInsideTheRequestOrStopsTheLogout)
{
    // answer is 0 when no question is expected, otherwise a button's return code. cancelled and
    // quits are counts: a save without a question expects 0 and 0, since the session can go on
    // without the program quitting by itself.
    struct Row {
        const char *name;
        bool silent;      // the edited document has its file and password
        bool onWorker;    // it saves on a worker
        bool interaction; // the session manager lets the program ask
        int answer;       // the close question's button, when it is asked
        int cancelled;
        int quits;
        bool stillEdited;
    };
    const Row rows[] = {
        {"saved without asking", true, false, true, 0, 0, 0, false},
        {"saved on a worker without asking", true, true, false, 0, 0, 0, false},
        {"asked, don't save", false, false, true, Alert::FirstButtonReturn + 2, 0, 1, false},
        {"asked, cancel", false, false, true, Alert::FirstButtonReturn + 1, 1, 0, true},
        {"may not ask", false, false, false, 0, 1, 0, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        AppController controller;
        // The counter belongs to the fixture and lives through the whole loop, so it starts again
        // for each row.
        quits = 0;
        auto *edited = new apptest::TestDocument;
        edited->savesSilently = row.silent;
        edited->savesOnWorker = row.onWorker;
        edited->setFileName(makeDocumentFile(QStringLiteral("session.qmrg")));
        ASSERT_TRUE(edited->makeWindowControllers());
        DocumentController::shared().addDocument(edited);
        edited->updateChangeCount(platform::ui::ChangeKind::Done);

        FakeSessionEnd request;
        request.interactionAllowed = row.interaction;
        // The timer is set before the signal is emitted because the emit does not return until the
        // question is answered. The event loop that runs inside the request fires the timer, and
        // its handler ends the sheet from there.
        if (row.answer != 0) {
            // The question comes up inside the request; the user answers it there.
            QTimer::singleShot(0, [edited, answer = row.answer] {
                platform::ui::Window::endSheet(edited->window()->attachedSheet(), answer);
            });
        }
        // Everything is settled within this call, and the checks follow at once. The request is a
        // local object, so the controller may use it only until the emit returns.
        Q_EMIT platform::ui::Workspace::shared().sessionEnding(request);
        EXPECT_EQ(request.cancelled, row.cancelled);
        EXPECT_EQ(quits, row.quits);
        // Permission is asked for only when a document could not be saved silently. The row "may
        // not ask" also counts 1: the question to the session manager was put and the answer was
        // no.
        EXPECT_EQ(request.interactionAsked, row.silent ? 0 : 1) << "nothing to ask once all is saved";
        EXPECT_FALSE(controller.isQuitting());
        EXPECT_FALSE(edited->isSaving()) << "the session is let go only once the save has ended";
        if (row.stillEdited) {
            ASSERT_EQ(documents().size(), 1);
            EXPECT_TRUE(edited->isDocumentEdited());
        }
        // Closing comes last because the checks above still read edited. It also empties the list,
        // so the next row can expect exactly one document.
        apptest::closeEveryDocument();
    }
}

// Under "quit when the last window closes", a quit whose sheet handlers close the documents (a
// cancelled password sheet closes its document) terminates once: the end of the run is told once
// and the main loop asked to end once.
TEST_F(AppQuit, SheetHandlersClosingTheLastDocumentTerminateOnce)
{
    // Counts the notice of termination and then passes it on, so the base class still does its own
    // work at the end of the run.
    struct CountingController : AppController {
        int willTerminate = 0;
        void applicationWillTerminate() override
        {
            ++willTerminate;
            AppController::applicationWillTerminate();
        }
    };
    // Two roads lead to the end here: the quit in progress, and the closing of the last window,
    // which ends the program by itself. The rows let a sheet handler take the second road in the
    // middle of the first.
    const struct {
        const char *name;
        int documentsOpen;
        bool closesEvery; // the back document's handler closes every document, else its own
    } rows[] = {
        {"the only document's handler closes it", 1, false},
        {"the back document's handler closes every document", 3, true},
    };
    setBool(oxel::keys::QuitOnClose, true);
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        quits = 0;
        CountingController controller;
        for (int i = 0; i < row.documentsOpen; ++i)
            DocumentController::shared().openUntitledDocument(true);
        // The back document's sheet ends first. In the second row its handler closes the two
        // documents in front before the quit has reached them, so the quit must cope with
        // documents that are gone when their turn comes.
        Document *back = documents().last();
        auto *sheet = new QDialog(back->window());
        ASSERT_TRUE(back->window()->beginSheet(sheet, [&, back](int) {
            if (!row.closesEvery) {
                back->close();
                return;
            }
            for (Document *document : documents())
                document->close();
        }));
        controller.terminate(nullptr);
        // One quit and one notice, although the handler closed the last window while terminate was
        // running. The flag must be down again and no beep heard, so the inner end was not treated
        // as a refused second request.
        EXPECT_EQ(quits, 1);
        EXPECT_EQ(controller.willTerminate, 1);
        EXPECT_TRUE(documents().isEmpty());
        EXPECT_FALSE(controller.isQuitting());
        EXPECT_EQ(beeps, 0);
        apptest::flushDeletes();
    }
}

struct QuitOnCloseCase {
    const char *name;
    bool quitOnClose;
    int documentsOpen;
    int expectedQuits;
};

class AppQuitOnClose : public AppFixture, public ::testing::WithParamInterface<QuitOnCloseCase>
{
};

// Whatever the setting holds: a program without a window cannot be reached on this desktop.
TEST_P(AppQuitOnClose, ClosingTheLastWindowQuits)
{
    const QuitOnCloseCase &row = GetParam();
    setBool(oxel::keys::QuitOnClose, row.quitOnClose);
    AppController controller;
    for (int i = 0; i < row.documentsOpen; ++i)
        DocumentController::shared().openUntitledDocument(true);
    // Closes the window of the front document only. With one document open this is the last
    // window: one quit and nothing left. With two open it is not: no quit and 2 - 1 = 1 document
    // stays.
    documents().first()->window()->close();
    EXPECT_EQ(quits, row.expectedQuits);
    EXPECT_EQ(documents().size(), row.expectedQuits ? 0 : row.documentsOpen - 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, AppQuitOnClose,
                         ::testing::Values(QuitOnCloseCase{"OnLastWindow", true, 1, 1},
                                           QuitOnCloseCase{"OnOtherWindowsLeft", true, 2, 0},
                                           QuitOnCloseCase{"Off", false, 1, 1},
                                           QuitOnCloseCase{"OffOtherWindowsLeft", false, 2, 0}),
                         [](const auto &info) { return std::string(info.param.name); });

struct KeychainQuestionCase {
    const char *name;
    bool before;
    bool after;
    // Counted from 0 and added to FirstButtonReturn: 0 is Delete, 1 is Open Keyring, 2 is Keep. In
    // rows that expect no question the value is not used.
    int answerIndex; // of the alert's buttons
    bool expectAsked;
    int expectItemsLeft;
    bool expectLaunched;
};

class AppKeychainQuestion : public AppFixture, public ::testing::WithParamInterface<KeychainQuestionCase>
{
};

// Changes the setting under a living controller and posts the notice the settings window's changes
// would cause. The question depends on the step from on to off, not on the new value alone, as the
// row UnchangedOff shows.
TEST_P(AppKeychainQuestion, AsksOnlyWhenSwitchedOffAndDoesWhatTheAnswerSays)
{
    const KeychainQuestionCase &row = GetParam();
    // The first two items differ only in creator code and password, so a deletion that matched by
    // name or folder would remove the other program's item too. Delete must take the two with this
    // program's code and leave 3 - 2 = 1.
    keychain.items = {{AppController::creatorCode, "a.qmrg", "a.qmrg", "/docs", "pw"},
                      {0x41424344, "a.qmrg", "a.qmrg", "/docs", "another program's"},
                      {AppController::creatorCode, "b.qmrg", "b.qmrg", "/elsewhere", "pw2"}};
    // The old value must be stored before the controller exists and the new one after, because the
    // controller compares the setting with the state it holds.
    setBool(oxel::keys::UseKeychain, row.before);
    AppController controller;
    QSignalSpy updateChecks(&controller, &AppController::automaticUpdateCheckRequested);
    answer = Alert::FirstButtonReturn + row.answerIndex;

    setBool(oxel::keys::UseKeychain, row.after);
    platform::ui::NotificationCenter::defaultCenter().post(QStringLiteral("PrefsChanged"));

    ASSERT_EQ(alerts.size(), row.expectAsked ? 1u : 0u);
    EXPECT_EQ(keychain.items.size(), row.expectItemsLeft);
    EXPECT_EQ(launched, row.expectLaunched
                            ? QStringList{QString::fromLatin1(AppController::keyringManagers[0])}
                            : QStringList{});
    // The remembered state follows the new setting whatever the answer was, even Keep. Otherwise
    // the next change of any other setting would bring the same question again.
    EXPECT_EQ(controller.getOldUseKeychainState(), row.after);
    EXPECT_EQ(updateChecks.count(), 1) << "every settings change restarts the update-check schedule";
    if (row.expectAsked) {
        const Alert &alert = alerts.front();
        EXPECT_EQ(alert.messageText, "Delete stored passwords?");
        EXPECT_EQ(alert.informativeText, "Every password kept in the keyring will be removed.");
        ASSERT_EQ(alert.buttonCount(), 3);
        EXPECT_EQ(alert.buttonTitle(0), "Delete");
        EXPECT_EQ(alert.buttonTitle(1), "Open Keyring");
        EXPECT_EQ(alert.buttonTitle(2), "Keep");
        // Return and Escape both land on the third button, so deleting takes a deliberate choice.
        EXPECT_EQ(alert.defaultButton(), 2) << "Return must keep the stored passwords";
        EXPECT_EQ(alert.escapeButton(), 2);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AppKeychainQuestion,
    ::testing::Values(KeychainQuestionCase{"OffAnswerDelete", true, false, 0, true, 1, false},
                      KeychainQuestionCase{"OffAnswerOpenKeychain", true, false, 1, true, 3, true},
                      KeychainQuestionCase{"OffAnswerKeep", true, false, 2, true, 3, false},
                      KeychainQuestionCase{"SwitchedOn", false, true, 0, false, 3, false},
                      KeychainQuestionCase{"UnchangedOn", true, true, 0, false, 3, false},
                      KeychainQuestionCase{"UnchangedOff", false, false, 0, false, 3, false}),
    [](const auto &info) { return std::string(info.param.name); });

// "Open Keyring" starts the keyring manager that is installed, by its desktop entry first; with
// none installed the user is told so.
TEST_F(AppFixture, OpenKeyringStartsTheInstalledManagerOrSaysThereIsNone)
{
    // tried lists the launches in order up to the first that works: with only the KDE entry
    // installed the two GNOME names fail first, which makes three. The last row goes through four
    // names and finds none.
    const struct {
        const char *name;
        QStringList installed;
        QStringList tried;
        bool toldNone;
    } rows[] = {
        {"the GNOME entry",
         {"org.gnome.seahorse.Application.desktop"},
         {"org.gnome.seahorse.Application.desktop"},
         false},
        {"the GNOME command without an entry",
         {"seahorse"},
         {"org.gnome.seahorse.Application.desktop", "seahorse"},
         false},
        {"the KDE entry",
         {"org.kde.kwalletmanager5.desktop"},
         {"org.gnome.seahorse.Application.desktop", "seahorse", "org.kde.kwalletmanager5.desktop"},
         false},
        {"none",
         {},
         {"org.gnome.seahorse.Application.desktop", "seahorse", "org.kde.kwalletmanager5.desktop",
          "kwalletmanager5"},
         true},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        QStringList tried;
        // The launcher's return value says whether the command started, and a false sends the
        // controller on to the next name. The lambda holds references to this row and its list, so
        // it is set anew in each pass.
        platform::ui::Workspace::shared().setLauncherForTesting([&](const QString &command) {
            tried.append(command);
            return row.installed.contains(command);
        });
        alerts.clear();
        keychain.items = {{AppController::creatorCode, "a.qmrg", "a.qmrg", "/docs", "pw"}};
        setBool(oxel::keys::UseKeychain, true);
        AppController controller;
        answer = Alert::FirstButtonReturn + 1; // Open Keyring
        setBool(oxel::keys::UseKeychain, false);
        platform::ui::NotificationCenter::defaultCenter().post(QStringLiteral("PrefsChanged"));
        EXPECT_EQ(tried, row.tried);
        // The first alert is the question itself; the second tells that no manager was found.
        // Hence 2 in the last row and 1 in the others.
        ASSERT_EQ(alerts.size(), row.toldNone ? 2u : 1u);
        if (row.toldNone) {
            EXPECT_EQ(alerts.back().messageText, "No keyring manager is installed.");
            EXPECT_FALSE(alerts.back().informativeText.isEmpty());
        }
        EXPECT_EQ(keychain.items.size(), 1) << "the stored passwords are kept";
    }
}

using AppKeychainDialog = AppFixture;

// The other keychain tests answer the alert by code and never see a dialog. This one shows the
// real dialog and presses Return, so it checks that the default button of the alert is also the
// one the dialog acts on.
TEST_F(AppKeychainDialog, TheDefaultButtonOfTheShownDialogKeepsThePasswords)
{
    // Takes the fixture's automatic answer away; with it in place no dialog would come up for the
    // timer to find.
    Alert::setAnswererForTesting({});
    keychain.items = {{AppController::creatorCode, "a.qmrg", "a.qmrg", "/docs", "pw"}};
    setBool(oxel::keys::UseKeychain, true);
    AppController controller;
    setBool(oxel::keys::UseKeychain, false);
    // Press Return in the real dialog as soon as it is up.
    QTimer::singleShot(0, [] {
        QWidget *dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(dialog, &press);
    });
    platform::ui::NotificationCenter::defaultCenter().post(QStringLiteral("PrefsChanged"));
    EXPECT_EQ(keychain.items.size(), 1);
}

using AppMenus = AppFixture;

// The application's and the document's command tables share every window's menu bar: each has one
// row per command, and no key reaches two commands of either.
TEST_F(AppMenus, EveryCommandHasOneRowAndEveryKeyOneCommand)
{
    // Declared outside the check so that it is filled by both tables in turn. A key of the
    // document's table that the application's table already uses is then found as a clash.
    QHash<QKeySequence, std::string> keys;
    const auto check = [&keys](const auto &rows) {
        using Command = decltype(rows.front().command);
        const QMetaEnum commands = QMetaEnum::fromType<Command>();
        std::set<int> seen;
        for (const auto &row : rows) {
            const std::string name = qmtest::nameOf(row.command);
            EXPECT_TRUE(seen.insert(int(row.command)).second) << name << " has two rows";
            EXPECT_NE(commands.valueToKey(int(row.command)), nullptr) << int(row.command) << " is no command";
            const QKeySequence key = row.key.sequence();
            // A standard key can stand for several key sequences on a platform, and each of them
            // is checked. A row with its own key gives one binding, a row without a key gives none
            // and cannot clash.
            const QList<QKeySequence> bindings = row.key.standard != QKeySequence::UnknownKey
                                                     ? QKeySequence::keyBindings(row.key.standard)
                                                 : key.isEmpty() ? QList<QKeySequence>()
                                                                 : QList<QKeySequence>{key};
            for (const QKeySequence &binding : bindings) {
                EXPECT_FALSE(keys.contains(binding)) << binding.toString().toStdString() << " of " << name
                                                     << " is taken by " << keys.value(binding);
                keys.insert(binding, name);
            }
        }
        // No row repeats a command and no row holds a value outside the enum, so equal counts mean
        // that the table covers the whole enum. A new command without a row fails here.
        EXPECT_EQ(int(seen.size()), commands.keyCount()) << "every command has its row";
    };
    check(AppController::commands());
    check(DocumentMenus::commands());
    // Two known keys as an anchor: they show that the map was really filled from both tables,
    // since a map left empty would have no clashes either.
    EXPECT_EQ(keys.value(QKeySequence(QStringLiteral("Ctrl+W"))), "PerformClose");
    EXPECT_EQ(keys.value(QKeySequence(QStringLiteral("Ctrl+E"))), "FindSelectionAction");
}

TEST_F(AppMenus, CommandsOfLaterWindowsAreDisabledTheRestRun)
{
    AppController controller;
    QMainWindow window;
    controller.installMenus(&window);
    // The second call is deliberate: menus may be installed again on a window that has them, and
    // the bar must still hold three.
    controller.installMenus(&window);
    EXPECT_EQ(window.menuBar()->actions().size(), 3) << "installed once";

    const struct {
        Command command;
        bool enabled;
    } rows[] = {{Command::NewDocument, true},        {Command::OpenDocument, true},
                {Command::Terminate, true},          {Command::ShowHomepage, false},
                {Command::ShowPreferences, true},    {Command::ShowAboutBox, true},
                {Command::CheckForNewVersion, true}, {Command::PerformClose, true}};
    // Asks each action to validate itself, which is how a menu learns whether an item is on. The
    // home page is off because no address is set in this test.
    for (const auto &row : rows) {
        platform::ui::ValidatedAction *action = actionFor(window, row.command);
        ASSERT_NE(action, nullptr) << qmtest::nameOf(row.command);
        EXPECT_EQ(action->validate(), row.enabled) << qmtest::nameOf(row.command);
    }

    actionFor(window, Command::NewDocument)->trigger();
    EXPECT_EQ(documents().size(), 1);
    EXPECT_NE(actionFor(*documents().first()->window(), Command::Terminate), nullptr)
        << "every document window carries the application's menus";

    // A window of the program's document adds its export and import commands to the File menu.
    platform::ui::Window documentWindow;
    QuillMarigoldDocument document;
    // The document is set before the menus are installed, since the document's own commands are
    // added only for a window that has such a document. The plain window above has none of them.
    documentWindow.setDocument(&document);
    controller.installMenus(&documentWindow);
    for (DocCommand command : {DocCommand::Export, DocCommand::Import, DocCommand::ImportTextFile}) {
        SCOPED_TRACE(qmtest::nameOf(command));
        platform::ui::ValidatedAction *action = actionFor(documentWindow, command);
        ASSERT_NE(action, nullptr);
        EXPECT_TRUE(action->validate());
        EXPECT_EQ(actionFor(window, command), nullptr);
    }
    document.setLocked(true);
    // The action is the same as before and the menus were not installed again, so the lock is read
    // when the item is validated and not when it is made.
    EXPECT_FALSE(actionFor(documentWindow, DocCommand::Export)->validate());

    // The test's resource folder has no about box: the request beeps and shows nothing.
    actionFor(window, Command::ShowAboutBox)->trigger();
    EXPECT_EQ(beeps, 1);
    actionFor(window, Command::Terminate)->trigger();
    EXPECT_EQ(quits, 1);
}

// The home page is the "HomePage" setting: empty by default, and then (as for anything that is no
// web address) the item is off and opens nothing.
TEST_F(AppMenus, HomePageOpensTheSettingsAddressAndIsOffWithoutOne)
{
    const struct {
        const char *name;
        const char *setting; // null: never set
        const char *opens;   // null: off
    } rows[] = {
        {"unset", nullptr, nullptr},
        {"empty", "", nullptr},
        {"https", "https://quillmarigold.example/", "https://quillmarigold.example/"},
        {"http with blanks around", "  http://example.org/notes ", "http://example.org/notes"},
        {"no URL", "not a url at all", nullptr},
        {"another scheme", "ftp://example.org/", nullptr},
        {"no host", "https:///path", nullptr},
    };
    AppController controller;
    QMainWindow window;
    controller.installMenus(&window);
    platform::ui::ValidatedAction *item = actionFor(window, Command::ShowHomepage);
    ASSERT_NE(item, nullptr);
    // The menu item is looked up once and validated again in each row, so it has to read the
    // setting afresh every time. Blanks around an address are dropped, and an address without a
    // host is refused although its scheme is right.
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        opened.clear();
        // Null and empty are different cases: for null the key is removed, so that no value of an
        // earlier row remains.
        if (row.setting)
            setString(oxel::keys::HomePage, QString::fromUtf8(row.setting));
        else
            oxel::prefsRemove(oxel::settingKey(oxel::keys::HomePage), true);
        EXPECT_EQ(item->validate(), row.opens != nullptr);
        // Calls the method itself, not the menu item, which is off in most rows. The method must
        // therefore check the address too and open nothing for a bad one.
        controller.showHomepage(nullptr);
        EXPECT_EQ(opened, row.opens ? QList<QUrl>{QUrl(QString::fromUtf8(row.opens))} : QList<QUrl>{});
    }
}

// File > Close closes the window's document through its close question; Open Recent lists what was
// opened, front first, opens it again, and Clear Menu empties it.
TEST_F(AppMenus, CloseAndOpenRecent)
{
    AppController controller;
    platform::ui::DocumentController &documents = platform::ui::DocumentController::shared();
    // The list of recent documents belongs to the shared controller, so it is emptied first; the
    // exact comparison below allows no entry from elsewhere.
    documents.clearRecentDocuments();
    const QString first = makeDocumentFile(QStringLiteral("first.notes"));
    const QString second = makeDocumentFile(QStringLiteral("second"));
    ASSERT_NE(documents.openDocument(first, true), nullptr);
    platform::ui::Document *document = documents.openDocument(second, true);
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(documents.recentDocuments(), (QStringList{second, first}));

    controller.installMenus(document->window());
    platform::ui::ValidatedAction *close = actionFor(*document->window(), Command::PerformClose);
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->shortcut(), QKeySequence(QStringLiteral("Ctrl+W")));
    document->updateChangeCount(platform::ui::ChangeKind::Done);
    // The first pass is cancelled and the document must stay open; the second is answered with the
    // third button and closes it. The question has to come up both times, since a cancel leaves
    // the changes unsaved.
    close->trigger();
    QDialog *question = document->window()->attachedSheet();
    ASSERT_NE(question, nullptr) << "the edited document asks first";
    platform::ui::Window::endSheet(question, platform::ui::Alert::FirstButtonReturn + 1); // Cancel
    EXPECT_FALSE(document->isClosed());
    close->trigger();
    platform::ui::Window::endSheet(document->window()->attachedSheet(),
                                   platform::ui::Alert::FirstButtonReturn + 2); // Don't Save
    EXPECT_TRUE(document->isClosed());
    apptest::flushDeletes();

    // The second document is closed, so the current one is the first. Its window gets the menus
    // and serves to open the second again.
    platform::ui::Window *front = documents.currentDocument()->window();
    controller.installMenus(front);
    auto *recent = front->menuBar()->findChild<QMenu *>(QStringLiteral("openRecentMenu"));
    ASSERT_NE(recent, nullptr);
    // The entries are filled in when the menu is about to show. The test never pops it up, so it
    // emits the signal itself before reading the actions, and again after clearing.
    Q_EMIT recent->aboutToShow();
    QStringList titles;
    for (QAction *action : recent->actions())
        titles.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(titles, (QStringList{"second", "first.notes", "-", "Clear Menu"}));
    // The first entry is the file opened last, although it has been closed since: closing does not
    // take a file off the list.
    recent->actions().first()->trigger();
    ASSERT_EQ(documents.currentDocument()->fileName(), second) << "opened again from the menu";

    recent->findChild<QAction *>(QStringLiteral("clearRecentDocuments"))->trigger();
    EXPECT_TRUE(documents.recentDocuments().isEmpty());
    Q_EMIT recent->aboutToShow();
    ASSERT_EQ(recent->actions().size(), 2);
    EXPECT_FALSE(recent->actions().last()->isEnabled()) << "nothing to clear";
}

// A signal that ends the program asks nothing: what can be saved without a question is saved, the
// rest is named on standard error, and the process ends with 128 + the signal.
struct SignalEndCase {
    const char *name;
    bool hasFile;
    bool edited;
    bool savesSilently;
    bool expectSaved;
    bool expectNamed;
};

class AppSignalEnd : public AppFixture, public ::testing::WithParamInterface<SignalEndCase>
{
};

// Prepares one document as the row says, leaves a question open where it was edited, and then
// calls the signal's handler directly. The file's bytes show whether a save took place, and the
// captured standard error shows whether the document was named.
TEST_P(AppSignalEnd, SavesWhatNeedsNoQuestionNamesTheRestAndEnds)
{
    const SignalEndCase &row = GetParam();
    AppController controller;
    std::vector<int> exits;
    // With the exit replaced, endOnSignal returns to the test and its effects can be examined.
    controller.setProcessExitForTesting([&exits](int status) { exits.push_back(status); });
    QString path;
    Document *document = nullptr;
    if (row.hasFile) {
        path = makeDocumentFile(QStringLiteral("kept.qmrg"), "as read");
        document = DocumentController::shared().openDocument(path, true);
    } else {
        document = DocumentController::shared().openUntitledDocument(true);
    }
    ASSERT_NE(document, nullptr);
    // The cast holds only as long as the documents that the controller opens in this fixture are
    // TestDocument objects, the class that has the savesSilently switch.
    static_cast<apptest::TestDocument *>(document)->savesSilently = row.savesSilently;
    if (row.edited)
        document->updateChangeCount(platform::ui::ChangeKind::Done);
    // A question is up when the signal comes.
    if (row.edited)
        controller.terminate(nullptr);

    const std::string said = captureStderr([&] { controller.endOnSignal(SIGTERM); });
    EXPECT_EQ(exits, std::vector<int>{128 + SIGTERM});
    if (row.hasFile) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // The file starts as "as read" and holds "saved" after a save. The unedited row must keep
        // the old bytes: being able to save silently is no reason to write.
        EXPECT_EQ(file.readAll(), row.expectSaved ? QByteArray("saved") : QByteArray("as read"));
    }
    const std::string name = document->displayName().toStdString();
    // Compares two truth values, so it also fails when a document is named that was saved or never
    // changed.
    EXPECT_EQ(said.find("not saved: " + name) != std::string::npos, row.expectNamed) << said;
    EXPECT_TRUE(alerts.empty()) << "nothing is asked";
}

// An edited document is either saved or named, never both and never neither. The unedited one is
// neither, although it could have been saved without a question.
INSTANTIATE_TEST_SUITE_P(
    Cases, AppSignalEnd,
    ::testing::Values(SignalEndCase{"EditedWithFileAndPassword", true, true, true, true, false},
                      SignalEndCase{"EditedWithFileWithoutPassword", true, true, false, false, true},
                      SignalEndCase{"EditedUntitled", false, true, false, false, true},
                      SignalEndCase{"Unedited", true, false, true, false, false}),
    [](const auto &info) { return std::string(info.param.name); });
