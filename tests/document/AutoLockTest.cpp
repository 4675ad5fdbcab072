// Auto-save and auto-lock of whole documents on a manual clock: the countdown ending in a locked
// window, what counts as activity across windows, the save-before-lock question with each answer
// and with a failing save, the unlock sheet, what a lock takes back, and a file written elsewhere.
#include "DocumentTestSupport.h"

#include "document/PasswordPanel.h"
#include "document/QuillMarigoldTextView.h"
#include "document/QuillMarigoldWindow.h"
#include "platform/archive/Archiver.h"
#include "platform/files/SaveFile.h"
#include "platform/text/RichText.h"
#include "platform/ui/Alert.h"
#include "platform/ui/DocumentController.h"
#include "platform/ui/NotificationCenter.h"
#include "platform/ui/RunLoop.h"
#include "store/CipherRegistry.h"

#include <QClipboard>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QSplitter>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolButton>
#include <QUrl>

using namespace doctest;
using platform::ui::ChangeKind;

namespace
{

// Runs documents on a clock that moves only when a test calls pass, so that delays of minutes take
// no real time. The hooks for scheduler, beep, alerts and save faults are shared by the whole
// process, hence the set-up and the matching removal here.
class AutoLock : public DocumentFixture
{
  protected:
    void SetUp() override
    {
        DocumentFixture::SetUp();
        ASSERT_TRUE(m_dir.isValid());
        platform::ui::setSchedulerForTesting(&clock);
        platform::ui::setBeepHandlerForTesting([] {});
        // Alerts that come to this hook are noted and answered with their first button. Questions
        // shown as sheets on a window stay up, and the tests answer them with endSheet.
        platform::ui::Alert::setAnswererForTesting([this](const platform::ui::Alert &alert) {
            alerts.append(alert.messageText);
            return platform::ui::Alert::FirstButtonReturn;
        });
    }
    void TearDown() override
    {
        // The base fixture is taken down first, while the manual clock and the other hooks are
        // still in place.
        DocumentFixture::TearDown();
        // The failing-save test leaves its fault installed. Cleared here, it cannot make the saves
        // of a later test fail.
        platform::files::setSaveFaultForTesting({});
        // The scheduler is set by address and the clock is a member of this object, so the pointer
        // has to be withdrawn before the object is destroyed. The alert hook below captures this
        // object too and goes for the same reason.
        platform::ui::setSchedulerForTesting(nullptr);
        platform::ui::setBeepHandlerForTesting({});
        platform::ui::Alert::setAnswererForTesting({});
    }

    // A document with a tree, a password, a file and a lock delay, its window the key window.
    QuillMarigoldDocument *makeLockable(qint32 lockSeconds, bool withFile = true, bool withPassword = true)
    {
        QuillMarigoldDocument *document = makeDocument();
        if (withPassword)
            document->setPassword(QStringLiteral("pw"));
        // Only gives the document a name. Nothing is written yet, so fileSaved() stays false until
        // a real save has happened.
        if (withFile)
            document->setFileName(m_dir.filePath(QStringLiteral("doc.quillmarigold")));
        document->setLockSeconds(lockSeconds);
        // Comes after the setters, so that any change they count is wiped and the document starts
        // out clean.
        document->updateChangeCount(ChangeKind::Cleared);
        // The unlock sheet appears on the key window, so the document's window has to be the
        // active one.
        QApplication::setActiveWindow(document->window());
        QCoreApplication::processEvents();
        return document;
    }

    static PasswordPanel *passwordSheet(QuillMarigoldDocument *document)
    {
        // The cast gives null for a window without a sheet and also for a sheet of another kind,
        // so a test for null covers both.
        return qobject_cast<PasswordPanel *>(document->window()->attachedSheet());
    }

    static void answerPassword(QuillMarigoldDocument *document, const QString &password, bool ok = true)
    {
        PasswordPanel *panel = passwordSheet(document);
        // Ends only this helper when no sheet is up, and the calling test runs on with the failure
        // recorded.
        ASSERT_NE(panel, nullptr) << "no password sheet is up";
        // The field and the buttons are found by object name, so renaming them in the panel breaks
        // each test that unlocks.
        panel->findChild<QLineEdit *>(QStringLiteral("passwordField"))->setText(password);
        panel->findChild<QPushButton *>(ok ? QStringLiteral("okButton") : QStringLiteral("cancelButton"))
            ->click();
    }

    // Runs what the main loop would: the queued calls, and the clock as far as asked.
    // Time passes: the timers due fire, and a save they started on its worker ends.
    void pass(double seconds = 0)
    {
        // Several rounds, because handling one queued call may queue another. They run before the
        // clock moves so that timers started by such calls are already on it and count the whole
        // span.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        clock.advance(seconds);
        // The timers that have just fired may have queued calls of their own, for instance one
        // that shows a sheet.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        // Saves run on a worker, so without this wait a test could look at the file before it is
        // written. It also applies to pass(0), which moves no time but still settles queued calls
        // and saves.
        for (platform::ui::Document *document : platform::ui::DocumentController::shared().documents())
            document->finishRunningSave();
        // Covers a document that is not in the controller's list. The pointer is null after a test
        // has deleted its document.
        if (m_document)
            m_document->finishRunningSave();
    }

