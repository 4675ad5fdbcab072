// The entry text view: links shown but never stored, the link cursor and clicks, Tab, plain-text
// paste, date and time, attachments handed out as files, pasted pictures and HTML, spelling.
#include "base/Prefs.h"
#include "base/TemporaryFile.h"
#include "document/QuillMarigoldTextView.h"
#include "document/SpellCheckHighlighter.h"
#include "document/SpellChecker.h"
#include "platform/text/PlainText.h"
#include "platform/text/RichText.h"
#include "platform/ui/Document.h"
#include "platform/ui/Resources.h"
#include "platform/ui/RunLoop.h"
#include "platform/ui/Workspace.h"
#include "support/PrivateSettings.h"

#include <QAccessible>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{

using platform::text::FileWrapper;

// Counts the changes the view reports as Done and passes every kind on to the base class, so the
// document's own edited state keeps working.
class CountingDocument : public platform::ui::Document
{
  public:
    void updateChangeCount(platform::ui::ChangeKind kind) override
    {
        if (kind == platform::ui::ChangeKind::Done)
            ++edits;
        platform::ui::Document::updateChangeCount(kind);
    }
    int edits = 0;
};

// Encodes a picture of one opaque colour. PNG is lossless, so the tests can compare bytes, sizes
// and pixels after a copy or a store.
QByteArray pngBytes(int width, int height, QColor color)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

class TextViewTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_settings.isValid());
        platform::ui::Resources::setDirectory(QStringLiteral(QM_SOURCE_DIR "/resources"));
        // Time passes for the view's delayed work only through scheduler.advance(), so the tests
        // of delays are exact.
        platform::ui::setSchedulerForTesting(&scheduler);
        platform::ui::Workspace::shared().setURLOpenerForTesting([this](const QUrl &url) {
            opened.push_back(url);
            return true;
        });
        view = std::make_unique<QuillMarigoldTextView>();
        // Accepts every URL, so whether some program can handle a link plays no part. When a click
        // opens nothing, another rule has refused the link.
        view->setURLAcceptorForTesting([](const QUrl &) { return true; });
        view->setDocument(&owner);
        view->resize(400, 300);
    }

    void TearDown() override
    {
        // The view goes first, while the scheduler and the resources it uses are still installed.
        // The clipboard is then cleared, so data offered by one test cannot be pasted in the next.
        view.reset();
        QGuiApplication::clipboard()->clear();
        platform::ui::Workspace::shared().setURLOpenerForTesting({});
        platform::ui::setSchedulerForTesting(nullptr);
        platform::ui::Resources::setDirectory({});
    }

    void setBool(const oxel::SettingKey &key, bool value)
    {
        oxel::prefsSetBool(value, oxel::settingKey(key), true);
    }

    // Shows text the way an entry is shown: from stored RTFD.
    void show(const QTextDocument &text)
    {
        // The document is passed on as RTFD bytes, so the view receives what storage would give
        // it. A failing ASSERT here ends this helper only, not the test that called it.
        ASSERT_TRUE(view->replaceTextWithRTFD(platform::text::writeRtfd(text)));
    }

    void showPlain(const QString &text)
    {
        QTextDocument document;
        QTextCursor(&document).insertText(text);
        show(document);
    }

    // Both numbers are cursor positions between characters, so the range holds the characters from
    // start up to but not including end. An attachment takes one character: (1, 2) selects the
    // second one alone.
    void selectRange(int start, int end)
    {
        QTextCursor cursor = view->textCursor();
        cursor.setPosition(start);
        cursor.setPosition(end, QTextCursor::KeepAnchor);
        view->setTextCursor(cursor);
    }

    QString shownText(const linkrecognition::Link &link) const
    {
        return view->toPlainText().mid(link.position, link.length);
    }

    platform::ui::ManualScheduler scheduler;
    CountingDocument owner;
    std::unique_ptr<QuillMarigoldTextView> view;
    std::vector<QUrl> opened;

  private:
    qmtest::PrivateSettings m_settings;
};

// --- links

// A note with the user's own formatting: a stored link, a red underlined word, and an address.
void buildFormattedNote(QTextDocument &document)
{
    QTextCursor cursor(&document);
    QTextCharFormat stored;
    stored.setAnchor(true);
    stored.setAnchorHref(QStringLiteral("https://stored.example/"));
    stored.setForeground(QColor(0, 128, 0));
    cursor.insertText(QStringLiteral("Stored link"), stored);
    // The explicit empty format ends the link; text inserted without a format would carry on with
    // the one before it.
    cursor.insertText(QStringLiteral(" and "), QTextCharFormat());
    QTextCharFormat red;
    red.setForeground(Qt::red);
    red.setFontUnderline(true);
    cursor.insertText(QStringLiteral("www.red.example"), red);
    cursor.insertText(QStringLiteral(" plain me@mail.example\n<http://angle.example> end"),
                      QTextCharFormat());
}

TEST_F(TextViewTest, RecognisedLinksAreShownButNeverReachTheStoredText)
{
    QTextDocument note;
    buildFormattedNote(note);
    show(note);
    // Taken before any link is recognised, as the reference that later stored forms must match
    // byte for byte.
    const QByteArray before = view->RTFDFromText();

    view->addURLs();
    const std::vector<linkrecognition::Link> links = view->displayLinks();
    // The stored link is the user's own formatting and is not listed here; the three are the
    // addresses found in the text. One without a scheme gets https, a mail address gets mailto,
    // and the angle brackets stay outside the link.
    ASSERT_EQ(links.size(), 3u);
    EXPECT_EQ(shownText(links[0]), QStringLiteral("www.red.example"));
    EXPECT_EQ(links[0].url, QUrl(QStringLiteral("https://www.red.example")));
    EXPECT_EQ(links[1].url, QUrl(QStringLiteral("mailto:me@mail.example")));
    EXPECT_EQ(shownText(links[2]), QStringLiteral("http://angle.example"));

    // Shown, stored, refreshed, removed: the stored form stays byte for byte what it was.
    EXPECT_EQ(view->RTFDFromText(), before);
    view->updateURLs();
    EXPECT_EQ(view->RTFDFromText(), before);
    view->removeURLs();
    EXPECT_TRUE(view->displayLinks().empty());
    EXPECT_EQ(view->RTFDFromText(), before);
    EXPECT_EQ(owner.edits, 0);

    // The user's own link and colours are still there, read back independently from the bytes.
    QTextDocument back;
    ASSERT_TRUE(platform::text::readRtfd(before, back));
    QTextCursor probe(&back);
    // charFormat() describes the character before the cursor, so position 3 reads the third letter
    // of "Stored link".
    probe.setPosition(3);
    EXPECT_EQ(probe.charFormat().anchorHref(), QStringLiteral("https://stored.example/"));
    probe.setPosition(back.toPlainText().indexOf(QStringLiteral("www.red")) + 3);
    EXPECT_EQ(probe.charFormat().foreground().color(), QColor(Qt::red));
    EXPECT_TRUE(probe.charFormat().fontUnderline());
    EXPECT_EQ(view->linkAtCharacter(3), QUrl(QStringLiteral("https://stored.example/")));
}

