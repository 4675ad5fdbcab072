// The find panel: one tool window for the program from its interface file, every control named
// for screen readers, the settings shown and taken back, text typed into it counting only once a
// button was used, the find buffer taken when it shows from hidden, Next-and-hide keeping it,
// closing dropping it, a failed interface file, and the calls each button makes on a stand-in for
// the document.
#include "FindTestSupport.h"

#include "document/FindWindowDelegate.h"
#include "document/QuillMarigoldFindPrefs.h"
#include "document/QuillMarigoldFindWindow.h"
#include "document/QuillMarigoldTextView.h"
#include "platform/text/PlainText.h"
#include "platform/text/RichText.h"
#include "platform/ui/FindPasteboard.h"
#include "support/CaptureStdout.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTextDocument>

using findtest::rtfdOf;

namespace
{

// A document that only answers the find panel: each call is written down with the search text
// the settings held when it came. With goneOnReplace set, the replacement closes the document.
class FindStandIn : public platform::ui::Document, public FindWindowDelegate
{
    Q_OBJECT
    Q_INTERFACES(FindWindowDelegate)
  public:
    explicit FindStandIn(std::vector<std::string> &calls) : m_calls(calls) {}

    void findNextAction(QObject *) override { note("next"); }
    void findPreviousAction(QObject *) override { note("previous"); }
    void replaceAction(QObject *) override
    {
        // Noted first, because the object may be gone by the end of this method.
        note("replace");
        if (goneOnReplace) {
            // Taken out of the controller before the delete, so that the controller no longer
            // lists a document that is gone. Nothing may touch a member after the delete.
            platform::ui::DocumentController::shared().removeDocument(this);
            delete this;
        }
    }
    void replaceAllAction(QObject *) override { note("replaceAll"); }

    bool goneOnReplace = false;

  private:
    // Reads the settings at the moment of the call, which shows whether the panel stored the typed
    // text before calling. An empty search text still leaves the space, as in "replace ".
    void note(const char *call)
    {
        m_calls.push_back(std::string(call) + " " +
                          QuillMarigoldFindPrefs::sharedInstance().getSearchString().toStdString());
    }

    std::vector<std::string> &m_calls;
};

} // namespace

class FindWindowFixture : public findtest::FindSettingsFixture
{
  protected:
    // A document whose window was active last, with "beta" in A1 and "zeta" in E.
    QuillMarigoldDocument *makeActiveDocument()
    {
        QuillMarigoldDocument *document = makeDocument();
        document->rootSecret()->setSortMode(0);
        s["A1"]->setRTFDData(rtfdOf(QStringLiteral("alpha beta")));
        s["E"]->setRTFDData(rtfdOf(QStringLiteral("zeta")));
        document->updateSecret(nullptr, true);
        platform::ui::DocumentController::shared().addDocument(document);
        // The panel's buttons go to the document activated last, so adding the document to the
        // controller is not enough.
        platform::ui::DocumentController::shared().noteActivated(document);
        return document;
    }

    // Makes the panel on the first call and returns the same one until it is closed. A failure
    // here does not stop the test, as a fatal assertion cannot be used in a function that returns
    // a value.
    QuillMarigoldFindWindow *panel()
    {
        QuillMarigoldFindWindow *made = QuillMarigoldFindWindow::sharedInstance();
        EXPECT_NE(made, nullptr);
        return made;
    }

    // A stand-in document whose window was active last.
    FindStandIn *makeActiveStandIn()
    {
        // Made with new because goneOnReplace ends in the object deleting itself.
        auto *standIn = new FindStandIn(m_calls);
        platform::ui::DocumentController::shared().addDocument(standIn);
        platform::ui::DocumentController::shared().noteActivated(standIn);
        return standIn;
    }

    // Looks the control up afresh in the current panel, so it also works after a closed panel was
    // replaced. The result is null if the name or the type does not fit. With no panel there, the
    // call makes one.
    template <class T> T *control(const char *name)
    {
        return panel()->window()->findChild<T *>(QString::fromLatin1(name));
    }

