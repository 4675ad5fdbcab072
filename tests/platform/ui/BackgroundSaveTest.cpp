// Saves that run on a worker: the document stays usable while its snapshot is written, changes
// made meanwhile leave it edited, a failure is told on the main thread and keeps the old file,
// saves of one document wait their turn, and closing waits for the save that runs.
#include "UiTestSupport.h"

#include "platform/ui/Alert.h"
#include "platform/ui/DocumentController.h"
#include "platform/ui/InterfaceLoader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <future>
#include <thread>

using namespace platform::ui;

namespace
{

// A gate the test opens; a job waits at it.
struct Gate {
    std::promise<void> opened;
    std::shared_future<void> waiting = opened.get_future().share();
    void open() { opened.set_value(); }
};

// Saves its text on a worker: the snapshot is the text as the save began.
class BackgroundDocument : public uitest::TextDocument
{
  public:
    std::shared_ptr<Gate> gate;     // when set, every job waits for it
    QString failWith;               // when set, the job fails with this reason
    bool failHalfway = false;       // having written half its bytes first
    std::atomic<int> running{0};    // jobs running now
    std::atomic<int> mostAtOnce{0}; // the most jobs that ever ran at once
    std::vector<QByteArray> snapshots;

    std::optional<SaveJob> saveJobOfType(const QString &) override
    {
        snapshots.push_back(text);
        return [this, snapshot = text, gate = gate, failWith = failWith,
                failHalfway = failHalfway](const platform::files::ByteSink &write, QString *errorText) {
            mostAtOnce = std::max(mostAtOnce.load(), ++running);
            if (gate)
                gate->waiting.wait();
            --running;
            if (!failWith.isEmpty()) {
                if (failHalfway)
                    write(snapshot.left(snapshot.size() / 2));
                *errorText = failWith;
                return false;
            }
            return write(snapshot);
        };
    }
};

class BackgroundSaveTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        Resources::setDirectory(uitest::resourceDir());
        InterfaceLoader::registerClass<uitest::RecordingWindow>(QStringLiteral("TestDocumentWindow"));
        DocumentController::shared().setDocumentFactory([] { return new BackgroundDocument; });
        DocumentController::shared().setDefaultType(QStringLiteral("test"));
        path = dir.filePath(QStringLiteral("doc.txt"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("old");
        file.close();
        document = static_cast<BackgroundDocument *>(DocumentController::shared().openDocument(path, true));
        ASSERT_NE(document, nullptr);
    }
    void TearDown() override
    {
        platform::files::setSaveFaultForTesting({});
        for (Document *open : DocumentController::shared().documents())
            open->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Alert::setAnswererForTesting({});
    }
    QByteArray onDisk() const
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
    }
    // Only the document file is left in the folder: no temporary file of a save.
    QStringList filesInFolder() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden); }
    void edit(const QByteArray &text)
    {
        document->text = text;
        document->updateChangeCount(ChangeKind::Done);
    }

    QTemporaryDir dir;
    QString path;
    BackgroundDocument *document = nullptr;
};

} // namespace

TEST_F(BackgroundSaveTest, ChangesMadeWhileTheSaveRunsLeaveTheDocumentEditedAndTheFileWhole)
{
    edit("first");
    document->gate = std::make_shared<Gate>();
    std::optional<bool> saved;
    bool toldOnMainThread = false;
    document->saveDocument([&](bool ok) {
        saved = ok;
        toldOnMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
    });
    // The save runs; the document goes on being edited meanwhile.
    EXPECT_TRUE(document->isSaving());
    EXPECT_FALSE(saved.has_value());
    edit("second");
    document->gate->open();
    document->finishRunningSave();

    ASSERT_EQ(saved, true);
    EXPECT_TRUE(toldOnMainThread);
    EXPECT_EQ(onDisk(), "first") << "the file holds the snapshot, whole";
    EXPECT_TRUE(document->isDocumentEdited()) << "the change made meanwhile is not in the file";
    EXPECT_EQ(filesInFolder(), QStringList{QStringLiteral("doc.txt")});

    // Undoing that change brings the document back to what the file holds.
    document->updateChangeCount(ChangeKind::Undone);
    EXPECT_FALSE(document->isDocumentEdited());
    document->updateChangeCount(ChangeKind::Redone);

    // A save with nothing changed meanwhile clears it, once its end arrives through the event loop.
    document->gate.reset();
    saved.reset();
    document->saveDocument([&](bool ok) { saved = ok; });
    while (!saved)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    EXPECT_TRUE(*saved);
    EXPECT_EQ(onDisk(), "second");
    EXPECT_FALSE(document->isDocumentEdited());
    EXPECT_FALSE(document->isSaving());
}

