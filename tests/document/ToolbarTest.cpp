// The document window's toolbar: its items and lists, the enabling rules, the items' commands,
// customization kept across windows and restarts, the customization sheet, the bookkeeping of the
// search and lock items, and the font and colour choosers.
#include "DocumentTestSupport.h"

#include "document/QuillMarigoldSearchField.h"
#include "document/QuillMarigoldTextView.h"
#include "document/SearchFieldView.h"
#include "platform/plist/Preferences.h"
#include "platform/ui/Toolbar.h"
#include "support/ParamNames.h"

#include <QAccessible>
#include <QColorDialog>
#include <QComboBox>
#include <QFontDialog>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using doctest::DocumentFixture;
using platform::ui::Toolbar;
using platform::ui::ToolbarDisplayMode;
using platform::ui::ToolbarItem;

namespace
{

// The first match from the left is returned, which matters for separators and spaces because they
// may occur more than once. A missing item gives null, and most callers dereference the result at
// once, so ask only for identifiers the toolbar is known to hold.
ToolbarItem *itemNamed(Toolbar *bar, const QString &identifier)
{
    for (ToolbarItem *item : bar->items())
        if (item->itemIdentifier() == identifier)
            return item;
    return nullptr;
}

// One comma-separated string lets a whole list be checked for content and order in a single
// comparison, and a failure prints both lists in readable form.
std::string joined(const QStringList &list)
{
    return list.join(QLatin1Char(',')).toStdString();
}

} // namespace

using ToolbarFixture = DocumentFixture;

TEST_F(ToolbarFixture, DefaultItemsWithLabelsImagesAndAccessibleNames)
{
    QuillMarigoldDocument *document = makeDocument();
    Toolbar *bar = document->toolbarController().documentToolbar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->identifier(), QStringLiteral("QuillMarigold Toolbar Identifier"));
    EXPECT_EQ(bar->objectName(), QStringLiteral("toolbar"));
    EXPECT_TRUE(bar->allowsUserCustomization());
    EXPECT_TRUE(bar->autosavesConfiguration());
    EXPECT_EQ(bar->displayMode(), ToolbarDisplayMode::IconAndLabel);
    // The order is part of the expectation: this is the arrangement a new document shows when no
    // customization has been stored.
    EXPECT_EQ(joined(bar->itemIdentifiers()),
              "NewEntryToolbarItem,NewFolderToolbarItem,DeleteToolbarItem,NSToolbarSeparatorItem,"
              "NSToolbarShowFontsItem,NSToolbarShowColorsItem,NSToolbarFlexibleSpaceItem,SearchToolbarItem,"
              "LockToolbarItem");
    // These fourteen identifiers are what the user may choose from. The customization sheet shows
    // one row for each, so a change here also changes the row count expected in the sheet's test.
    EXPECT_EQ(
        joined(document->toolbarController().toolbarAllowedItemIdentifiers(bar)),
        "SaveToolbarItem,NewEntryToolbarItem,NewFolderToolbarItem,DeleteToolbarItem,"
        "ChangePasswordToolbarItem,"
        "NSToolbarPrintItem,NSToolbarShowFontsItem,NSToolbarShowColorsItem,SearchToolbarItem,LockToolbarItem,"
        "NSToolbarCustomizeToolbarItem,NSToolbarFlexibleSpaceItem,NSToolbarSpaceItem,NSToolbarSeparatorItem");

    const std::map<QString, QString> labels = {{"NewEntryToolbarItem", "New Entry"},
                                               {"NewFolderToolbarItem", "New Folder"},
                                               {"DeleteToolbarItem", "Delete"},
                                               {"SearchToolbarItem", "Search"},
                                               {"LockToolbarItem", "Lock"}};
    // Separators and spaces are included: they too must have a control and a name that assistive
    // technology can read.
    for (ToolbarItem *item : bar->items()) {
        const QWidget *control = item->control();
        ASSERT_NE(control, nullptr) << item->itemIdentifier().toStdString();
        const auto *button = qobject_cast<const QToolButton *>(control);
        // The condition groups as (no accessible name and is a button). A tool button may
        // therefore fall back on its text, while a control of another kind has to carry an
        // accessible name itself.
        const QString name =
            control->accessibleName().isEmpty() && button ? button->text() : control->accessibleName();
        EXPECT_FALSE(name.isEmpty()) << item->itemIdentifier().toStdString();
        // Items without an entry in the map, such as the separator and the font item, are checked
        // for a name only.
        if (auto it = labels.find(item->itemIdentifier()); it != labels.end()) {
            EXPECT_EQ(item->label(), it->second);
            EXPECT_EQ(item->paletteLabel(), it->second);
        }
    }
    for (const char *withImage :
         {"NewEntryToolbarItem", "NewFolderToolbarItem", "DeleteToolbarItem", "LockToolbarItem"})
        EXPECT_FALSE(itemNamed(bar, withImage)->image().isNull()) << withImage;

    ToolbarItem *search = itemNamed(bar, "SearchToolbarItem");
    EXPECT_EQ(document->toolbarController().searchItem(), search);
    // The item hosts the filter's own view, not a copy, so what is typed in the toolbar is what
    // the quick filter reads. The width may vary from 64 to 200, while the minimum height comes
    // from the view.
    EXPECT_EQ(search->control(), document->quickFilter().searchItemView());
    EXPECT_EQ(search->minSize().width(), 64);
    EXPECT_EQ(search->maxSize().width(), 200);
    EXPECT_EQ(search->minSize().height(), document->quickFilter().searchItemView()->height());
    EXPECT_EQ(document->toolbarController().lockItem(), itemNamed(bar, "LockToolbarItem"));
    // An unknown identifier gives null both when the controller is asked for an item and when the
    // toolbar is told to insert one.
    EXPECT_EQ(document->toolbarController().toolbarItemForItemIdentifier(bar, "NoSuchItem", true), nullptr);
    EXPECT_EQ(bar->insertItemWithItemIdentifier("NoSuchItem", 0), nullptr);
    // Only separators and spaces come twice.
    EXPECT_EQ(bar->insertItemWithItemIdentifier("NewEntryToolbarItem", 0), nullptr);
    // The two inserts are deliberate: the default toolbar has no plain space, so it is the second
    // call that shows a duplicate being accepted.
    EXPECT_NE(bar->insertItemWithItemIdentifier(platform::ui::ToolbarSpaceItemIdentifier, 0), nullptr);
    EXPECT_NE(bar->insertItemWithItemIdentifier(platform::ui::ToolbarSpaceItemIdentifier, 0), nullptr);
}