// Tells the two calls apart when the setting is off: addURLs() adds nothing, while updateURLs()
// still takes away what was shown before the setting changed.
TEST_F(TextViewTest, ClickableURLsOffAddsNothingButARefreshStillRemovesShownLinks)
{
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    showPlain(QStringLiteral("go to www.example.com now"));
    view->addURLs();
    ASSERT_EQ(view->displayLinks().size(), 1u);
    EXPECT_FALSE(view->linkCursorRects().empty());

    setBool(oxel::keys::ClickableURLs, false);
    view->updateURLs();
    EXPECT_TRUE(view->displayLinks().empty());
    EXPECT_TRUE(view->linkCursorRects().empty());
    view->addURLs();
    EXPECT_TRUE(view->displayLinks().empty());

    // Typing arms no refresh while the setting is off.
    view->setFocus();
    QTest::keyClicks(view.get(), QStringLiteral(" www.other.example"));
    // No delayed work may be waiting after the typing, or links would turn up later in spite of
    // the setting.
    EXPECT_EQ(scheduler.pendingCount(), 0u);
}

TEST_F(TextViewTest, LinksComeThreeTenthsOfASecondAfterTheLastKeystrokeAndEditsAreCounted)
{
    view->replaceTextWithEmptyText();
    EXPECT_EQ(owner.edits, 0);
    EXPECT_FALSE(view->document()->isUndoAvailable());

    QTest::keyClicks(view.get(), QStringLiteral("mail me@example.org"));
    EXPECT_GT(owner.edits, 0);
    // The second burst restarts the wait. After two steps of 0.2 the clock stands at 0.4, but only
    // 0.2 have passed since the last key, so no links yet; 0.11 more makes 0.31 and passes the
    // limit of 0.3.
    scheduler.advance(0.2);
    QTest::keyClicks(view.get(), QStringLiteral(" or www.example.org"));
    scheduler.advance(0.2);
    EXPECT_TRUE(view->displayLinks().empty()) << "the burst is not over yet";
    scheduler.advance(0.11);
    const std::vector<linkrecognition::Link> links = view->displayLinks();
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(shownText(links[0]), QStringLiteral("me@example.org"));
    EXPECT_EQ(shownText(links[1]), QStringLiteral("www.example.org"));
    EXPECT_EQ(scheduler.pendingCount(), 0u);
}

TEST_F(TextViewTest, ShowingAnEntryCountsNoEditAndStartsANewUndoHistory)
{
    showPlain(QStringLiteral("first entry"));
    view->setFocus();
    QTest::keyClicks(view.get(), QStringLiteral("xyz"));
    EXPECT_TRUE(view->document()->isUndoAvailable());
    // The typing above has already been counted, so the count is remembered here and must not move
    // when the next entry is shown.
    const int edits = owner.edits;
    showPlain(QStringLiteral("second entry"));
    EXPECT_EQ(owner.edits, edits);
    EXPECT_FALSE(view->document()->isUndoAvailable());
    // With the old history still in place, undo would bring the first entry's text into the second
    // one; here it must change nothing.
    view->undo();
    EXPECT_EQ(view->toPlainText(), QStringLiteral("second entry"));
}

TEST_F(TextViewTest, LosingTheFocusRefreshesTheLinks)
{
    QWidget window;
    auto *other = new QTextEdit(&window);
    view->setParent(&window);
    window.show();
    view->setFocus();
    showPlain(QStringLiteral("visit http://example.com"));
    EXPECT_TRUE(view->displayLinks().empty());
    // The events are sent by hand so that the test sets their reason. A popup reason leaves the
    // links alone, a Tab reason refreshes them.
    QFocusEvent popup(QEvent::FocusOut, Qt::PopupFocusReason);
    QApplication::sendEvent(view.get(), &popup);
    EXPECT_TRUE(view->displayLinks().empty()) << "a popup menu does not take the focus for good";
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(view.get(), &out);
    EXPECT_EQ(view->displayLinks().size(), 1u);
    other->setFocus();
    // The window deletes its children when it goes out of scope. The view belongs to a unique_ptr,
    // so it is taken out first or it would be deleted twice.
    view->setParent(nullptr);
}

QPoint centreOf(const QRect &rect)
{
    return rect.center();
}

// Puts a web, a file and a script link on lines of their own and clicks all three. The refused
// ones have cursor areas as well, so the test shows that the click is what turns them down, going
// by the scheme.
TEST_F(TextViewTest, AClickOpensOnlyWebAndMailLinks)
{
    QTextDocument note;
    QTextCursor cursor(&note);
    cursor.insertText(QStringLiteral("http://open.example"));
    cursor.insertBlock();
    QTextCharFormat fileLink;
    fileLink.setAnchor(true);
    fileLink.setAnchorHref(QStringLiteral("file:///etc/passwd"));
    cursor.insertText(QStringLiteral("innocent"), fileLink);
    cursor.insertBlock();
    QTextCharFormat scriptLink;
    scriptLink.setAnchor(true);
    scriptLink.setAnchorHref(QStringLiteral("javascript:alert(1)"));
    cursor.insertText(QStringLiteral("harmless"), scriptLink);
    show(note);
    view->addURLs();
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));

    const std::vector<QRect> rects = view->linkCursorRects();
    ASSERT_EQ(rects.size(), 3u);
    for (const QRect &rect : rects)
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, centreOf(rect));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], QUrl(QStringLiteral("http://open.example")));

    // A press on a link that turns into a selection opens nothing.
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, rects[0].topLeft() + QPoint(2, 2));
    QTest::mouseMove(view->viewport(), rects[0].topLeft() + QPoint(60, 2));
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, rects[0].topLeft() + QPoint(60, 2));
    EXPECT_EQ(opened.size(), 1u);
}