TEST_F(BackgroundSaveTest, AFailingSaveIsToldAndKeepsTheOldFile)
{
    struct Failure {
        const char *what;
        QString jobFails;                        // the job makes no bytes
        platform::files::SaveStatus policyFails; // or the save policy fails at this stage
        QString reasonShown;
        bool halfway = false; // the job fails after it wrote half the file
    };
    const Failure failures[] = {
        {"the job makes no bytes", QStringLiteral("it is too large for the file format"),
         platform::files::SaveStatus::Saved, QStringLiteral("it is too large for the file format")},
        {"the job stops halfway through the file", QStringLiteral("the encryption failed"),
         platform::files::SaveStatus::Saved, QStringLiteral("the encryption failed"), true},
        {"the write fails", {}, platform::files::SaveStatus::WriteFailed, {}},
        {"the replace fails", {}, platform::files::SaveStatus::CommitFailed, {}},
    };
    for (const Failure &failure : failures) {
        SCOPED_TRACE(failure.what);
        document->failWith = failure.jobFails;
        document->failHalfway = failure.halfway;
        platform::files::setSaveFaultForTesting(
            [stage = failure.policyFails](platform::files::SaveStatus at) { return at == stage; });
        edit("new");
        std::optional<bool> saved;
        document->saveDocument([&](bool ok) { saved = ok; });
        while (!saved)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        EXPECT_FALSE(*saved);
        EXPECT_TRUE(document->isDocumentEdited());
        EXPECT_EQ(onDisk(), "old");
        EXPECT_EQ(filesInFolder(), QStringList{QStringLiteral("doc.txt")});
        auto *sheet = document->window()->attachedSheet();
        ASSERT_NE(sheet, nullptr) << "the error is shown on the window";
        auto *reason = sheet->findChild<QLabel *>(QStringLiteral("informativeText"));
        ASSERT_NE(reason, nullptr);
        EXPECT_FALSE(reason->text().isEmpty());
        if (!failure.reasonShown.isEmpty()) {
            EXPECT_EQ(reason->text(), failure.reasonShown);
        }
        Window::endSheet(sheet, Alert::FirstButtonReturn);
    }
}