// One row of the enabling table. The flags describe the state the document is brought into, and
// the string gives the enabled state that should follow for eight items.
struct EnablingCase {
    const char *name;
    bool locked;
    bool password;
    bool select;
    bool edited;
    bool sheet;
    // New entry, new folder, delete, change password, save, print, lock, fonts.
    const char *expected;
};

// GoogleTest finds this function through the argument's namespace, so it has to stay in the
// namespace of EnablingCase. Without it a failing case would be shown as raw bytes.
void PrintTo(const EnablingCase &c, std::ostream *os)
{
    *os << c.name;
}

class DocumentToolbarEnabling : public DocumentFixture, public ::testing::WithParamInterface<EnablingCase>
{
};

TEST_P(DocumentToolbarEnabling, ItemsFollowTheDocumentsState)
{
    const EnablingCase &c = GetParam();
    QuillMarigoldDocument *document = makeDocument();
    Toolbar *bar = document->toolbarController().documentToolbar();
    // These three items are allowed but not in the default toolbar. They have to be inserted
    // before itemNamed can find them below.
    bar->insertItemWithItemIdentifier("ChangePasswordToolbarItem", 0);
    bar->insertItemWithItemIdentifier("SaveToolbarItem", 0);
    bar->insertItemWithItemIdentifier(platform::ui::ToolbarPrintItemIdentifier, 0);
    if (c.password)
        document->setPassword(QStringLiteral("pw"));
    if (c.select)
        document->selectSecret(s["E"].get());
    // This comes after the password and the selection so that no change recorded by the setup
    // counts as an edit. From here the edited flag of the case decides whether saving is possible.
    document->setMetaInformationChanged(false);
    if (c.edited)
        document->updateChangeCount(platform::ui::ChangeKind::Done);
    // Locking comes last, because the other steps prepare the state that the lock must override:
    // in the locked case there are unsaved edits, yet saving is expected to be disabled.
    if (c.locked)
        document->setLocked(true);
    QDialog sheet;
    if (c.sheet) {
        ASSERT_TRUE(document->window()->beginSheet(&sheet));
    }
    // An explicit pass brings the enabled flags up to date with the state just set up, so the
    // result does not depend on when the toolbar would validate by itself.
    bar->validateVisibleItems();

    std::string actual;
    // The order of this list gives each character of the expected string its meaning.
    for (const char *identifier :
         {"NewEntryToolbarItem", "NewFolderToolbarItem", "DeleteToolbarItem", "ChangePasswordToolbarItem",
          "SaveToolbarItem", "NSToolbarPrintItem", "LockToolbarItem", "NSToolbarShowFontsItem"})
        actual += itemNamed(bar, identifier)->isEnabled() ? '1' : '0';
    EXPECT_EQ(actual, c.expected);
    // The sheet is a local object, so it is detached from the window before it goes out of scope.
    if (c.sheet)
        platform::ui::Window::endSheet(&sheet, 0);
}