TEST_F(TextViewTest, AWrappedLinkHasOneCursorAreaAroundBothPiecesAndShowsTheLinkCursor)
{
    // Narrow enough for the address to take two lines or more, which the lineCount() check
    // confirms before the areas are judged.
    view->resize(160, 200);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    showPlain(QStringLiteral("x http://example.com/a/long/path/that/wraps/over/lines"));
    view->addURLs();
    ASSERT_EQ(view->displayLinks().size(), 1u);
    const QTextLayout *layout = view->document()->firstBlock().layout();
    ASSERT_GE(layout->lineCount(), 2);
    const std::vector<QRect> rects = view->linkCursorRects();
    ASSERT_EQ(rects.size(), 1u);
    // One area has to cover both pieces, so it is at least as high as the first two lines
    // together; the 1 allows for rounding the line heights to whole pixels.
    EXPECT_GE(rects[0].height(), int(layout->lineAt(0).height() + layout->lineAt(1).height()) - 1);
    EXPECT_TRUE(view->viewport()->rect().contains(rects[0]));

    QTest::mouseMove(view->viewport(), rects[0].center());
    // Equal cache keys mean that both cursors hold the same pixmap, which is a surer test than the
    // shape, since custom cursors share one shape value.
    EXPECT_EQ(view->viewport()->cursor().pixmap().cacheKey(), view->linkCursor().pixmap().cacheKey());
    EXPECT_EQ(view->linkCursor().hotSpot(), QPoint(7, 1));
    QTest::mouseMove(view->viewport(), QPoint(5, 190));
    EXPECT_EQ(view->viewport()->cursor().shape(), Qt::IBeamCursor);
}

TEST_F(TextViewTest, LinksScrolledOrPushedIntoSightAreShownInBlue)
{
    view->resize(300, 120);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    QString text = QStringLiteral("www.top.example\n");
    for (int i = 0; i < 60; ++i)
        text += QStringLiteral("line %1\n").arg(i);
    text += QStringLiteral("www.bottom.example");
    showPlain(text);
    view->addURLs();
    ASSERT_EQ(view->displayLinks().size(), 2u);
    // The extra selections are the view's way to colour links without touching the document. They
    // cover the links in sight, so the list has to change with scrolling, although displayLinks()
    // keeps both.
    const auto styledTexts = [this] {
        QStringList texts;
        for (const QTextEdit::ExtraSelection &selection : view->extraSelections())
            texts << selection.cursor.selectedText();
        return texts;
    };
    EXPECT_EQ(styledTexts(), QStringList{QStringLiteral("www.top.example")});

    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
    EXPECT_EQ(styledTexts(), QStringList{QStringLiteral("www.bottom.example")});
    const QTextEdit::ExtraSelection shown = view->extraSelections().value(0);
    EXPECT_EQ(shown.format.foreground().color(), QColor(0, 0, 255));
    EXPECT_EQ(shown.format.underlineStyle(), QTextCharFormat::SingleUnderline);

    // Deleting the lines above brings the top link back into sight.
    QTextCursor cut(view->document());
    cut.setPosition(view->toPlainText().indexOf(QStringLiteral("line 0")));
    cut.setPosition(view->toPlainText().indexOf(QStringLiteral("www.bottom")), QTextCursor::KeepAnchor);
    cut.removeSelectedText();
    // Runs the event loop once before looking, so that work the deletion has queued can finish.
    // Both links fit in the viewport now, so both are styled.
    QCoreApplication::processEvents();
    EXPECT_EQ(styledTexts(),
              (QStringList{QStringLiteral("www.top.example"), QStringLiteral("www.bottom.example")}));
}

// --- Tab

struct TabCase {
    const char *name;
    // A read-only view stands for having no entry to edit. Tab then moves the focus whatever the
    // setting and the modifiers are.
    bool editable;
    // Swaps the roles: when off, plain Tab moves the focus and Alt or Ctrl with Tab inserts a
    // character; when on, it is the other way round.
    bool optionTabCyclesFocus;
    Qt::KeyboardModifiers modifiers;
    // Decides both checks, since a key press has exactly one of the two effects: the signal is
    // emitted once, or a tab character appears in the text.
    bool movesFocus;
};

class TabRules : public TextViewTest, public ::testing::WithParamInterface<TabCase>
{
};

TEST_P(TabRules, MovesTheFocusOrInsertsATab)
{
    const TabCase &c = GetParam();
    setBool(oxel::keys::OptionTabCyclesFocus, c.optionTabCyclesFocus);
    showPlain(QStringLiteral("ab"));
    view->setReadOnly(!c.editable);
    int moves = 0;
    QObject::connect(view.get(), &QuillMarigoldTextView::tabInTextViewPressed, [&moves] { ++moves; });
    QTest::keyClick(view.get(), Qt::Key_Tab, c.modifiers);
    EXPECT_EQ(moves, c.movesFocus ? 1 : 0);
    EXPECT_EQ(view->toPlainText().contains(QLatin1Char('\t')), !c.movesFocus);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TabRules,
    ::testing::Values(TabCase{"PlainTabMoves", true, false, Qt::NoModifier, true},
                      TabCase{"AltTabInserts", true, false, Qt::AltModifier, false},
                      TabCase{"CtrlTabInserts", true, false, Qt::ControlModifier, false},
                      TabCase{"SettingOnPlainTabInserts", true, true, Qt::NoModifier, false},
                      TabCase{"SettingOnAltTabMoves", true, true, Qt::AltModifier, true},
                      TabCase{"SettingOnCtrlTabMoves", true, true, Qt::ControlModifier, true},
                      TabCase{"NoEntryPlainTabMoves", false, false, Qt::NoModifier, true},
                      TabCase{"NoEntryAltTabMoves", false, false, Qt::AltModifier, true},
                      TabCase{"NoEntrySettingOnMoves", false, true, Qt::NoModifier, true}),
    [](const ::testing::TestParamInfo<TabCase> &info) { return std::string(info.param.name); });

