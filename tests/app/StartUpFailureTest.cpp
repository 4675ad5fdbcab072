// A start-up whose reopened document fails after it was opened (cancelled at its password sheet,
// or damaged behind the password) still leaves the user with a window; a document closed after
// it was unlocked is the user's own closing, and so is one named on the command line: the program
// ends with it.
#include "AppTestSupport.h"

#include "app/AppController.h"
#include "base/Prefs.h"
#include "document/QuillMarigoldDocument.h"

using apptest::AppFixture;
using platform::ui::DocumentController;

namespace
{

// Opens as a document file opens: locked until its password is given.
class LockedOnOpenDocument : public QuillMarigoldDocument
{
  public:
    bool readFromData(const QByteArray &, const QString &) override
    {
        setLocked(true);
        return true;
    }
};

struct LateFailureCase {
    const char *name;
    bool quitOnClose;
    bool unlockedFirst;
    bool expectUntitled;
    int expectQuits;
};

class StartUpLateFailure : public AppFixture, public ::testing::WithParamInterface<LateFailureCase>
{
};

} // namespace

TEST_P(StartUpLateFailure, AFailedReopenIsReplacedByAnUntitledWindow)
{
    const LateFailureCase &row = GetParam();
    platform::ui::Resources::setDirectory(QStringLiteral(QM_SOURCE_DIR "/resources"));
    DocumentController::shared().setDocumentFactory([] { return new LockedOnOpenDocument; });
    oxel::prefsSetBool(row.quitOnClose, oxel::settingKey(oxel::keys::QuitOnClose), true);
    const QString path = makeDocumentFile(QStringLiteral("last.quillmarigold"));
    oxel::prefsSetString(oxel::String(path), oxel::settingKey(oxel::keys::LastOpenedDocument), true);

    AppController controller;
    controller.openLastUsedDocument();
    ASSERT_EQ(DocumentController::shared().documents().size(), 1);
    auto *reopened = qobject_cast<QuillMarigoldDocument *>(DocumentController::shared().documents().first());
    ASSERT_NE(reopened, nullptr);
    ASSERT_TRUE(reopened->isLocked());

    if (row.unlockedFirst)
        reopened->setLocked(false);
    reopened->close(); // as the password sheet's Cancel or a failed read closes it
    apptest::flushDeletes();

    const QList<platform::ui::Document *> open = DocumentController::shared().documents();
    ASSERT_EQ(open.size(), row.expectUntitled ? 1 : 0);
    if (row.expectUntitled) {
        EXPECT_TRUE(open.first()->fileName().isEmpty());
        ASSERT_NE(open.first()->window(), nullptr);
        EXPECT_TRUE(open.first()->window()->isVisible());
    }
    EXPECT_EQ(quits, row.expectQuits);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StartUpLateFailure,
    ::testing::Values(LateFailureCase{"ClosedWhileLocked", false, false, true, 0},
                      LateFailureCase{"ClosedWhileLockedWithQuitOnClose", true, false, true, 0},
                      LateFailureCase{"ClosedAfterUnlocking", false, true, false, 1},
                      LateFailureCase{"ClosedAfterUnlockingWithQuitOnClose", true, true, false, 1}),
    [](const auto &info) { return std::string(info.param.name); });

using StartUpWithFile = AppFixture;

TEST_F(StartUpWithFile, ANamedDocumentClosedAtItsPasswordSheetEndsTheProgram)
{
    platform::ui::Resources::setDirectory(QStringLiteral(QM_SOURCE_DIR "/resources"));
    DocumentController::shared().setDocumentFactory([] { return new LockedOnOpenDocument; });
    AppController controller;
    platform::ui::Application::shared().finishLaunching(
        {makeDocumentFile(QStringLiteral("named.quillmarigold"))});
    ASSERT_EQ(DocumentController::shared().documents().size(), 1);
    DocumentController::shared().documents().first()->close(); // the sheet's Cancel, or a failed read
    apptest::flushDeletes();
    EXPECT_TRUE(DocumentController::shared().documents().isEmpty()) << "no untitled window replaces it";
    EXPECT_EQ(quits, 1);
}

using StartUpWithoutWindow = AppFixture;

TEST_F(StartUpWithoutWindow, AMissingDocumentWindowIsReportedAndTheProgramEnds)
{
    // The application tests' resource folder holds no document window for this class.
    DocumentController::shared().setDocumentFactory([] { return new QuillMarigoldDocument; });
    AppController controller;
    controller.openLastUsedDocument();
    EXPECT_TRUE(DocumentController::shared().documents().isEmpty());
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_FALSE(alerts.front().informativeText.isEmpty());
    EXPECT_EQ(quits, 1);
}