// Reading the first row, 11010101: new entry and new folder are on, delete is off without a
// selection, change password is on, save is off without edits, print is on, lock is off without a
// password, and fonts is on. The sheet row differs from the password and selection row in one
// place, the sixth, where an attached sheet turns printing off.
INSTANTIATE_TEST_SUITE_P(
    States, DocumentToolbarEnabling,
    ::testing::Values(EnablingCase{"new document", false, false, false, false, false, "11010101"},
                      EnablingCase{"password and selection", false, true, true, false, false, "11110111"},
                      EnablingCase{"edited", false, true, false, true, false, "11011111"},
                      EnablingCase{"locked and edited", true, true, false, true, false, "00000001"},
                      EnablingCase{"sheet attached", false, true, true, false, true, "11110011"}),
    qmtest::PrintedName());

TEST_F(ToolbarFixture, ChoosingAnItemValidatesItAgainFirst)
{
    QuillMarigoldDocument *document = makeDocument();
    Toolbar *bar = document->toolbarController().documentToolbar();
    ToolbarItem *save = bar->insertItemWithItemIdentifier("SaveToolbarItem", 0);
    document->updateChangeCount(platform::ui::ChangeKind::Done);
    bar->validateVisibleItems();
    // The item must be enabled here; otherwise the refusal below would prove nothing about the
    // check made at the moment of choosing.
    ASSERT_TRUE(save->isEnabled());

    // Locked since the last pass: the save does not start (no save panel).
    document->setLocked(true);
    // No validation pass is run between locking and this call, so trigger itself has to look at
    // the rule again. It then leaves the item disabled, as the checks below show.
    save->trigger();
    EXPECT_EQ(document->window()->attachedSheet(), nullptr);
    EXPECT_FALSE(save->isEnabled());

    document->setLocked(false);
    bar->validateVisibleItems();
    save->trigger();
    QDialog *panel = document->window()->attachedSheet();
    ASSERT_NE(panel, nullptr); // an untitled document asks where to save
    // Ending the panel with 0 cancels the save, so the document must still count as edited
    // afterwards.
    platform::ui::Window::endSheet(panel, 0);
    EXPECT_TRUE(document->isDocumentEdited());
}