TEST_F(TextViewTest, ShiftTabIsNotTheViewsOwn)
{
    showPlain(QStringLiteral("ab"));
    int moves = 0;
    QObject::connect(view.get(), &QuillMarigoldTextView::tabInTextViewPressed, [&moves] { ++moves; });
    // Qt reports Shift with Tab as its own key, Key_Backtab. The view must neither emit its signal
    // for it nor insert a character.
    QTest::keyClick(view.get(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(moves, 0);
    EXPECT_FALSE(view->toPlainText().contains(QLatin1Char('\t')));
}

// --- plain-text paste, date and time

TEST_F(TextViewTest, PasteAsPlainTextUsesTheDefaultFontBlackOnTheBaseline)
{
    QTextDocument note;
    QTextCharFormat styled;
    styled.setFontFamilies({QStringLiteral("DejaVu Serif")});
    styled.setFontPointSize(31);
    styled.setFontWeight(QFont::Bold);
    styled.setFontUnderline(true);
    styled.setForeground(Qt::red);
    styled.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
    QTextCursor(&note).insertText(QStringLiteral("styled"), styled);
    show(note);
    // The cursor goes right behind the red, bold superscript text, where an ordinary insertion
    // would take over that formatting.
    QTextCursor end = view->textCursor();
    end.movePosition(QTextCursor::End);
    view->setTextCursor(end);
    QGuiApplication::clipboard()->setText(QStringLiteral("pasted\ntext"));

    view->pasteAsPlainText();
    EXPECT_EQ(view->toPlainText(), QStringLiteral("styledpasted\ntext"));
    const QFont font = oxel::defaultTextFont();
    // Checks two formats: that of the pasted text, read at position 8 because "styled" takes the
    // first six characters, and the one that further typing would use.
    for (const QTextCharFormat &format : {[&] {
                                              QTextCursor c(view->document());
                                              c.setPosition(8);
                                              return c.charFormat();
                                          }(),
                                          view->currentCharFormat()}) {
        EXPECT_EQ(format.font().family(), font.family());
        EXPECT_DOUBLE_EQ(format.font().pointSizeF(), font.pointSizeF());
        EXPECT_EQ(format.foreground().color(), QColor(Qt::black));
        EXPECT_EQ(format.underlineStyle(), QTextCharFormat::NoUnderline);
        EXPECT_EQ(format.verticalAlignment(), QTextCharFormat::AlignNormal);
        EXPECT_NE(format.fontWeight(), QFont::Bold);
    }
}

TEST_F(TextViewTest, DateAndTimeInTheLocalesShortFormsReplaceTheSelection)
{
    // The locale and the clock are both fixed, so the expected strings hold on any machine and at
    // any time. The time is 14:07:09, and the short form drops the seconds.
    view->setLocale(QLocale(QLocale::German, QLocale::Germany));
    view->setClock([] { return QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)); });
    const struct {
        void (QuillMarigoldTextView::*action)();
        const char *expected;
    } rows[] = {
        {&QuillMarigoldTextView::pasteCurrentDate, "[05.03.24]"},
        {&QuillMarigoldTextView::pasteCurrentTime, "[14:07]"},
        {&QuillMarigoldTextView::pasteCurrentDateAndTime, "[05.03.24 14:07]"},
    };
    for (const auto &row : rows) {
        showPlain(QStringLiteral("[xx]"));
        // Selects the "xx" between the brackets, so a result such as "[14:07]" shows that the
        // selection was replaced and its surroundings were kept.
        selectRange(1, 3);
        (view.get()->*row.action)();
        EXPECT_EQ(view->toPlainText().toStdString(), row.expected);
    }
    // A read-only view still shows entries but refuses the insertion, so the brackets stay empty.
    view->setReadOnly(true);
    showPlain(QStringLiteral("[]"));
    view->pasteCurrentDate();
    EXPECT_EQ(view->toPlainText(), QStringLiteral("[]"));
}

// --- attachments out

class AttachmentOut : public TextViewTest
{
  protected:
    void SetUp() override
    {
        TextViewTest::SetUp();
        ASSERT_TRUE(m_base.isValid());
        // The handed-out files live under this test's own directory, so the checks on its contents
        // see no files from elsewhere.
        files = std::make_unique<TemporaryFile>(m_base.path());
        view->setTemporaryFiles(files.get());
        // With a lifetime of zero, a file that is no longer offered is due for deletion at the
        // next turn of the event loop, and the tests need not wait.
        view->setAttachmentFileLifetime(0);
    }
    void TearDown() override
    {
        // The view holds a plain pointer to the temporary files, so the base class has to destroy
        // the view before they are released.
        TextViewTest::TearDown();
        files.reset();
    }

    // "a", the attachment, "b".
    void showAttachment(const FileWrapper &file)
    {
        // Gives fixed positions to select by: "a" is character 0, the attachment character 1 and
        // "b" character 2.
        QTextDocument note;
        QTextCursor cursor(&note);
        cursor.insertText(QStringLiteral("a"));
        platform::text::insertAttachment(cursor, file);
        cursor.insertText(QStringLiteral("b"));
        show(note);
    }

    std::unique_ptr<TemporaryFile> files;

  private:
    QTemporaryDir m_base;
};