    // The window comes to the front again (after a sheet, the window manager gives it back); the
    // unlock sheet follows a tenth of a second later.
    void becomeKey(QuillMarigoldDocument *document)
    {
        // Activating a window that is active already changes nothing, so it first has to lose that
        // state for the activation to be noticed.
        if (document->window()->isKeyWindow())
            QApplication::setActiveWindow(nullptr);
        QApplication::setActiveWindow(document->window());
        // Twice the tenth of a second after which the sheet is due.
        pass(0.2);
    }

    QString buttonText(QuillMarigoldDocument *document) const { return document->lockButton()->text(); }
    // Uses the same name as makeLockable, and thus answers only for documents made with a file.
    bool fileSaved() const { return QFileInfo::exists(m_dir.filePath(QStringLiteral("doc.quillmarigold"))); }

    // Outlives each test body and is handed out by address in SetUp.
    platform::ui::ManualScheduler clock;
    QStringList alerts;
    QTemporaryDir m_dir;
};

} // namespace

TEST_F(AutoLock, CountsDownEachSecondAndLocksAtTheEndWithTheSheet)
{
    QuillMarigoldDocument *document = makeLockable(90);
    EXPECT_EQ(buttonText(document), QStringLiteral("Locks in 1:30"));
    // After 0.6 s there are 89.4 s left, and rounding up shows 90 again. At 1.1 s there are 88.9 s
    // left, shown as 89, or 1:29.
    pass(0.6);
    EXPECT_EQ(buttonText(document), QStringLiteral("Locks in 1:30")) << "0.4 s past: still rounded up";
    pass(0.5);
    EXPECT_EQ(buttonText(document), QStringLiteral("Locks in 1:29"));
    // Brings the total to 90.1 s, just beyond the delay of 90.
    pass(89);
    EXPECT_TRUE(document->isLocked());
    // Being locked also means that the views are emptied: no rows in the outline and no text in
    // the info field, so nothing can be read off the widgets.
    EXPECT_EQ(document->outlineView()->model()->rowCount(), 0);
    EXPECT_TRUE(document->infoField()->text().isEmpty());
    // Moves no time. It only lets the queued call that shows the sheet run.
    pass(0);
    ASSERT_NE(passwordSheet(document), nullptr) << "the key window shows the unlock sheet";
    EXPECT_FALSE(fileSaved()) << "nothing to save: the document was clean";
}

TEST_F(AutoLock, ActivityInAnyWindowRestartsEveryDocumentMouseMovesDoNot)
{
    QuillMarigoldDocument *first = makeLockable(10);
    // Made by hand because the fixture's m_document holds a single document. The test therefore
    // closes this one itself at the end.
    auto *second = new QuillMarigoldDocument;
    ASSERT_TRUE(second->makeWindowControllers());
    second->setPassword(QStringLiteral("pw"));
    second->setLockSeconds(10);
    second->updateChangeCount(ChangeKind::Cleared);
    pass(8);
    EXPECT_EQ(buttonText(first), QStringLiteral("Locks in 0:02"));
    // Moving the mouse or pressing a modifier key must not count as activity, or a nudge of the
    // desk could keep the secrets open.
    EXPECT_FALSE(QuillMarigoldWindow::postsUpdateAction(platform::ui::EventKind::MouseMoved));
    EXPECT_FALSE(QuillMarigoldWindow::postsUpdateAction(platform::ui::EventKind::ModifiersChanged));
    ASSERT_TRUE(QuillMarigoldWindow::postsUpdateAction(platform::ui::EventKind::MouseDown));
    // A click in the second window: what its window posts.
    platform::ui::NotificationCenter::defaultCenter().post(QStringLiteral("UpdateAction"), second->window());
    // One notification, posted for the second window, sets both countdowns from 2 s back to the
    // full 10.
    EXPECT_EQ(buttonText(first), QStringLiteral("Locks in 0:10"));
    EXPECT_EQ(second->lockButton()->text(), QStringLiteral("Locks in 0:10"));
    // This is 17.5 s after the start but 9.5 s after the click, so without the restart the first
    // document would have locked long ago. One more second takes it past 10.
    pass(9.5);
    EXPECT_FALSE(first->isLocked());
    pass(1);
    EXPECT_TRUE(first->isLocked());
    EXPECT_TRUE(second->isLocked());
    second->close();
}