    void click(const char *button) { control<QPushButton>(button)->click(); }

    std::vector<std::string> m_calls;
};

TEST_F(FindWindowFixture, IsOneToolWindowWhoseControlsAllHaveNames)
{
    QuillMarigoldFindWindow *first = panel();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(QuillMarigoldFindWindow::sharedInstance(), first);
    EXPECT_TRUE(QuillMarigoldFindWindow::isVisible()) << "the object exists, shown or not";
    QDialog *window = first->window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->windowFlags() & Qt::Tool);
    EXPECT_FALSE(window->isModal());
    int controls = 0;
    // Radio buttons, check boxes and push buttons are all QAbstractButton, so two casts pick out
    // the controls and leave labels and containers aside.
    for (QWidget *widget : window->findChildren<QWidget *>()) {
        if (!qobject_cast<QAbstractButton *>(widget) && !qobject_cast<QLineEdit *>(widget))
            continue;
        ++controls;
        EXPECT_FALSE(widget->accessibleName().isEmpty()) << widget->objectName().toStdString();
    }
    // Two text fields, two radio buttons, three check boxes and five push buttons. A control added
    // to the interface file has to be counted here.
    EXPECT_EQ(controls, 12);
}

TEST_F(FindWindowFixture, ShowsTheSettingsAndTakesThemBackOnAButton)
{
    makeActiveDocument();
    // Ignore case and replace on selection are not set here, so the checks on them below show
    // their values after the reset: on and off.
    QuillMarigoldFindPrefs &prefs = QuillMarigoldFindPrefs::sharedInstance();
    prefs.setSearchString(QStringLiteral("zeta"));
    prefs.setReplaceString(QStringLiteral("eta"));
    prefs.setAllEntries(false);
    prefs.setWholeWords(true);
    panel()->showWindow();
    EXPECT_TRUE(panel()->window()->isVisible());
    EXPECT_EQ(control<QLineEdit>("searchField")->text(), QStringLiteral("zeta"));
    EXPECT_EQ(control<QLineEdit>("replaceField")->text(), QStringLiteral("eta"));
    EXPECT_FALSE(control<QRadioButton>("allEntriesRadio")->isChecked());
    EXPECT_TRUE(control<QRadioButton>("actualEntryRadio")->isChecked());
    EXPECT_TRUE(control<QCheckBox>("ignoreCaseButton")->isChecked());
    EXPECT_TRUE(control<QCheckBox>("wholeWordsButton")->isChecked());
    EXPECT_FALSE(control<QCheckBox>("replaceAllOnSelectionButton")->isChecked());

    control<QRadioButton>("allEntriesRadio")->setChecked(true);
    control<QCheckBox>("ignoreCaseButton")->setChecked(false);
    control<QCheckBox>("replaceAllOnSelectionButton")->setChecked(true);
    // The click stores the settings and searches in one go. Only E holds "zeta", so its selection
    // shows that the search ran as well.
    click("nextButton");
    EXPECT_TRUE(prefs.allEntries());
    EXPECT_FALSE(prefs.ignoreCase());
    EXPECT_TRUE(prefs.replaceAllOnSelection());
    EXPECT_EQ(selectedName(), "E");
}

TEST_F(FindWindowFixture, TypedTextCountsForTheMenuOnlyOnceAButtonWasUsed)
{
    makeActiveDocument();
    QuillMarigoldFindPrefs::sharedInstance().setSearchString(QStringLiteral("beta"));
    panel()->showWindow();
    control<QLineEdit>("searchField")->setText(QStringLiteral("zeta"));

    // Calls the finder directly, past the panel, so nothing takes over the text in the field and
    // the settings still hold "beta".
    m_document->finder().findNextAction(nullptr);
    EXPECT_EQ(selectedName(), "A1") << "the menu searches for the text before the typing";

    // Drops the menu's match in A1, so the panel's search does not go on from there.
    m_document->selectSecret(nullptr);
    click("nextButton");
    EXPECT_EQ(selectedName(), "E");
    EXPECT_EQ(QuillMarigoldFindPrefs::sharedInstance().getSearchString(), QStringLiteral("zeta"));
    EXPECT_EQ(platform::ui::findPasteboardString(), QStringLiteral("zeta"));
    // The only "zeta" starts at 0 in E, so backward there is nothing left, and the search beeps
    // instead of coming round to the same match.
    click("previousButton");
    EXPECT_EQ(m_beeps, 1) << "nothing before the match in E";
}