TEST_F(AttachmentOut, ACopiedAttachmentBecomesAFileWithASafeUniqueNameOnlyWhenAskedFor)
{
    const QByteArray png = pngBytes(4, 3, Qt::green);
    showAttachment(FileWrapper{QStringLiteral(".photo.png"), false, png, {}});
    const QString directory = files->getTemporaryDirectory();
    // The leading dot becomes an underscore, which would make "_photo.png". That name is taken
    // here beforehand, so the view has to find another and arrives at "_photo_1.png".
    QFile taken(directory + QStringLiteral("/_photo.png"));
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    taken.close();

    selectRange(1, 2);
    ASSERT_TRUE(view->selectedAttachment().has_value());
    view->copy();
    const QMimeData *offered = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(offered, nullptr);
    const QStringList formats = offered->formats();
    ASSERT_GE(formats.size(), 3);
    EXPECT_EQ(formats[0], QStringLiteral("image/png"));
    EXPECT_EQ(formats[1], QStringLiteral("text/uri-list"));
    // The picture itself is offered from memory and needs no file, so reading it must not write
    // one: the directory still holds just the file made above.
    EXPECT_EQ(offered->data(QStringLiteral("image/png")), png);
    EXPECT_EQ(QDir(directory).entryList(QDir::Files).size(), 1)
        << "nothing written before a file name is asked";

    // Asking for the URLs is what writes the file. The answer is then kept, so the same question
    // later gives the same path and no second copy.
    const QList<QUrl> urls = offered->urls();
    ASSERT_EQ(urls.size(), 1);
    const QString path = urls[0].toLocalFile();
    EXPECT_EQ(path, directory + QStringLiteral("/_photo_1.png"));
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), png);
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    // Read and write for the owner and nothing for others, since the file holds content taken out
    // of an entry.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(offered->urls(), urls) << "asked again, the same file";

    // Readable while the clipboard offers it; deleted once it no longer does, after the lifetime.
    QCoreApplication::processEvents();
    EXPECT_TRUE(QFile::exists(path));
    QGuiApplication::clipboard()->setText(QStringLiteral("something else"));
    // Replacing the clipboard content drops the old offer and schedules the deletion. It is
    // carried out by the event loop, which runs twice so that work queued in the first pass is
    // also done.
    EXPECT_EQ(files->pendingDeletions(), 1);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(AttachmentOut, ADirectoryAttachmentIsWrittenWholeAndRemovedWithoutFollowingLinks)
{
    QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());
    const QString victim = outside.filePath(QStringLiteral("keep.txt"));
    QFile keep(victim);
    ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
    keep.write("keep");
    keep.close();

    // A folder with a file and a subfolder with a file of its own, so both writing and removing
    // have to go down more than one level.
    FileWrapper folder{QStringLiteral("Notes.rtfd"), true, {}, {}};
    folder.children.push_back(FileWrapper{QStringLiteral("TXT.rtf"), false, "{\\rtf1 x}", {}});
    folder.children.push_back(
        FileWrapper{QStringLiteral("inner"), true, {}, {{QStringLiteral("deep.txt"), false, "deep", {}}}});
    showAttachment(folder);
    selectRange(1, 2);
    view->copy();
    const QList<QUrl> urls = QGuiApplication::clipboard()->mimeData()->urls();
    ASSERT_EQ(urls.size(), 1);
    const QString path = urls[0].toLocalFile();
    EXPECT_TRUE(path.endsWith(QStringLiteral("/Notes.rtfd")));
    EXPECT_TRUE(QFile::exists(path + QStringLiteral("/inner/deep.txt")));
    // Something placed a link to a file outside into the handed-out folder.
    ASSERT_TRUE(QFile::link(victim, path + QStringLiteral("/inner/link")));

    QGuiApplication::clipboard()->clear();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(QFileInfo::exists(path));
    // Removing the folder has to delete the link itself and leave its target alone, so the file
    // outside is still there.
    EXPECT_TRUE(QFile::exists(victim));
}

TEST_F(AttachmentOut, TwoCharactersWithAnAttachmentAreOrdinaryText)
{
    showAttachment(FileWrapper{QStringLiteral("a.txt"), false, "text", {}});
    // Takes in "a" and the attachment. An attachment is handed out as a file when it is the whole
    // selection; this one is offered as formatted text, and nothing is written to the directory.
    selectRange(0, 2);
    EXPECT_FALSE(view->selectedAttachment().has_value());
    view->copy();
    const QMimeData *offered = QGuiApplication::clipboard()->mimeData();
    EXPECT_FALSE(offered->hasUrls());
    EXPECT_TRUE(offered->hasFormat(QuillMarigoldTextView::rtfdMimeType()));
    EXPECT_TRUE(QDir(files->getTemporaryDirectory()).isEmpty());
}

// --- paste in

int attachmentCount(const QTextDocument &document)
{
    // Goes through the document character by character, as an attachment fills one position. The
    // same picture pasted twice would count twice.
    int count = 0;
    for (int i = 0; i < document.characterCount(); ++i)
        count += platform::text::attachmentAt(document, i).has_value() ? 1 : 0;
    return count;
}

TEST_F(TextViewTest, AnAttachmentCopiedFromOneEntryPastesIntoAnotherWithItsPicture)
{
    const QByteArray png = pngBytes(6, 5, Qt::blue);
    QTextDocument note;
    QTextCursor cursor(&note);
    cursor.insertText(QStringLiteral("x"));
    platform::text::insertAttachment(cursor, FileWrapper{QStringLiteral("pic.png"), false, png, {}});
    show(note);
    selectRange(0, 2);
    view->copy();

    QuillMarigoldTextView other;
    other.replaceTextWithEmptyText();
    // The target already has a red picture of its own. If the pasted one were stored under the
    // same resource name, the view would show the wrong image, which the size and colour checks
    // below would catch.
    QTextCursor start(other.document());
    platform::text::insertAttachment(
        start, FileWrapper{QStringLiteral("old.png"), false, pngBytes(2, 2, Qt::red), {}});
    QTextCursor end = other.textCursor();
    end.movePosition(QTextCursor::End);
    other.setTextCursor(end);
    other.paste();

    EXPECT_EQ(other.toPlainText(), QStringLiteral("\uFFFCx\uFFFC")) << "no paragraph end comes along";
    ASSERT_EQ(attachmentCount(*other.document()), 2);
    const std::optional<FileWrapper> pasted = platform::text::attachmentAt(*other.document(), 2);
    ASSERT_TRUE(pasted.has_value());
    EXPECT_EQ(pasted->contents, png);
    QTextCursor at(other.document());
    // The format at position 3 belongs to character 2, the pasted picture, as the text is the old
    // picture, "x" and the new one. Its image name leads to the resource the view draws from.
    at.setPosition(3);
    const QImage shown = qvariant_cast<QImage>(other.document()->resource(
        QTextDocument::ImageResource, QUrl(at.charFormat().toImageFormat().name())));
    ASSERT_FALSE(shown.isNull());
    EXPECT_EQ(shown.size(), QSize(6, 5));
    EXPECT_EQ(shown.pixelColor(0, 0), QColor(Qt::blue));
}