TEST_F(AutoLock, AutoSaveOnlyWithAFileAndAPasswordThirtySecondsAfterTheLastActivity)
{
    const struct {
        const char *name;
        bool file, password;
        bool saves;
    } rows[] = {{"file and password", true, true, true},
                {"no file", false, true, false},
                {"no password", true, false, false}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // Removes what the row before may have saved, so that fileSaved() speaks for this row
        // alone.
        QFile::remove(m_dir.filePath(QStringLiteral("doc.quillmarigold")));
        QuillMarigoldDocument *document = makeLockable(0, row.file, row.password);
        // Counts one change, which makes the document edited and starts the wait for the
        // auto-save.
        document->updateChangeCount(ChangeKind::Done);
        // At 29 s it is too early. The 1.5 s that follow make 30.5 and pass the limit of thirty.
        pass(29);
        EXPECT_FALSE(fileSaved());
        pass(1.5);
        EXPECT_EQ(fileSaved(), row.saves);
        // Only a save that took place clears the edited state. Where the file or the password is
        // missing, the changes stay pending.
        EXPECT_EQ(document->isDocumentEdited(), !row.saves);
        EXPECT_TRUE(document->lockButton()->isHidden())
            << "no delay: no countdown, the toolbar's item shows the lock";
        // pass() uses m_document, so it has to be set to null along with the deletion.
        // flushDeletes then runs the deletions still queued before the next row builds its own
        // document.
        delete m_document;
        m_document = nullptr;
        flushDeletes();
    }
}

// The question before locking and the one before closing lay their buttons out alike, in the order
// the desktop's own dialogs give Save, Don’t Save and Cancel, and spell them alike.
TEST_F(AutoLock, TheLockAndCloseQuestionsOrderAndSpellTheirButtonsAsTheDesktopDoes)
{
    // Both ways of saving without a question are switched off, as they would otherwise save the
    // edited document and leave nothing to ask.
    oxel::prefsSetBool(false, oxel::settingKey(oxel::keys::SaveAutomatically), true);
    oxel::prefsSetBool(false, oxel::settingKey(oxel::keys::SaveOnLock), true);
    // The oracle: Qt's button box for this platform with the standard buttons of those roles.
    QDialogButtonBox standard(QDialogButtonBox::Save | QDialogButtonBox::Discard | QDialogButtonBox::Cancel);
    // The box needs a size and has to be shown before the layout gives its buttons their places.
    // Until then their x positions mean nothing.
    standard.resize(600, 50);
    standard.show();
    const QList<QAbstractButton *> standardButtons = standard.buttons();
    std::vector<QAbstractButton *> oracle(standardButtons.begin(), standardButtons.end());
    // Sorted by position on the screen, because the list of buttons need not be in the order in
    // which they are shown.
    std::sort(oracle.begin(), oracle.end(), [](auto *a, auto *b) { return a->x() < b->x(); });
    std::vector<QDialogButtonBox::ButtonRole> expected;
    for (QAbstractButton *button : oracle)
        expected.push_back(standard.buttonRole(button));
    ASSERT_EQ(expected.size(), 3u);

    const auto shownOrder = [](QDialog *question) {
        // Lays the question out now instead of at the next layout event, so that the positions
        // read below are the final ones.
        question->adjustSize();
        question->layout()->activate();
        std::vector<QPushButton *> buttons;
        for (QPushButton *button : question->findChildren<QPushButton *>())
            buttons.push_back(button);
        std::sort(buttons.begin(), buttons.end(), [](auto *a, auto *b) {
            // The buttons may sit in nested widgets, and x() counts from the parent. Mapping to
            // the window makes the positions comparable.
            return a->mapTo(a->window(), QPoint()).x() < b->mapTo(b->window(), QPoint()).x();
        });
        std::vector<std::pair<QString, QDialogButtonBox::ButtonRole>> order;
        for (QPushButton *button : buttons) {
            const QString text = button->text();
            // The role is read off the label, and any text other than Save or Cancel counts as the
            // destructive one. A misspelt Save would thus show up as a wrong role in its place.
            order.emplace_back(text, text == QStringLiteral("Save")     ? QDialogButtonBox::AcceptRole
                                     : text == QStringLiteral("Cancel") ? QDialogButtonBox::RejectRole
                                                                        : QDialogButtonBox::DestructiveRole);
        }
        return order;
    };
    const auto check = [&](QDialog *question, const char *which) {
        SCOPED_TRACE(which);
        ASSERT_NE(question, nullptr);
        const auto order = shownOrder(question);
        ASSERT_EQ(order.size(), expected.size());
        for (std::size_t i = 0; i < order.size(); ++i) {
            EXPECT_EQ(order[i].second, expected[i]) << order[i].first.toStdString();
            if (order[i].second == QDialogButtonBox::DestructiveRole) {
                // The apostrophe is the typographic one, U+2019. A straight one would fail here.
                EXPECT_EQ(order[i].first, QStringLiteral("Don\u2019t Save"));
            }
        }
    };

    QuillMarigoldDocument *document = makeLockable(5);
    document->updateChangeCount(ChangeKind::Done);
    // The countdown ends exactly now, and since the document is edited the question takes the
    // place of the lock.
    pass(5);
    check(document->window()->attachedSheet(), "before locking");
    platform::ui::Window::endSheet(document->window()->attachedSheet(), -1); // Cancel

    // Stays empty until the callback runs. An empty optional does not equal false, so a callback
    // that never comes fails the check as well.
    std::optional<bool> closes;
    document->canCloseDocument([&](bool yes) { closes = yes; });
    check(document->window()->attachedSheet(), "before closing");
    // This question answers with button codes counted from FirstButtonReturn, and Cancel is the
    // second code. The question before the lock uses -1 for Cancel instead, so the two sets of
    // codes cannot be exchanged.
    platform::ui::Window::endSheet(document->window()->attachedSheet(),
                                   platform::ui::Alert::FirstButtonReturn + 1);
    EXPECT_EQ(closes, false) << "the codes still answer by meaning: Cancel keeps the document";
}