TEST_F(FindWindowFixture, TheFindBufferCountsWhenThePanelShowsFromHiddenOnly)
{
    makeActiveDocument();
    QuillMarigoldFindPrefs::sharedInstance().setSearchString(QStringLiteral("beta"));
    panel()->showWindow();
    platform::ui::setFindPasteboardString(QStringLiteral("from elsewhere"));
    panel()->showWindow();
    EXPECT_EQ(control<QLineEdit>("searchField")->text(), QStringLiteral("beta")) << "not while it stays open";

    // Hidden and not closed: closing would drop the panel, and a new one would be made.
    panel()->window()->hide();
    panel()->showWindow();
    EXPECT_EQ(control<QLineEdit>("searchField")->text(), QStringLiteral("from elsewhere"));

    // An empty buffer leaves the text as it is.
    panel()->window()->hide();
    platform::ui::setFindPasteboardString(QString());
    panel()->showWindow();
    EXPECT_EQ(control<QLineEdit>("searchField")->text(), QStringLiteral("from elsewhere"));
}

TEST_F(FindWindowFixture, ReturnFindsAndPutsThePanelAwayClosingDropsIt)
{
    makeActiveDocument();
    panel()->showWindow();
    // This pointer is good only as long as the panel lives. After the close below, fields are
    // looked up again.
    QLineEdit *field = control<QLineEdit>("searchField");
    field->setText(QStringLiteral("beta"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(selectedName(), "A1");
    // The object remains while its window is hidden, which is how Return differs from closing.
    EXPECT_TRUE(QuillMarigoldFindWindow::isVisible());
    EXPECT_FALSE(QuillMarigoldFindWindow::sharedInstance()->window()->isVisible());

    panel()->showWindow();
    control<QLineEdit>("replaceField")->setText(QStringLiteral("typed before closing"));
    // Closing stores the typed text without any button having been used.
    panel()->window()->close();
    // Already false before the deletes are flushed, so closing gives up the shared panel at once.
    EXPECT_FALSE(QuillMarigoldFindWindow::isVisible());
    EXPECT_EQ(QuillMarigoldFindPrefs::sharedInstance().getReplaceString(),
              QStringLiteral("typed before closing"));
    doctest::flushDeletes();
    // The next Find… makes a new panel, which shows the settings.
    m_document->finder().findAction(nullptr);
    // Must come before the lookup below, which would make a panel by itself and hide that
    // findAction had made none.
    ASSERT_TRUE(QuillMarigoldFindWindow::isVisible());
    EXPECT_EQ(control<QLineEdit>("replaceField")->text(), QStringLiteral("typed before closing"));
}

TEST_F(FindWindowFixture, ReplaceAndFindTypesTheReplacementThenFindsTheNextMatch)
{
    makeActiveDocument();
    // Gives the search a second match, in an entry after A1, for the find that follows the
    // replacement.
    s["E"]->setRTFDData(rtfdOf(QStringLiteral("beta")));
    panel()->showWindow();
    control<QLineEdit>("searchField")->setText(QStringLiteral("beta"));
    control<QLineEdit>("replaceField")->setText(QStringLiteral("gamma"));
    click("nextButton");
    // The replacement works on the match just found, so the rest means nothing unless A1 is
    // selected.
    ASSERT_EQ(selectedName(), "A1");
    click("replaceAndFindButton");
    EXPECT_EQ(findtest::plainOf(*s["A1"]), QStringLiteral("alpha gamma"));
    EXPECT_EQ(selectedName(), "E");
}

TEST_F(FindWindowFixture, ButtonsWithoutADocumentOnlyBeep)
{
    panel()->showWindow();
    control<QLineEdit>("searchField")->setText(QStringLiteral("typed"));
    for (const char *button :
         {"replaceAllButton", "replaceButton", "replaceAndFindButton", "previousButton", "nextButton"})
        click(button);
    // One beep a button, also for replace and find, which would otherwise make two calls.
    EXPECT_EQ(m_beeps, 5);
    EXPECT_TRUE(QuillMarigoldFindPrefs::sharedInstance().getSearchString().isEmpty()) << "nothing taken";
}

TEST_F(FindWindowFixture, AnInterfaceFileThatDoesNotLoadIsLoggedAndTriedAgain)
{
    // A directory without an interface file makes the load fail.
    QTemporaryDir empty;
    platform::ui::Resources::setDirectory(empty.path());
    QuillMarigoldFindWindow *made = nullptr;
    const std::string out = captureStdout([&] { made = QuillMarigoldFindWindow::sharedInstance(); });
    EXPECT_EQ(made, nullptr);
    EXPECT_NE(out.find("Failed to load QuillMarigoldFind.nib"), std::string::npos) << out;
    EXPECT_EQ(m_beeps, 1);
    EXPECT_FALSE(QuillMarigoldFindWindow::isVisible());
    // Needed for the second try and for the tests that run after this one. The checks above are
    // not fatal, so this line is reached even if one of them fails.
    platform::ui::Resources::setDirectory(QStringLiteral(QM_SOURCE_DIR "/resources"));
    EXPECT_NE(QuillMarigoldFindWindow::sharedInstance(), nullptr);
}

TEST_F(FindWindowFixture, EachButtonCallsTheFrontDocumentWithTheTypedTextTakenFirst)
{
    struct Row {
        const char *button;
        std::vector<std::string> calls;
    };
    const Row rows[] = {
        {"replaceAllButton", {"replaceAll typed"}},
        {"replaceButton", {"replace typed"}},
        {"replaceAndFindButton", {"replace typed", "next typed"}},
        {"previousButton", {"previous typed"}},
        {"nextButton", {"next typed"}},
    };
    makeActiveStandIn();
    panel()->showWindow();
    for (const Row &row : rows) {
        SCOPED_TRACE(row.button);
        m_calls.clear();
        // Clears what the row before stored, so "typed" in the notes can only have come from this
        // click.
        prefs().setSearchString(QString());
        control<QLineEdit>("searchField")->setText(QStringLiteral("typed"));
        click(row.button);
        EXPECT_EQ(m_calls, row.calls);
    }
    m_calls.clear();
    QTest::keyClick(control<QLineEdit>("searchField"), Qt::Key_Return);
    EXPECT_EQ(m_calls, std::vector<std::string>{"next typed"}) << "Return is Next";
    EXPECT_EQ(m_beeps, 0);
}

TEST_F(FindWindowFixture, ReplaceAndFindFindsNothingInADocumentTheReplacementClosed)
{
    // Once the replacement has closed the document, the panel may not use the pointer it called
    // through. A second note would show that it did.
    makeActiveStandIn()->goneOnReplace = true;
    panel()->showWindow();
    click("replaceAndFindButton");
    EXPECT_EQ(m_calls, std::vector<std::string>{"replace "});
}

TEST_F(FindWindowFixture, AFrontDocumentThatDoesNotFindIsNoDocumentToThePanel)
{
    // A plain Document does not implement FindWindowDelegate, so the panel has nothing to call on
    // it.
    auto *other = new platform::ui::Document;
    platform::ui::DocumentController::shared().addDocument(other);
    makeActiveStandIn();
    platform::ui::DocumentController::shared().noteActivated(other);
    panel()->showWindow();
    control<QLineEdit>("searchField")->setText(QStringLiteral("typed"));
    click("nextButton");
    EXPECT_EQ(m_beeps, 1);
    EXPECT_TRUE(m_calls.empty()) << "the document behind the front one is not asked";
    EXPECT_TRUE(prefs().getSearchString().isEmpty()) << "nothing taken";
}

#include "FindWindowTest.moc"