TEST_F(TextViewTest, PastedPicturesBecomeAttachments)
{
    view->replaceTextWithEmptyText();
    // Created with new and not deleted here, because the clipboard takes ownership of the data in
    // setMimeData().
    auto *image = new QMimeData;
    image->setImageData(QImage(QStringLiteral(QM_SOURCE_DIR "/resources/Entry.png")));
    QGuiApplication::clipboard()->setMimeData(image);
    view->paste();
    const std::optional<FileWrapper> file = platform::text::attachmentAt(*view->document(), 0);
    ASSERT_TRUE(file.has_value());
    QImage back;
    // An image on the clipboard has no file bytes, so the view has to encode it; decoding the
    // attachment as PNG proves both the format and the size.
    ASSERT_TRUE(back.loadFromData(file->contents, "PNG"));
    EXPECT_EQ(back.size(), QImage(QStringLiteral(QM_SOURCE_DIR "/resources/Entry.png")).size());

    auto *dropped = new QMimeData;
    dropped->setUrls({QUrl::fromLocalFile(QStringLiteral(QM_SOURCE_DIR "/resources/Folder.png")),
                      QUrl::fromLocalFile(QStringLiteral(QM_SOURCE_DIR "/resources/Localizable.strings"))});
    EXPECT_TRUE(view->canPaste());
    QGuiApplication::clipboard()->setMimeData(dropped);
    view->paste();
    const std::optional<FileWrapper> second = platform::text::attachmentAt(*view->document(), 1);
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->fileName, QStringLiteral("Folder.png"));
    // Two files were offered, but the count rises from 1 to 2: the picture is taken and the
    // strings file is not.
    EXPECT_EQ(attachmentCount(*view->document()), 2);
}

TEST_F(TextViewTest, PastedHtmlKeepsOnlyWhatANoteCanStoreAndFetchesNothing)
{
    QTemporaryDir dir;
    const QString local = dir.filePath(QStringLiteral("local.png"));
    QFile file(local);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The local picture really exists and could be read, so its absence after the paste shows that
    // the view does not load it and not that the path was wrong.
    file.write(pngBytes(3, 3, Qt::red));
    file.close();
    const QByteArray inlinePng = pngBytes(5, 4, Qt::green);
    const QString html =
        QStringLiteral("<p>Hello <b>bold</b> <a href=\"http://x.example\">link</a></p>"
                       "<table border=1><tr><td>cell</td></tr></table><hr/>"
                       "<p><img src=\"data:image/png;base64,%1\">"
                       "<img src=\"%2\"><img src=\"http://remote.example/p.png\"></p>")
            .arg(QString::fromLatin1(inlinePng.toBase64()), QUrl::fromLocalFile(local).toString());
    auto *data = new QMimeData;
    data->setHtml(html);
    // A plain-text form is offered beside the HTML. It must not appear in the result, since the
    // richer form is the one to use.
    data->setText(QStringLiteral("fallback"));
    QGuiApplication::clipboard()->setMimeData(data);
    view->replaceTextWithEmptyText();
    view->paste();

    const QString text = view->toPlainText();
    EXPECT_TRUE(text.contains(QStringLiteral("Hello bold link"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("cell")));
    EXPECT_FALSE(text.contains(QStringLiteral("fallback")));
    // Of the three pictures, one carries its bytes in the address, one names a local file and one
    // a remote server. Only the first can be kept without fetching something.
    ASSERT_EQ(attachmentCount(*view->document()), 1) << "only the picture carried inside the HTML";
    const int at = text.indexOf(QChar(QChar::ObjectReplacementCharacter));
    EXPECT_EQ(platform::text::attachmentAt(*view->document(), at)->contents, inlinePng);

    // What the view shows is what storing the entry keeps: its stored form reads back to it.
    const QByteArray stored = view->RTFDFromText();
    const std::optional<QString> storedText = platform::text::plainTextOfData(stored, true);
    ASSERT_TRUE(storedText.has_value());
    // The two sides may differ in how they mark paragraph ends and in blank space at the edges, so
    // both are evened out before the comparison.
    EXPECT_EQ(storedText->trimmed(), QString(text).replace(QChar::ParagraphSeparator, u'\n').trimmed());
    QuillMarigoldTextView again;
    ASSERT_TRUE(again.replaceTextWithRTFD(stored));
    // Loading the stored form into a fresh view and storing it again gives the same bytes, so
    // nothing the paste brought in is lost or changed on the way.
    EXPECT_EQ(again.RTFDFromText(), stored);
}

// --- spelling

class Spelling : public TextViewTest
{
  protected:
    void SetUp() override
    {
        TextViewTest::SetUp();
        ASSERT_TRUE(m_dir.isValid());
        write(QStringLiteral("test.aff"), "SET UTF-8\nTRY esianrtolcdugmphbyfvkwz'\n");
        // The first line of a .dic file states the number of words that follow, five here, so it
        // has to change along with the list. The dictionary is this small so that the tests decide
        // what counts as misspelled.
        write(QStringLiteral("test.dic"), "5\nhello\nworld\nquill\nmarigold\ndon't\n");
        checker = std::make_shared<SpellChecker>(m_dir.filePath(QStringLiteral("test.aff")),
                                                 m_dir.filePath(QStringLiteral("test.dic")));
        ASSERT_TRUE(checker->isAvailable());
    }

    void write(const QString &name, const QByteArray &bytes)
    {
        QFile file(m_dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // The underlined ranges of the first paragraph, as its text.
    QStringList underlined() const
    {
        QStringList words;
        const QTextBlock block = view->document()->firstBlock();
        // The marks are read from the paragraph's layout, where a highlighter puts its formats.
        // They are not part of the document's own formatting, which is why storing the text does
        // not pick them up.
        for (const QTextLayout::FormatRange &range : block.layout()->formats()) {
            if (range.format.underlineStyle() == QTextCharFormat::SpellCheckUnderline)
                words << block.text().mid(range.start, range.length);
        }
        return words;
    }

    std::shared_ptr<SpellChecker> checker;

  private:
    QTemporaryDir m_dir;
};

TEST_F(Spelling, MisspelledWordsAreUnderlinedOnlyInTheViewWithSuggestions)
{
    view->setSpellChecker(checker);
    // Mixes two misspelled words with things that must pass: a dictionary word with an apostrophe,
    // a web address, a mail address and a word with a digit.
    showPlain(QStringLiteral("hello wrold, don't quil http://x.example me@y.example 3rd"));
    const QByteArray stored = view->RTFDFromText();
    EXPECT_TRUE(underlined().isEmpty()) << "off by default";
    view->setContinuousSpellCheckingEnabled(true);
    EXPECT_EQ(underlined(), (QStringList{QStringLiteral("wrold"), QStringLiteral("quil")}));
    EXPECT_TRUE(checker->suggestions(u"wrold").contains(QStringLiteral("world")));
    EXPECT_TRUE(checker->suggestions(u"quil").contains(QStringLiteral("quill")));
    EXPECT_EQ(view->RTFDFromText(), stored);
    EXPECT_EQ(owner.edits, 0);

    view->setContinuousSpellCheckingEnabled(false);
    EXPECT_TRUE(underlined().isEmpty());
}

TEST_F(Spelling, TheContextMenuOffersGuessesThatReplaceTheWord)
{
    view->setSpellChecker(checker);
    view->setContinuousSpellCheckingEnabled(true);
    showPlain(QStringLiteral("hello wrold"));
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    QTextCursor at(view->document());
    // Position 8 lies inside "wrold", which takes characters 6 to 10, so the guesses offered are
    // for that word.
    at.setPosition(8);
    const QPoint point = view->cursorRect(at).center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, point, view->viewport()->mapToGlobal(point));
    QApplication::sendEvent(view->viewport(), &event);
    QMenu *menu = nullptr;
    // The menu stays open after sendEvent() returns, so it can be found among the visible
    // top-level widgets. A menu run in a blocking way would stop the test here.
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *candidate = qobject_cast<QMenu *>(widget); candidate && candidate->isVisible())
            menu = candidate;
    }
    ASSERT_NE(menu, nullptr);
    QAction *guess = nullptr;
    QStringList titles;
    for (QAction *action : menu->actions()) {
        titles << action->text();
        if (action->text() == QStringLiteral("world"))
            guess = action;
    }
    EXPECT_TRUE(titles.contains(QStringLiteral("Paste as Plain Text")));
    EXPECT_TRUE(titles.contains(QStringLiteral("Check Spelling While Typing")));
    ASSERT_NE(guess, nullptr) << titles.join(u'|').toStdString();
    // Choosing the guess replaces the word under the pointer and leaves "hello" alone. It changes
    // the text, so the document has to count it as an edit.
    guess->trigger();
    menu->close();
    EXPECT_EQ(view->toPlainText(), QStringLiteral("hello world"));
    EXPECT_GT(owner.edits, 0);
}