TEST_F(AutoLock, SaveBeforeLockAnswersAndTheContentStaysOffTheScreenMeanwhile)
{
    // With both settings off the end of the countdown has no silent save to try and goes straight
    // to the question.
    oxel::prefsSetBool(false, oxel::settingKey(oxel::keys::SaveAutomatically), true);
    oxel::prefsSetBool(false, oxel::settingKey(oxel::keys::SaveOnLock), true);
    const struct {
        const char *name;
        int answer;
        bool locked;
        bool saved;
    } rows[] = {{"Save", 1, true, true}, {"Don't Save", 0, true, false}, {"Cancel", -1, false, false}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        QFile::remove(m_dir.filePath(QStringLiteral("doc.quillmarigold")));
        QuillMarigoldDocument *document = makeLockable(5);
        document->updateChangeCount(ChangeKind::Done);
        pass(5);
        QDialog *question = document->window()->attachedSheet();
        ASSERT_NE(question, nullptr) << "the edited document asks before it locks";
        // Hidden but not locked: the content is off the screen while the tree stays available for
        // a save the answer may ask for.
        EXPECT_FALSE(document->isLocked());
        EXPECT_TRUE(document->lockController().isContentHiddenForLock())
            << "nobody asked for it: the secrets leave the screen";
        EXPECT_FALSE(document->splitView()->isVisible());
        platform::ui::Window::endSheet(question, row.answer);
        pass(0.2);
        EXPECT_EQ(document->isLocked(), row.locked);
        EXPECT_EQ(fileSaved(), row.saved);
        EXPECT_EQ(document->isDocumentEdited(), !row.saved) << "Don't Save keeps the changes in memory";
        // Cancel is an answer by a person who is present, so the content comes back on the screen.
        if (!row.locked) {
            EXPECT_TRUE(document->splitView()->isVisible());
        }
        if (row.answer == 0) {
            // Twice the thirty seconds after which an auto-save would be due.
            pass(60);
            EXPECT_FALSE(fileSaved()) << "a locked document saves nothing by itself";
        }
        delete m_document;
        m_document = nullptr;
        flushDeletes();
    }
}

// A document that was never saved saves through Save As when "Save" is the answer, and locks once
// that save has written its file; a cancelled chooser locks nothing.
TEST_F(AutoLock, SaveBeforeLockOfANeverSavedDocumentLocksOnceItsFirstSaveIsWritten)
{
    // Only the automatic save is switched off. Without a file name no silent save is possible, so
    // the question comes in any case.
    oxel::prefsSetBool(false, oxel::settingKey(oxel::keys::SaveAutomatically), true);
    const struct {
        const char *name;
        bool choose;
        bool locked;
    } rows[] = {{"a file chosen", true, true}, {"the chooser cancelled", false, false}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const QString path = m_dir.filePath(QStringLiteral("first.quillmarigold"));
        // Both rows use the same path, and a file left by the first would look like a save in the
        // second.
        QFile::remove(path);
        QuillMarigoldDocument *document = makeLockable(0, false);
        document->updateChangeCount(ChangeKind::Done);
        // The delay is 0, so no countdown runs and the lock is asked for directly.
        document->lockController().lockDocument(nullptr);
        QDialog *question = document->window()->attachedSheet();
        ASSERT_NE(question, nullptr);
        platform::ui::Window::endSheet(question, 1); // Save
        pass(0.2);
        auto *chooser = qobject_cast<QFileDialog *>(document->window()->attachedSheet());
        ASSERT_NE(chooser, nullptr) << "a document never saved asks where to save it";
        // The answer Save does not lock by itself. The lock waits for the chooser and for the save
        // that follows it.
        EXPECT_FALSE(document->isLocked());
        if (row.choose) {
            chooser->setDirectory(m_dir.path());
            // Typed, as a person does: the name field has the focus.
            auto *name = chooser->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            // The field is looked up by the object name it has in Qt's own dialog. A native file
            // dialog would have no such child.
            ASSERT_NE(name, nullptr);
            name->setText(QFileInfo(path).fileName());
            platform::ui::Window::endSheet(chooser, QDialog::Accepted);
        } else {
            platform::ui::Window::endSheet(chooser, QDialog::Rejected);
        }
        pass(0.2);
        EXPECT_EQ(QFileInfo::exists(path), row.choose);
        EXPECT_EQ(document->isLocked(), row.locked);
        // Cancelling the chooser leaves the changes in the document and still unsaved.
        EXPECT_EQ(document->isDocumentEdited(), !row.choose);
        // Whichever way it ends, the document is either locked or visible again, and not left
        // hidden and open.
        EXPECT_TRUE(document->splitView()->isVisible() || document->isLocked());
        delete m_document;
        m_document = nullptr;
        flushDeletes();
    }
}