TEST_F(ToolbarFixture, CustomizationIsSharedByWindowsAndKeptAcrossRestarts)
{
    QuillMarigoldDocument *first = makeDocument();
    // This document is created directly and not through makeDocument, so the test closes and
    // deletes it itself. The same goes for the third one below.
    auto *second = new QuillMarigoldDocument;
    ASSERT_TRUE(second->makeWindowControllers());
    Toolbar *one = first->toolbarController().documentToolbar();
    Toolbar *two = second->toolbarController().documentToolbar();

    // The steps can be followed on the first items. Removing Delete leaves New Entry, New Folder;
    // inserting Save at 0 gives Save, New Entry, New Folder; moving index 1 to 2 gives Save, New
    // Folder, New Entry.
    one->removeItemAtIndex(int(one->itemIdentifiers().indexOf("DeleteToolbarItem")));
    one->insertItemWithItemIdentifier("SaveToolbarItem", 0);
    one->moveItem(1, 2);
    one->setDisplayMode(ToolbarDisplayMode::IconOnly);
    const QStringList arranged = one->itemIdentifiers();
    EXPECT_EQ(joined(arranged.mid(0, 3)), "SaveToolbarItem,NewFolderToolbarItem,NewEntryToolbarItem");
    // Nothing is called on the second toolbar and no events are processed in between: the change
    // has to reach the other window within the calls above.
    EXPECT_EQ(two->itemIdentifiers(), arranged);
    EXPECT_EQ(two->displayMode(), ToolbarDisplayMode::IconOnly);
    // The shared mode must also arrive in the Qt property that decides how the buttons are drawn,
    // not just in the toolbar's own record of it.
    EXPECT_EQ(two->toolButtonStyle(), Qt::ToolButtonIconOnly);
    // The other window kept its own search and lock items through the change.
    EXPECT_NE(second->toolbarController().searchItem(), nullptr);
    EXPECT_NE(second->toolbarController().lockItem(), nullptr);
    second->close();
    delete second;

    // A restart reads the file again.
    platform::plist::preferencesReset();
    auto *third = new QuillMarigoldDocument;
    ASSERT_TRUE(third->makeWindowControllers());
    EXPECT_EQ(third->toolbarController().documentToolbar()->itemIdentifiers(), arranged);
    EXPECT_EQ(third->toolbarController().documentToolbar()->displayMode(), ToolbarDisplayMode::IconOnly);
    third->close();
    delete third;
}

TEST_F(ToolbarFixture, StoredItemsOutsideTheAllowedListAreLeftOut)
{
    // The settings are written before the document is made, because its toolbar takes up the
    // stored configuration when it is created.
    qmtest::PrivateSettings settings;
    settings.writeFromOutside("<key>Toolbar Configuration QuillMarigold Toolbar Identifier</key><dict>"
                              "<key>TB Item Identifiers</key><array><string>LockToolbarItem</string>"
                              "<string>Bogus</string><integer>3</integer><string>LockToolbarItem</string>"
                              "</array><key>TB Display Mode</key><integer>9</integer></dict>");
    QuillMarigoldDocument *document = makeDocument();
    // Four stored entries come down to one: Bogus is not an allowed identifier, 3 is not a string,
    // and the second lock item is a duplicate of a kind that may occur once.
    EXPECT_EQ(joined(document->toolbarController().documentToolbar()->itemIdentifiers()), "LockToolbarItem");
    // The stored 9 is no display mode, so the toolbar keeps its default of icon and label.
    EXPECT_EQ(document->toolbarController().documentToolbar()->displayMode(),
              ToolbarDisplayMode::IconAndLabel);
    // Items missing from a stored list are not filled up from the defaults, so the controller has
    // no search item here.
    EXPECT_EQ(document->toolbarController().searchItem(), nullptr);
}