TEST(SystemDictionary, TheInstalledEnglishDictionaryJudgesWords)
{
    const std::shared_ptr<SpellChecker> checker = SpellChecker::forLocale(QLocale::c());
    if (!checker)
        GTEST_SKIP() << "no en_US dictionary installed";
    EXPECT_TRUE(checker->isCorrect(u"hello"));
    EXPECT_FALSE(checker->isCorrect(u"wrold"));
    // Compares the pointers, not the contents: a second request for the same locale has to return
    // the object already loaded, while a locale for which no dictionary is found gives null.
    EXPECT_EQ(SpellChecker::forLocale(QLocale::c()), checker) << "one shared dictionary";
    EXPECT_EQ(SpellChecker::forLocale(QLocale(QLocale::Zulu, QLocale::SouthAfrica)), nullptr);
}

TEST_F(Spelling, TheToggledStateIsRememberedForViewsMadeLater)
{
    EXPECT_FALSE(view->isContinuousSpellCheckingEnabled());
    view->toggleContinuousSpellChecking();
    EXPECT_TRUE(view->isContinuousSpellCheckingEnabled());
    EXPECT_TRUE(oxel::prefsGetBool(
        oxel::String(oxel::kContinuousSpellCheckingEnabledKey, oxel::kCFStringEncodingUTF8), false));

    QuillMarigoldTextView later;
    EXPECT_FALSE(later.isContinuousSpellCheckingEnabled()) << "applied by the first setDocument";
    // The toggle above has written the setting, and the first setDocument() reads it, which turns
    // checking on in the new view.
    later.setDocument(&owner);
    EXPECT_TRUE(later.isContinuousSpellCheckingEnabled());
    // Turns checking off again through the other view. The next setDocument() must not read the
    // setting a second time, so "later" stays on.
    view->toggleContinuousSpellChecking();
    later.setDocument(&owner);
    EXPECT_TRUE(later.isContinuousSpellCheckingEnabled()) << "later calls only replace the document";
}

TEST_F(Spelling, WithoutADictionaryTheStateIsKeptAndNothingIsUnderlined)
{
    view->setSpellChecker(std::make_shared<SpellChecker>(QStringLiteral("/nonexistent.aff"),
                                                         QStringLiteral("/nonexistent.dic")));
    // The switch and the dictionary are separate: the view remembers that checking is on even
    // though it has nothing to check with, and then marks no word.
    view->setContinuousSpellCheckingEnabled(true);
    showPlain(QStringLiteral("wrold quil"));
    EXPECT_TRUE(view->isContinuousSpellCheckingEnabled());
    EXPECT_TRUE(underlined().isEmpty());
}

TEST(SpellingWords, AddressesAndWordsWithDigitsAreLeftOut)
{
    const QString text =
        QStringLiteral("it's www.x.example a@b.c mailto:z 3rd x2 (well-known) caf\u00e9 ok.");
    QStringList words;
    for (const SpellCheckHighlighter::Word &word : SpellCheckHighlighter::wordsOf(text))
        words << text.mid(word.start, word.length);
    // Addresses drop out whole, so neither "mailto" nor "example" is left behind. An apostrophe
    // stays inside its word, a hyphen splits "well-known" in two, and brackets and the full stop
    // are not part of a word.
    EXPECT_EQ(words, (QStringList{QStringLiteral("it's"), QStringLiteral("well"), QStringLiteral("known"),
                                  QStringLiteral("caf\u00e9"), QStringLiteral("ok")}));
}

// --- the look