TEST_F(AutoLock, ASaveThatFailsOnTheLockRoadIsToldAndLocksNothing)
{
    // SaveOnLock is left alone here. It is on by default, so the end of the countdown first tries
    // a save, and that is the one that fails.
    oxel::prefsSetBool(false, oxel::settingKey(oxel::keys::SaveAutomatically), true);
    QuillMarigoldDocument *document = makeLockable(5);
    document->updateChangeCount(ChangeKind::Done);
    // Answers true whatever status it is asked about, so each save from here on fails until
    // TearDown removes the hook.
    platform::files::setSaveFaultForTesting([](platform::files::SaveStatus) { return true; });
    pass(5);
    // The save on locking failed and said so on a sheet; then the question comes.
    QDialog *error = document->window()->attachedSheet();
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(document->isDocumentEdited());
    // The report of the error has to be ended before the question can take its place as the
    // window's attached sheet.
    platform::ui::Window::endSheet(error, platform::ui::Alert::FirstButtonReturn);
    pass(0);
    QDialog *question = document->window()->attachedSheet();
    ASSERT_NE(question, nullptr) << "the save-before-lock question follows";
    EXPECT_FALSE(document->splitView()->isVisible());
    platform::ui::Window::endSheet(question, 1); // Save, which fails again
    // The second failure must neither lock, which would put unsaved changes out of sight, nor
    // clear the edited state.
    pass(0.2);
    EXPECT_FALSE(document->isLocked());
    EXPECT_TRUE(document->isDocumentEdited());
    // Unlike after Cancel, the content stays hidden: a failed save does not count as a decision to
    // show it again.
    EXPECT_FALSE(document->splitView()->isVisible()) << "still nobody answered for the secrets";
}

TEST_F(AutoLock, UnlockingRestoresTheSnapshotAndTheChosenDelayCancelCloses)
{
    QuillMarigoldDocument *document = makeLockable(0);
    // The selection is part of what has to come back after the unlock, as checked below.
    document->selectSecret(s["AB1"].get());
    document->updateChangeCount(ChangeKind::Done);
    oxel::prefsSetBool(false, oxel::settingKey(oxel::keys::SaveOnLock), true);
    oxel::prefsSetBool(false, oxel::settingKey(oxel::keys::SaveAutomatically), true);
    document->lockController().lockDocument(nullptr);
    platform::ui::Window::endSheet(document->window()->attachedSheet(), 0); // Don't Save
    pass(0.2);
    ASSERT_TRUE(document->isLocked());
    // The lock leaves the window without the password sheet until it becomes key again.
    becomeKey(document);
    answerPassword(document, QStringLiteral("wrong"));
    // Gives the next sheet time to appear in place of the one that was just answered.
    pass(1);
    ASSERT_NE(passwordSheet(document), nullptr) << "a wrong password asks again";
    EXPECT_EQ(passwordSheet(document)->message(),
              platform::ui::localizedString(QStringLiteral("WrongPasswordMessage")))
        << "and says why";
    // The panel also offers a lock delay. Choosing 600 replaces the 0 from makeLockable, but takes
    // effect only with the right password.
    passwordSheet(document)->setSeconds(600, true, false);
    answerPassword(document, QStringLiteral("pw"));
    pass(0);
    EXPECT_FALSE(document->isLocked());
    EXPECT_EQ(document->selectedSecret(), s["AB1"]);
    // The answer was Don't Save, so the change lived on in memory through the lock and must still
    // count as unsaved.
    EXPECT_TRUE(document->isDocumentEdited());
    EXPECT_EQ(document->getLockSeconds(), 600);

    // Still edited, so the question comes a second time and is again answered with 0.
    document->lockController().lockDocument(nullptr);
    platform::ui::Window::endSheet(document->window()->attachedSheet(), 0);
    pass(0.2);
    becomeKey(document);
    // A QPointer turns null when its object is destroyed, so it can be asked about the document
    // after the deletion.
    QPointer<QuillMarigoldDocument> watched = document;
    answerPassword(document, QString(), false);
    m_document = nullptr; // closing deletes it
    // The document is deleted through the event queue, so the pointer is null only after the
    // queued deletions have run.
    flushDeletes();
    EXPECT_TRUE(watched.isNull()) << "Cancel closes without a question";
}