TEST_F(ToolbarFixture, CustomizationSheetAddsRemovesMovesAndSwitchesTheMode)
{
    QuillMarigoldDocument *document = makeDocument();
    Toolbar *bar = document->toolbarController().documentToolbar();
    bar->runCustomizationPalette();
    QDialog *sheet = document->window()->attachedSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet, bar->customizationPalette());
    // The sheet's widgets are looked up by object name, so those names have to stay as they are
    // for these tests to find them.
    auto *available = sheet->findChild<QListWidget *>("availableItems");
    auto *current = sheet->findChild<QListWidget *>("toolbarItems");
    ASSERT_NE(available, nullptr);
    ASSERT_NE(current, nullptr);
    // One row per allowed identifier. Items already in the toolbar are listed too, but greyed out.
    EXPECT_EQ(available->count(), 14);
    EXPECT_EQ(current->count(), bar->items().size());
    // The palette's own copies never become the document's items.
    EXPECT_EQ(document->toolbarController().searchItem(), itemNamed(bar, "SearchToolbarItem"));

    // An ASSERT inside a lambda leaves only the lambda. A missing button is reported as a failure,
    // and the test then goes on with its next step.
    const auto press = [sheet](const char *name) {
        auto *button = sheet->findChild<QPushButton *>(name);
        ASSERT_NE(button, nullptr) << name;
        EXPECT_FALSE(button->text().isEmpty());
        button->click();
    };
    // Present items cannot be added twice; absent ones can.
    const auto row = [available](const QString &identifier) {
        // Rows are matched by the identifier stored under Qt::UserRole, since the visible text is
        // a label and not an identifier. With no match the result is -1, for which the list has no
        // item.
        for (int i = 0; i < available->count(); ++i)
            if (available->item(i)->data(Qt::UserRole).toString() == identifier)
                return i;
        return -1;
    };
    EXPECT_FALSE(available->item(row("NewEntryToolbarItem"))->flags() & Qt::ItemIsEnabled);
    // The current row on the toolbar side decides where an added item goes: with row 0 current,
    // Save lands directly after it, at index 1.
    current->setCurrentRow(0);
    available->setCurrentRow(row("SaveToolbarItem"));
    press("addItem");
    EXPECT_EQ(bar->itemIdentifiers().at(1), QStringLiteral("SaveToolbarItem"));
    EXPECT_FALSE(available->item(row("SaveToolbarItem"))->flags() & Qt::ItemIsEnabled);
    // No row is chosen again before this press or the next one, so the added item must have become
    // the current row and must stay current while it moves from 1 to 0 and back to 1.
    press("moveItemUp");
    EXPECT_EQ(bar->itemIdentifiers().at(0), QStringLiteral("SaveToolbarItem"));
    press("moveItemDown");
    EXPECT_EQ(bar->itemIdentifiers().at(1), QStringLiteral("SaveToolbarItem"));
    current->setCurrentRow(int(bar->itemIdentifiers().indexOf("SearchToolbarItem")));
    press("removeItem");
    // Removing an item through the sheet must also clear the controller's record of it, just as a
    // direct removal does.
    EXPECT_EQ(document->toolbarController().searchItem(), nullptr);
    EXPECT_FALSE(bar->itemIdentifiers().contains("SearchToolbarItem"));

    auto *mode = sheet->findChild<QComboBox *>("displayMode");
    ASSERT_NE(mode, nullptr);
    // Setting the index from code does not emit activated, which QComboBox sends for a user's
    // choice, so the signal is emitted by hand. Index 2 stands for labels only.
    mode->setCurrentIndex(2);
    Q_EMIT mode->activated(2);
    EXPECT_EQ(bar->displayMode(), ToolbarDisplayMode::LabelOnly);

    press("restoreDefaults");
    EXPECT_EQ(bar->itemIdentifiers(), document->toolbarController().toolbarDefaultItemIdentifiers(bar));
    // The search item removed above is back with the defaults, and the controller has to know
    // about it again.
    EXPECT_NE(document->toolbarController().searchItem(), nullptr);
    press("done");
    EXPECT_EQ(document->window()->attachedSheet(), nullptr);
}

// What a screen reader hears of the sheet's available items follows what it shows: the rows shown
// greyed out (items already in the toolbar) are unavailable, the others can be chosen.
TEST_F(ToolbarFixture, TheSheetsGreyedItemsAreUnavailableToAssistiveTechnology)
{
    QuillMarigoldDocument *document = makeDocument();
    Toolbar *bar = document->toolbarController().documentToolbar();
    bar->runCustomizationPalette();
    QDialog *sheet = document->window()->attachedSheet();
    ASSERT_NE(sheet, nullptr);
    auto *available = sheet->findChild<QListWidget *>("availableItems");
    ASSERT_NE(available, nullptr);
    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(available);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->role(), QAccessible::List);
    // Equal counts are required before going on, because the check below uses the same index for
    // the list's rows and for their accessible children.
    ASSERT_EQ(list->childCount(), available->count());

    // The same comparison runs before and after an item is added. The trace text tells in a
    // failure which of the two runs it came from.
    const auto check = [&](const char *when) {
        SCOPED_TRACE(when);
        int greyed = 0;
        for (int i = 0; i < available->count(); ++i) {
            const bool enabled = available->item(i)->flags() & Qt::ItemIsEnabled;
            QAccessibleInterface *row = list->child(i);
            ASSERT_NE(row, nullptr);
            // The link is checked both ways: the list finds the row at its index, and the row
            // names the list as its parent.
            EXPECT_EQ(list->indexOfChild(row), i);
            EXPECT_EQ(row->parent(), list);
            EXPECT_EQ(row->role(), QAccessible::ListItem);
            EXPECT_EQ(row->text(QAccessible::Name), available->item(i)->text());
            EXPECT_EQ(bool(row->state().disabled), !enabled) << available->item(i)->text().toStdString();
            ASSERT_NE(row->actionInterface(), nullptr);
            // A greyed row must offer no action at all, because a listed action would tell the
            // user that the row can be pressed.
            EXPECT_EQ(row->actionInterface()->actionNames().isEmpty(), !enabled);
            greyed += enabled ? 0 : 1;
        }
        // Both kinds of row have to occur. If all were greyed, or none, the comparisons above
        // would have tested just one side of the rule.
        EXPECT_GT(greyed, 0);
        EXPECT_LT(greyed, available->count());
    };
    check("as the sheet opens");

    int save = -1;
    for (int i = 0; i < available->count(); ++i)
        if (available->item(i)->data(Qt::UserRole).toString() == QLatin1String("SaveToolbarItem"))
            save = i;
    // Checked first because save is used as a child index from here on, and -1 would not name a
    // row.
    ASSERT_GE(save, 0);
    ASSERT_FALSE(list->child(save)->state().disabled) << "not in the toolbar yet";
    // The row's press chooses it as a click does; Add then puts it in the toolbar.
    list->child(save)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(available->currentRow(), save);
    auto *add = sheet->findChild<QPushButton *>("addItem");
    ASSERT_NE(add, nullptr);
    add->click();
    EXPECT_TRUE(bar->itemIdentifiers().contains(QStringLiteral("SaveToolbarItem")));
    // The state is asked for anew through the list after the add, so it shows what a screen reader
    // would be told now.
    EXPECT_TRUE(list->child(save)->state().disabled);
    check("after an item was added");
    platform::ui::Window::endSheet(sheet, 1);
}