TEST_F(Spelling, RenderedLinksAreBlueAndUnderlinedAndMisspellingsRed)
{
    view->setSpellChecker(checker);
    view->setContinuousSpellCheckingEnabled(true);
    view->resize(420, 120);
    QTextDocument note;
    QTextCharFormat big;
    big.setFontPointSize(16);
    // The text itself is black, so blue pixels have to come from the link's style and red ones
    // from the spelling mark.
    big.setForeground(Qt::black);
    QTextCursor(&note).insertText(QStringLiteral("hello www.example.com wrold"), big);
    show(note);
    view->addURLs();
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    const QImage shot = view->viewport()->grab().toImage();
    // Set this variable to a file path to keep the rendered picture for a look by eye; the checks
    // do not depend on it.
    if (const QByteArray out = qgetenv("QM_TEXTVIEW_RENDER"); !out.isEmpty())
        shot.save(QString::fromLocal8Bit(out));

    const std::vector<QRect> rects = view->linkCursorRects();
    ASSERT_EQ(rects.size(), 1u);
    int blue = 0;
    // QRect's bottom() and right() name the last row and column inside the rectangle, so both
    // loops include them. The rectangle's coordinates serve directly as pixel positions, which
    // needs a picture at a scale of 1.
    for (int y = rects[0].top(); y <= rects[0].bottom(); ++y) {
        for (int x = rects[0].left(); x <= rects[0].right(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            // Leaves a margin around pure blue, since smoothed letter edges blend with the
            // background. The same holds for red below, where the distance to the other two
            // channels matters more than the exact shade.
            blue += (c.blue() > 180 && c.red() < 90 && c.green() < 90) ? 1 : 0;
        }
    }
    EXPECT_GT(blue, 40);
    int red = 0;
    for (int y = 0; y < shot.height(); ++y) {
        // Starts right of the link, where "wrold" stands, so the link's own pixels cannot be
        // counted.
        for (int x = rects[0].right() + 1; x < shot.width(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            red += (c.red() > 150 && c.red() - c.green() > 50 && c.red() - c.blue() > 50) ? 1 : 0;
        }
    }
    EXPECT_GT(red, 5);
}

// A screen reader finds the links in the text's attributes (Qt 6.4 offers no hyperlink interface):
// each link, shown or stored with the text, is an attribute run of its own naming its target.
TEST_F(TextViewTest, LinksAreAttributeRunsOfTheirOwnForAssistiveTechnology)
{
    QTextDocument note;
    QTextCursor cursor(&note);
    cursor.insertText(QStringLiteral("See www.a.example now; "));
    QTextCharFormat anchor;
    anchor.setAnchor(true);
    // The target contains a colon and a semicolon, the characters that separate names and values
    // in an attribute string. They have to be escaped, as "https%3A//stored.example/x%3By", or a
    // reader would cut the address short.
    anchor.setAnchorHref(QStringLiteral("https://stored.example/x;y"));
    cursor.insertText(QStringLiteral("stored"), anchor);
    cursor.insertText(QStringLiteral(" end"), QTextCharFormat());
    show(note);
    view->addURLs();
    ASSERT_EQ(view->displayLinks().size(), 1u);
    const QString text = view->toPlainText();
    const int shownAt = int(text.indexOf(QStringLiteral("www.a.example")));
    const int shownEnd = shownAt + 13;
    const int storedAt = int(text.indexOf(QStringLiteral("stored")));
    const int storedEnd = storedAt + 6;

    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(view.get());
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(view.get()), accessible) << "one interface for the view";
    EXPECT_EQ(accessible->object(), view.get());
    EXPECT_EQ(accessible->role(), QAccessible::EditableText);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Entry text"));
    QAccessibleTextInterface *textInterface = accessible->textInterface();
    ASSERT_NE(textInterface, nullptr);
    ASSERT_NE(accessible->editableTextInterface(), nullptr);
    EXPECT_EQ(textInterface->text(0, textInterface->characterCount()), text);

    const struct {
        const char *name;
        int offset;
        const char *link; // null: no link here
        int start, end;   // the run's bounds, -1 where only its side of the link matters
    } rows[] = {
        {"before the shown link", 1, nullptr, -1, shownAt},
        {"first character of the shown link", shownAt, "link:https%3A//www.a.example;", shownAt, shownEnd},
        {"last character of the shown link", shownEnd - 1, "link:https%3A//www.a.example;", shownAt,
         shownEnd},
        {"right after the shown link", shownEnd, nullptr, shownEnd, storedAt},
        {"inside the stored link", storedAt + 2, "link:https%3A//stored.example/x%3By;", storedAt, storedEnd},
        {"after the stored link", storedEnd + 1, nullptr, storedEnd, -1},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // Starts from values that no answer would contain. If attributes() left the end untouched,
        // it would not lie beyond the offset and the check below would fail.
        int start = -2;
        int end = -2;
        const QString attributes = textInterface->attributes(row.offset, &start, &end);
        EXPECT_LE(start, row.offset);
        EXPECT_GT(end, row.offset);
        // A bound of -1 in the table is not compared. Qt may break plain text into runs of its own
        // there, so only the side that touches a link is fixed.
        if (row.start >= 0) {
            EXPECT_EQ(start, row.start);
        }
        if (row.end >= 0) {
            EXPECT_EQ(end, row.end);
        }
        if (row.link) {
            EXPECT_TRUE(attributes.contains(QString::fromLatin1(row.link))) << attributes.toStdString();
            EXPECT_TRUE(attributes.contains(QStringLiteral("text-underline-style:solid")));
        } else {
            EXPECT_FALSE(attributes.contains(QStringLiteral("link:"))) << attributes.toStdString();
        }
        EXPECT_TRUE(attributes.contains(QStringLiteral("font-family:"))) << "Qt's own attributes stay";
    }

    // Edits through the interface reach the text as before.
    accessible->editableTextInterface()->insertText(0, QStringLiteral(">"));
    // The interface adds link attributes on top of Qt's own text support, so an insertion through
    // it still has to change the view's text.
    EXPECT_TRUE(view->toPlainText().startsWith(QStringLiteral(">See")));
}

TEST_F(TextViewTest, HasAnAccessibleName)
{
    // Checked on a view that has shown no entry yet, so the name cannot depend on text having been
    // loaded.
    EXPECT_EQ(view->accessibleName(), QStringLiteral("Entry text"));
}

} // namespace