// Locking takes back what the document handed out: its copied text from the clipboard (where no
// other program replaced it since) and the files written for its attachments, at once rather than
// a minute later.
TEST_F(AutoLock, LockTakesBackTheCopiedTextAndRemovesTheAttachmentFiles)
{
    const struct {
        const char *name;
        bool replacedSince;
    } rows[] = {{"the clipboard still holds the copy", false}, {"another program copied since", true}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        QTextDocument note;
        QTextCursor writer(&note);
        writer.insertText(QStringLiteral("a"));
        // The attachment takes up a single character, so with "a" and "b" around it the text has
        // three. The check of the size below confirms that before positions are used.
        platform::text::insertAttachment(writer, {QStringLiteral("secret.txt"), false, "the secret", {}});
        writer.insertText(QStringLiteral("b"));
        QuillMarigoldDocument *document = makeLockable(0);
        s["E"]->setRTFDData(platform::text::writeRtfd(note));
        document->selectSecret(s["E"].get());
        QuillMarigoldTextView *view = document->textView();
        ASSERT_EQ(view->toPlainText().size(), 3);
        QTextCursor selection = view->textCursor();
        selection.setPosition(1);
        // Moving from 1 to 2 with the anchor kept selects just the attachment, without its
        // neighbours.
        selection.setPosition(2, QTextCursor::KeepAnchor);
        view->setTextCursor(selection);
        view->copy();
        // Copying an attachment puts a file on disk and offers its address, which is how the test
        // learns the path to watch.
        const QList<QUrl> urls = QGuiApplication::clipboard()->mimeData()->urls();
        ASSERT_EQ(urls.size(), 1);
        const QString path = urls[0].toLocalFile();
        ASSERT_TRUE(QFile::exists(path));
        if (row.replacedSince)
            QGuiApplication::clipboard()->setText(QStringLiteral("copied elsewhere"));

        document->lockController().lockDocument(nullptr);
        // No pass() comes in between: a clean document locks within the call, and the file and the
        // clipboard are dealt with at the same time.
        ASSERT_TRUE(document->isLocked());
        EXPECT_FALSE(QFileInfo::exists(path)) << "the attachment's file goes with the lock";
        const QMimeData *offered = QGuiApplication::clipboard()->mimeData();
        // The clipboard may offer no data object at all, which counts as empty text here.
        const QString text = offered ? offered->text() : QString();
        EXPECT_EQ(text, row.replacedSince ? QStringLiteral("copied elsewhere") : QString());
        EXPECT_FALSE(offered && offered->hasUrls());
        // The next row has to start without anything left from this one.
        QGuiApplication::clipboard()->clear();
        document->close();
        pass();
    }
}

namespace
{

// Another program's new version of the document's file, put in place through a rename.
void writeElsewhere(const QString &path, const QByteArray &bytes)
{
    // Written under another name and then moved into place, so the document's path ends up with a
    // different file and not merely with changed bytes in the old one.
    QFile other(path + QStringLiteral(".other"));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write(bytes);
    // Closed before the rename, so that all the bytes are in the file when it appears under the
    // document's name.
    other.close();
    // QFile::rename refuses to replace an existing file, so the old one has to go first.
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QFile::rename(other.fileName(), path));
}

QByteArray contentsOf(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened gives an empty array, the same as an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool asksAboutChangedFile(QDialog *sheet)
{
    // Accepts null, so callers can hand over attachedSheet() without checking whether a sheet is
    // up.
    if (!sheet)
        return false;
    // The question is recognised by its wording, since other sheets are dialogs as well. A change
    // of that message has to be followed here.
    for (const QLabel *label : sheet->findChildren<QLabel *>())
        if (label->text().contains(QStringLiteral("changed by another application")))
            return true;
    return false;
}

} // namespace