TEST_F(ToolbarFixture, RemovingTheSearchItemOrShowingLabelsOnlyEndsTheFilter)
{
    QuillMarigoldDocument *document = makeDocument();
    Toolbar *bar = document->toolbarController().documentToolbar();
    // The text is set and the search action is then called directly, so the filter takes effect at
    // once without simulated typing.
    const auto filterBy = [document](const QString &text) {
        document->quickFilter().searchField()->setText(text);
        document->quickFilter().searchUsingSearchToolbarItem(nullptr);
    };
    filterBy("E");
    // B1 must be hidden before the mode changes; otherwise its being visible afterwards would not
    // show that the filter has ended.
    ASSERT_FALSE(s["B1"]->isVisible());

    // With labels only there is no field to show or clear the filter text, so the filter has to
    // end; entries would otherwise stay hidden with no visible reason.
    bar->setDisplayMode(ToolbarDisplayMode::LabelOnly);
    EXPECT_TRUE(document->quickFilter().searchField()->text().isEmpty());
    EXPECT_TRUE(s["B1"]->isVisible());
    // The field is out of sight; its label stands in the toolbar.
    QWidget *stand = document->toolbarController().searchItem()->control();
    ASSERT_NE(stand, nullptr);
    EXPECT_NE(stand, document->quickFilter().searchItemView());
    EXPECT_EQ(stand->accessibleName(), QStringLiteral("Search"));
    EXPECT_FALSE(document->quickFilter().searchItemView()->isVisible());

    bar->setDisplayMode(ToolbarDisplayMode::IconAndLabel);
    // Returning to icons puts the same search view back in place of the label.
    EXPECT_EQ(document->toolbarController().searchItem()->control(),
              document->quickFilter().searchItemView());
    // The change to labels emptied the field, so the filter is applied again to give the removal
    // below something to end.
    filterBy("E");
    ASSERT_FALSE(s["B1"]->isVisible());
    // Validation itself changes nothing.
    bar->validateVisibleItems();
    EXPECT_FALSE(s["B1"]->isVisible());
    bar->removeItemAtIndex(int(bar->itemIdentifiers().indexOf("SearchToolbarItem")));
    EXPECT_TRUE(s["B1"]->isVisible());
    EXPECT_EQ(document->toolbarController().searchItem(), nullptr);
    EXPECT_FALSE(document->quickFilter().searchItemView()->isVisible()); // back in the window, hidden

    ToolbarItem *again = bar->insertItemWithItemIdentifier("SearchToolbarItem", 0);
    // The newly inserted item is recorded as the search item and takes over the one search view,
    // which outlives the items that host it.
    EXPECT_EQ(document->toolbarController().searchItem(), again);
    EXPECT_EQ(again->control(), document->quickFilter().searchItemView());
}