TEST_F(BackgroundSaveTest, SavesAskedForWhileOneRunsWaitTheirTurn)
{
    const auto first = std::make_shared<Gate>();
    document->gate = first;
    std::vector<int> ended;
    edit("one");
    document->saveDocument([&](bool ok) { ended.push_back(ok ? 1 : -1); });
    document->gate.reset(); // the saves behind it do not wait
    edit("two");
    document->saveDocument([&](bool ok) { ended.push_back(ok ? 2 : -2); });
    edit("three");
    document->saveDocument([&](bool ok) { ended.push_back(ok ? 3 : -3); });
    EXPECT_EQ(document->snapshots.size(), 1u)
        << "a save behind another takes its snapshot when its turn comes";

    first->open();
    document->finishRunningSave(); // sees the queued saves through as well
    EXPECT_EQ(ended, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(document->snapshots, (std::vector<QByteArray>{"one", "three", "three"}));
    EXPECT_EQ(document->mostAtOnce.load(), 1) << "never two saves of one document at once";
    EXPECT_EQ(onDisk(), "three");
    EXPECT_FALSE(document->isDocumentEdited());
}

// Closing, and quitting through the same checks, waits for the save that runs: the file is
// written whole and the document closes, or the failure is shown and it stays open.
TEST_F(BackgroundSaveTest, ClosingWaitsForTheRunningSave)
{
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "the save fails" : "the save succeeds");
        const auto gate = std::make_shared<Gate>();
        document->gate = gate;
        document->failWith = fails ? QStringLiteral("the disk is full") : QString();
        const QByteArray before = onDisk();
        edit(fails ? "lost" : "kept");
        std::optional<bool> saved;
        document->saveDocument([&](bool ok) { saved = ok; });
        // The gate opens only once the close has begun waiting (or is about to).
        std::atomic<bool> closing{false};
        std::thread opener([&] {
            while (!closing.load()) {
                std::this_thread::yield();
            }
            gate->open();
        });
        std::optional<bool> mayClose;
        closing = true;
        document->canCloseDocument([&](bool ok) { mayClose = ok; });
        opener.join();
        ASSERT_EQ(saved, !fails);
        EXPECT_EQ(onDisk(), fails ? before : QByteArray("kept"));
        EXPECT_EQ(filesInFolder(), QStringList{QStringLiteral("doc.txt")});
        if (!fails) {
            EXPECT_EQ(mayClose, true);
        } else {
            EXPECT_EQ(mayClose, false) << "the failure's sheet is up; the edited document stays";
            ASSERT_NE(document->window()->attachedSheet(), nullptr);
            Window::endSheet(document->window()->attachedSheet(), Alert::FirstButtonReturn);
        }
    }
    // Closing itself waits as well.
    const auto gate = std::make_shared<Gate>();
    document->gate = gate;
    document->failWith.clear();
    edit("last");
    std::optional<bool> saved;
    document->saveDocument([&](bool ok) { saved = ok; });
    std::thread opener([&] { gate->open(); });
    document->close();
    opener.join();
    EXPECT_EQ(saved, true);
    EXPECT_EQ(onDisk(), "last");
}

// The bytes a worker wrote are hashed as they went to the file: the same bytes put back by another
// program are no change, any other bytes are.
TEST_F(BackgroundSaveTest, TheChangedFileCheckKnowsTheBytesTheWorkerWrote)
{
    const auto replaceWith = [this](const QByteArray &bytes) {
        const QString other = path + QStringLiteral(".other");
        QFile file(other);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        ASSERT_EQ(::rename(QFile::encodeName(other).constData(), QFile::encodeName(path).constData()), 0);
    };
    edit(QByteArray(300000, 'w') + "end");
    std::optional<bool> saved;
    document->saveDocument([&](bool ok) { saved = ok; });
    while (!saved)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    ASSERT_TRUE(*saved);
    EXPECT_FALSE(document->fileChangedOnDisk());
    replaceWith(QByteArray(300000, 'w') + "end");
    EXPECT_FALSE(document->fileChangedOnDisk()) << "the same bytes";
    replaceWith(QByteArray(300000, 'w') + "End");
    EXPECT_TRUE(document->fileChangedOnDisk()) << "one byte differs";
}

// A save's end is told once, by whichever road comes first: its queued call through the main loop,
// or finishRunningSave (a queued call arriving after that tells nothing, not even the save that runs
// by then). The document then closes with its ended saves' threads seen through.
TEST_F(BackgroundSaveTest, EachSaveIsToldOnceWhicheverRoadTellsIt)
{
    std::vector<int> ended;
    const auto untilEnded = [&](std::size_t count) {
        while (ended.size() < count)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    };
    edit("one");
    document->saveDocument([&](bool ok) { ended.push_back(ok ? 1 : -1); });
    untilEnded(1);
    edit("two");
    document->saveDocument([&](bool ok) { ended.push_back(ok ? 2 : -2); });
    document->finishRunningSave();
    const auto gate = std::make_shared<Gate>();
    document->gate = gate;
    edit("three");
    document->saveDocument([&](bool ok) { ended.push_back(ok ? 3 : -3); });
    // The second save's queued call, delivered while the third runs, must not tell the third.
    QCoreApplication::processEvents();
    EXPECT_EQ(ended, (std::vector<int>{1, 2}));
    EXPECT_TRUE(document->isSaving());
    gate->open();
    untilEnded(3);
    QCoreApplication::processEvents();
    EXPECT_EQ(ended, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(onDisk(), "three");
    EXPECT_FALSE(document->isDocumentEdited());
}