// Nobody may be there when an auto-save finds the file written elsewhere: it writes nothing and
// asks nothing, and the question comes with the user's next activity in the window.
TEST_F(AutoLock, AnAutoSaveLeavesAFileWrittenElsewhereAndAsksAtTheNextActivity)
{
    const struct {
        const char *name;
        // Added to FirstButtonReturn, so 0 is Save Anyway and 2 is Cancel.
        int button; // of the changed-file question: Save Anyway, Revert, Cancel
        bool overwritten;
    } rows[] = {{"Save Anyway", 0, true}, {"Cancel", 2, false}};
    const QString path = m_dir.filePath(QStringLiteral("doc.quillmarigold"));
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        QFile::remove(path);
        QuillMarigoldDocument *document = makeLockable(0);
        document->updateChangeCount(ChangeKind::Done);
        // One second more than the auto-save needs. This first save creates the file that is
        // replaced afterwards.
        pass(31);
        ASSERT_TRUE(fileSaved());
        ASSERT_FALSE(document->isDocumentEdited());

        writeElsewhere(path, "theirs");
        // A fresh change, as a clean document would have no reason to save again.
        document->updateChangeCount(ChangeKind::Done);
        EXPECT_FALSE(document->canSaveSilently()) << "the end of the session asks about it";
        pass(31);
        // The auto-save was due a second ago. Had it gone ahead, these bytes would be the
        // document's own.
        EXPECT_EQ(contentsOf(path), "theirs");
        EXPECT_TRUE(document->isDocumentEdited());
        EXPECT_EQ(document->window()->attachedSheet(), nullptr) << "no question while nobody may be there";
        // Activity in another window is not this user at this document.
        platform::ui::NotificationCenter::defaultCenter().post(QStringLiteral("UpdateAction"), nullptr);
        EXPECT_EQ(document->window()->attachedSheet(), nullptr);

        // Now the activity belongs to this document's window, so somebody is there to answer.
        platform::ui::NotificationCenter::defaultCenter().post(QStringLiteral("UpdateAction"),
                                                               document->window());
        QDialog *question = document->window()->attachedSheet();
        ASSERT_TRUE(asksAboutChangedFile(question));
        platform::ui::Window::endSheet(question, platform::ui::Alert::FirstButtonReturn + row.button);
        pass(0.2);
        EXPECT_EQ(contentsOf(path) != "theirs", row.overwritten);
        // After Cancel the other program's bytes stay in place and the change stays pending. Only
        // Save Anyway clears both.
        EXPECT_EQ(document->isDocumentEdited(), !row.overwritten);
        delete m_document;
        m_document = nullptr;
        flushDeletes();
    }
}

// The lock road never saves over a file written elsewhere: the countdown's end takes the secrets
// off the screen and asks before locking; a Save there asks about the file, and the lock follows
// only a save made on that answer.
TEST_F(AutoLock, TheLockRoadLeavesAFileWrittenElsewhereUntilTheUserAnswers)
{
    // Both silent saves are on, the opposite of the tests above, to show that neither of them
    // writes over the foreign file.
    oxel::prefsSetBool(true, oxel::settingKey(oxel::keys::SaveAutomatically), true);
    oxel::prefsSetBool(true, oxel::settingKey(oxel::keys::SaveOnLock), true);
    const struct {
        const char *name;
        int lockAnswer;                  // Save 1, Don't Save 0
        // Empty where the question about the file must not come up: Don't Save writes nothing, so
        // there is nothing to ask about.
        std::optional<int> changeButton; // Save Anyway 0, Cancel 2
        bool locked, overwritten;
    } rows[] = {
        {"Save, Save Anyway", 1, 0, true, true},
        {"Save, Cancel", 1, 2, false, false},
        {"Don't Save", 0, std::nullopt, true, false},
    };
    const QString path = m_dir.filePath(QStringLiteral("doc.quillmarigold"));
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        QFile::remove(path);
        QuillMarigoldDocument *document = makeLockable(5);
        document->updateChangeCount(ChangeKind::Done);
        // Saved by hand first, so that the document knows a version of its file that the other
        // program can then replace.
        document->saveDocument();
        pass();
        ASSERT_TRUE(fileSaved());
        writeElsewhere(path, "theirs");
        document->updateChangeCount(ChangeKind::Done);

        pass(5);
        QDialog *lockQuestion = document->window()->attachedSheet();
        ASSERT_NE(lockQuestion, nullptr);
        EXPECT_FALSE(asksAboutChangedFile(lockQuestion)) << "first the question before the lock";
        EXPECT_EQ(contentsOf(path), "theirs") << "neither the auto-save nor the save on locking wrote";
        EXPECT_FALSE(document->splitView()->isVisible()) << "the secrets are off the screen";
        platform::ui::Window::endSheet(lockQuestion, row.lockAnswer);
        // Lets the first sheet go and the save that was asked for run into the changed file.
        pass(0.2);
        if (row.changeButton) {
            QDialog *changeQuestion = document->window()->attachedSheet();
            ASSERT_TRUE(asksAboutChangedFile(changeQuestion));
            // Choosing Save does not yet bring the content back. It returns only if the second
            // question is cancelled, and otherwise the lock follows.
            EXPECT_FALSE(document->splitView()->isVisible()) << "still off the screen while it asks";
            EXPECT_EQ(contentsOf(path), "theirs");
            platform::ui::Window::endSheet(changeQuestion,
                                           platform::ui::Alert::FirstButtonReturn + *row.changeButton);
            pass(0.2);
        }
        // In the row "Save, Cancel" the first answer asked for a lock, yet the document stays open
        // because the save it depended on was called off.
        EXPECT_EQ(document->isLocked(), row.locked);
        EXPECT_EQ(contentsOf(path) != "theirs", row.overwritten);
        if (!row.locked) {
            EXPECT_TRUE(document->splitView()->isVisible()) << "the user answered: the document is back";
        }
        delete m_document;
        m_document = nullptr;
        flushDeletes();
    }
}