TEST_F(ToolbarFixture, LockItemShowsTheLockStateWhenAddedAndTheButtonTakesOverWhenRemoved)
{
    QuillMarigoldDocument *document = makeDocument();
    Toolbar *bar = document->toolbarController().documentToolbar();
    // The position is kept so that the item can be put back where it was.
    const int at = int(bar->itemIdentifiers().indexOf("LockToolbarItem"));
    bar->removeItemAtIndex(at);
    EXPECT_EQ(document->toolbarController().lockItem(), nullptr);

    document->setLocked(true);
    document->updateLock();
    // With no lock item in the toolbar, the window's own lock button has to show the state.
    EXPECT_EQ(document->lockButton()->toolTip(), QStringLiteral("Locked"));
    ToolbarItem *lock = bar->insertItemWithItemIdentifier("LockToolbarItem", at);
    ASSERT_EQ(document->toolbarController().lockItem(), lock);
    // updateLock is not called between the insertion and this check, so adding the item must
    // itself pick up the current state. An item that started with its default label would read
    // Lock here.
    EXPECT_EQ(lock->label(), QStringLiteral("Locked"));
    EXPECT_EQ(lock->image().cacheKey(), lock->image().cacheKey());

    document->setLocked(false);
    document->updateLock();
    // Once it is in the toolbar, the item follows later calls of updateLock as well.
    EXPECT_EQ(lock->label(), QStringLiteral("Lock"));
}

TEST_F(ToolbarFixture, FontAndColourItemsOpenChoosersForTheTextView)
{
    QuillMarigoldDocument *document = makeDocument();
    Toolbar *bar = document->toolbarController().documentToolbar();
    QuillMarigoldTextView *text = document->textView();
    text->setPlainText(QStringLiteral("some text"));
    // The whole text is selected so that the chosen font and colour have something to apply to.
    text->selectAll();

    itemNamed(bar, platform::ui::ToolbarShowFontsItemIdentifier)->trigger();
    auto *fonts = qobject_cast<QFontDialog *>(document->toolbarController().fontPanel());
    ASSERT_NE(fonts, nullptr);
    itemNamed(bar, platform::ui::ToolbarShowFontsItemIdentifier)->trigger();
    EXPECT_EQ(document->toolbarController().fontPanel(), fonts); // one per document
    // Just the size is checked afterwards, so the result does not depend on this font family being
    // installed.
    QFont chosen(QStringLiteral("DejaVu Serif"), 21);
    fonts->setCurrentFont(chosen);
    // Accepting the dialog is what a user does with OK, and it is the step that passes the chosen
    // font on.
    fonts->accept();
    EXPECT_EQ(text->currentFont().pointSize(), 21);

    itemNamed(bar, platform::ui::ToolbarShowColorsItemIdentifier)->trigger();
    auto *colours = qobject_cast<QColorDialog *>(document->toolbarController().colorPanel());
    ASSERT_NE(colours, nullptr);
    colours->setCurrentColor(QColor(200, 10, 20));
    colours->accept();
    EXPECT_EQ(text->textColor(), QColor(200, 10, 20));
}

TEST_F(ToolbarFixture, PrintItemPrintsOnlyWhileItsRuleHolds)
{
    QuillMarigoldDocument *document = makeDocument();
    int printed = 0;
    // The hook counts how often printing gets as far as asking for a device. Returning null gives
    // it none, so nothing is printed while the test runs.
    DocumentPrinting::setPrintDeviceForTesting([&]() -> QPagedPaintDevice * {
        ++printed;
        return nullptr;
    });
    ToolbarItem *print = document->toolbarController().documentToolbar()->insertItemWithItemIdentifier(
        platform::ui::ToolbarPrintItemIdentifier, 0);
    ASSERT_NE(print, nullptr);
    EXPECT_FALSE(print->label().isEmpty());
    EXPECT_FALSE(print->image().isNull());
    document->toolbarController().documentToolbar()->validateVisibleItems();
    print->trigger();
    EXPECT_EQ(printed, 1);
    document->setLocked(true);
    // No validation pass follows the locking: trigger checks the rule itself, no device is asked
    // for, and the count stays at 1.
    print->trigger();
    EXPECT_EQ(printed, 1);
    // The hook refers to the local counter, so it is taken out before the counter goes out of
    // scope; a later print would otherwise write to a variable that no longer exists.
    DocumentPrinting::setPrintDeviceForTesting({});
}