// A save by hand of a file written elsewhere asks too, through the document's own save road.
TEST_F(AutoLock, ASaveByHandOfAFileWrittenElsewhereAsks)
{
    const QString path = m_dir.filePath(QStringLiteral("doc.quillmarigold"));
    QuillMarigoldDocument *document = makeLockable(0);
    document->updateChangeCount(ChangeKind::Done);
    document->saveDocument();
    pass();
    writeElsewhere(path, "theirs");
    document->updateChangeCount(ChangeKind::Done);
    document->saveDocument();
    // The save finds the foreign file and stops at the question. The bytes are still theirs until
    // it is answered.
    pass();
    QDialog *question = document->window()->attachedSheet();
    ASSERT_TRUE(asksAboutChangedFile(question));
    EXPECT_EQ(contentsOf(path), "theirs");
    // The first button is Save Anyway, which then has to write the document and leave it clean.
    platform::ui::Window::endSheet(question, platform::ui::Alert::FirstButtonReturn);
    pass();
    EXPECT_NE(contentsOf(path), "theirs");
    EXPECT_FALSE(document->isDocumentEdited());
}

// Saved, then changed by the document's commands, undone, locked and unlocked: each save writes the
// tree as it then stands (as the tree's own archive has it), though each remakes only the part of
// the save's image that changed since the last.
TEST_F(AutoLock, EachSaveWritesTheTreeAsItStandsThroughUndoAndLock)
{
    QuillMarigoldDocument *document = makeLockable(0);
    const auto savedArchive = [&]() -> QByteArray {
        // Counts a change before each save, so that even an unchanged tree is saved again.
        document->updateChangeCount(ChangeKind::Done);
        std::optional<bool> done;
        document->saveDocument([&done](bool ok) { done = ok; });
        pass(0);
        QFile in(m_dir.filePath(QStringLiteral("doc.quillmarigold")));
        // Covers a save that reported failure and one that never reported back, because an empty
        // optional also differs from true.
        if (done != true || !in.open(QIODevice::ReadOnly))
            return {};
        // Opened with the password that makeLockable set, so the comparison goes through
        // encryption, file and decryption.
        const DocumentFile::Read read =
            DocumentFile::read(in.readAll(), QStringLiteral("pw"), standardCipherDictionary());
        // The tree that was read is archived again, because the file's own bytes are encrypted and
        // cannot be compared with a plain archive. An empty result marks any failure on the way.
        return read.tree ? platform::archive::Archiver::archivedDataWithRootObject(read.tree) : QByteArray();
    };
    // The file read back beside the tree's own archive, taken after the save (which stores the
    // selection in the root).
    const auto savedAsItStands = [&](const char *step) {
        // Must come before the live tree is archived below. Evaluated the other way round, the
        // archive would lack the selection this save puts into the root.
        const QByteArray saved = savedArchive();
        EXPECT_FALSE(saved.isEmpty()) << step;
        EXPECT_EQ(saved, platform::archive::Archiver::archivedDataWithRootObject(document->rootSecret()))
            << step;
    };

    savedAsItStands("first save");
    document->editing().doDelete({s["AB1"]});
    // Makes sure the deletion really took effect before its save is judged, and the check after
    // the undo does the same for the return to the old parent.
    ASSERT_EQ(s["AB1"]->parent(), nullptr);
    savedAsItStands("deleted");
    document->editing().undo(nullptr);
    ASSERT_EQ(s["AB1"]->parent(), s["AB"]);
    savedAsItStands("undone");

    document->lockController().lockDocument(nullptr);
    // The lock may or may not ask first, depending on whether the document counts as edited. If it
    // asks, 0 locks without a further save.
    if (document->window()->attachedSheet())
        platform::ui::Window::endSheet(document->window()->attachedSheet(), 0);
    pass(0.2);
    ASSERT_TRUE(document->isLocked());
    becomeKey(document);
    answerPassword(document, QStringLiteral("pw"));
    pass(0);
    ASSERT_FALSE(document->isLocked());
    // Changed directly on the objects and not through the document's commands, so the save has to
    // notice the new name and flag without a command having announced them.
    s["AB1"]->setName(QStringLiteral("AB1 renamed"));
    // Negating the flag guarantees a change whichever value it had.
    s["AB"]->setExpandedFlag(!s["AB"]->getExpandedFlag());
    savedAsItStands("changed after the unlock");
}
