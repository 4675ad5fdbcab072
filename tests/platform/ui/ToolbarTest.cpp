// The customizable toolbar with a delegate of the test's own: bringing the items to a list with few
// changes, lent views going home, validation only of items with an action and again on choosing,
// the toolbar's own items, and what is stored when.
#include "platform/ui/Toolbar.h"

#include "platform/ui/Window.h"
#include "support/PrivateSettings.h"

#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

using platform::ui::Toolbar;
using platform::ui::ToolbarItem;

namespace
{

// Runs a real toolbar inside a shown window and watches it through a delegate that logs what the
// toolbar asks of it. The fixture owns private settings, the window and the delegate, and
// makeToolbar hangs a toolbar into that window and connects the delegate last. The tests then
// change the item list, trigger items or open the menu, and compare the logs with the toolbar's
// own state. The logs only grow, so a test clears the one it is about to compare whenever earlier
// steps have written to it.
class Delegate : public QObject, public platform::ui::ToolbarDelegate
{
  public:
    // Answers nullptr for an identifier outside its four, which is how the tests get an item the
    // toolbar has to leave out. Separators and the customize item never come from here, so they do
    // not show up in made.
    ToolbarItem *toolbarItemForItemIdentifier(Toolbar *, const QString &identifier,
                                              bool willBeInserted) override
    {
        if (!QStringList{"a", "b", "c", "view"}.contains(identifier))
            return nullptr;
        auto *item = new ToolbarItem(identifier);
        item->setLabel(identifier.toUpper());
        // A trailing "?" marks an item that was asked for without the aim of inserting it, so one
        // list tells both kinds of request apart: "a" for the toolbar, "a?" for a copy.
        made.append(identifier + (willBeInserted ? "" : "?"));
        // The view item gets no action, and that is why the validation tests expect only "a" and
        // "b" in the log although "view" is in the toolbar too.
        if (identifier == "view")
            item->setView(view);
        else
            item->setAction([this, identifier] { performed.append(identifier); });
        return item;
    }
    QStringList toolbarDefaultItemIdentifiers(Toolbar *) override { return {"a", "b", "view"}; }
    QStringList toolbarAllowedItemIdentifiers(Toolbar *) override
    {
        return {"a",
                "b",
                "c",
                "view",
                platform::ui::ToolbarSeparatorItemIdentifier,
                platform::ui::ToolbarCustomizeToolbarItemIdentifier};
    }
    // Logs before it answers, so a refused item counts as asked as well.
    bool validateToolbarItem(ToolbarItem *item) override
    {
        validated.append(item->itemIdentifier());
        return item->itemIdentifier() != disabled;
    }
    void toolbarWillAddItem(ToolbarItem *item) override { events.append("+" + item->itemIdentifier()); }
    void toolbarDidRemoveItem(ToolbarItem *item) override { events.append("-" + item->itemIdentifier()); }

    // Lent to the toolbar, not given away. The QPointer turns null if the widget is deleted, which
    // lets a test prove that removing the item left the view alive.
    QPointer<QWidget> view;
    QStringList made;
    QStringList events;
    QStringList validated;
    QStringList performed;
    // Identifier of the one item that validation turns down.
    QString disabled;
};

class ToolbarFixture : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(settings.isValid());
        window = std::make_unique<platform::ui::Window>();
        // The view starts as a hidden child of the window. Both facts matter later: they are the
        // state it must return to when its item leaves the toolbar.
        delegate.view = new QWidget(window.get());
        delegate.view->setObjectName("lentView");
        delegate.view->hide();
        window->resize(800, 200);
        window->show();
    }

    // By the time this returns, the toolbar holds the delegate's default items a, b and view, and
    // those additions are already in the delegate's event log.
    Toolbar *makeToolbar(bool autosaves = true)
    {
        auto *bar = new Toolbar(QStringLiteral("Test Toolbar"), window.get());
        bar->setAllowsUserCustomization(true);
        bar->setAutosavesConfiguration(autosaves);
        window->addToolBar(bar);
        bar->setDelegate(&delegate);
        return bar;
    }

    // Declared before the window and therefore destroyed after it, so the settings are still there
    // while the window and its toolbars are torn down.
    qmtest::PrivateSettings settings;
    std::unique_ptr<platform::ui::Window> window;
    Delegate delegate;
};

} // namespace

TEST_F(ToolbarFixture, BringingItemsToAListKeepsThoseThatStay)
{
    Toolbar *bar = makeToolbar();
    EXPECT_EQ(bar->itemIdentifiers(), (QStringList{"a", "b", "view"}));
    EXPECT_EQ(delegate.events, (QStringList{"+a", "+b", "+view"}));
    // Guarded pointers would read null if the toolbar deleted and remade these items, so comparing
    // them after the change proves that the same objects stayed.
    const QPointer<ToolbarItem> a = bar->items().at(0);
    const QPointer<ToolbarItem> view = bar->items().at(2);
    delegate.events.clear();

    // The wanted list holds two traps: "unknown", for which the delegate has no item, and a second
    // "a". Both are dropped, while the second separator stays, since separators may repeat.
    bar->setItemIdentifiers({"view", "c", "a", platform::ui::ToolbarSeparatorItemIdentifier,
                             platform::ui::ToolbarSeparatorItemIdentifier, "unknown", "a"});
    EXPECT_EQ(bar->itemIdentifiers(),
              (QStringList{"view", "c", "a", platform::ui::ToolbarSeparatorItemIdentifier,
                           platform::ui::ToolbarSeparatorItemIdentifier}));
    const QString separator = "+" + platform::ui::ToolbarSeparatorItemIdentifier;
    // Going from a, b, view to view, c, a and two separators costs one removal and three
    // additions. The moved items a and view cause no events at all.
    EXPECT_EQ(delegate.events, (QStringList{"-b", "+c", separator, separator}));
    EXPECT_EQ(bar->items().at(0), view.data());
    EXPECT_EQ(bar->items().at(2), a.data());
    // The view item still shows the delegate's own widget after its move from place 2 to place 0.
    EXPECT_EQ(bar->widgetForAction(view), delegate.view.data());

    // The overflow button of a narrow window is named too.
    auto *more = bar->findChild<QAbstractButton *>(QStringLiteral("qt_toolbar_ext_button"));
    ASSERT_NE(more, nullptr);
    EXPECT_FALSE(more->accessibleName().isEmpty());
}

TEST_F(ToolbarFixture, ALentViewGoesBackToItsParentWhenItsItemLeaves)
{
    Toolbar *bar = makeToolbar();
    ASSERT_EQ(delegate.view->parentWidget(), bar);
    QApplication::processEvents(); // the toolbar lays its items out
    // isVisibleTo asks only about the widgets up to the toolbar, so the answer does not hang on
    // the window being on screen.
    EXPECT_TRUE(delegate.view->isVisibleTo(bar));
    // Index 2 is "view" in the default order a, b, view.
    bar->removeItemAtIndex(2);
    QApplication::processEvents();
    ASSERT_FALSE(delegate.view.isNull());
    EXPECT_EQ(delegate.view->parentWidget(), window.get());
    EXPECT_TRUE(delegate.view->isHidden());
    // The same widget can be lent a second time, because the delegate puts it into a newly made
    // item.
    bar->insertItemWithItemIdentifier("view", 0);
    EXPECT_EQ(delegate.view->parentWidget(), bar);
}

TEST_F(ToolbarFixture, OnlyItemsWithAnActionAreValidatedAndChoosingValidatesAgain)
{
    Toolbar *bar = makeToolbar();
    // Both insertions go to index 0, so the order becomes customize, separator, a, b, view. That
    // is why b is found at index 3 below.
    bar->insertItemWithItemIdentifier(platform::ui::ToolbarSeparatorItemIdentifier, 0);
    ToolbarItem *customize =
        bar->insertItemWithItemIdentifier(platform::ui::ToolbarCustomizeToolbarItemIdentifier, 0);
    delegate.validated.clear();
    bar->validateVisibleItems();
    EXPECT_EQ(delegate.validated, (QStringList{"a", "b"}));
    EXPECT_TRUE(customize->isEnabled());

    ToolbarItem *b = bar->items().at(3);
    ASSERT_EQ(b->itemIdentifier(), "b");
    ASSERT_TRUE(b->isEnabled());
    delegate.disabled = "b";
    // The item is still enabled here, as no pass has run since the delegate changed its mind.
    // Choosing it asks the delegate first, so the action does not run and the item goes off.
    b->trigger();
    EXPECT_TRUE(delegate.performed.isEmpty());
    EXPECT_FALSE(b->isEnabled());
    delegate.disabled.clear();
    // A disabled action ignores trigger, so a pass has to switch b on again before it can be
    // chosen.
    bar->validateVisibleItems();
    b->trigger();
    EXPECT_EQ(delegate.performed, (QStringList{"b"}));

    // Passes asked for come together on the next turn of the loop.
    delegate.validated.clear();
    bar->setNeedsValidation();
    bar->setNeedsValidation();
    QApplication::processEvents();
    EXPECT_EQ(delegate.validated, (QStringList{"a", "b"}));

    // The customization sheet: its copies are made as not going into a toolbar, and while it is
    // up the customize item is off.
    delegate.made.clear();
    customize->trigger();
    ASSERT_NE(bar->customizationPalette(), nullptr);
    EXPECT_EQ(window->attachedSheet(), bar->customizationPalette());
    // Of the six allowed identifiers only the delegate's own four reach it; the other two are the
    // toolbar's own items.
    EXPECT_EQ(delegate.made, (QStringList{"a?", "b?", "c?", "view?"}));
    bar->validateVisibleItems();
    EXPECT_FALSE(customize->isEnabled());
    platform::ui::Window::endSheet(window->attachedSheet(), 1);
    QApplication::processEvents();
    bar->validateVisibleItems();
    EXPECT_TRUE(customize->isEnabled());
}

TEST_F(ToolbarFixture, OnlyTheUsersChangesAreStoredAndOnlyByAnAutosavingToolbar)
{
    Toolbar *quiet = makeToolbar(false);
    quiet->removeItemAtIndex(0);
    EXPECT_FALSE(Toolbar::storedConfiguration(quiet->identifier()).has_value());
    // Removed before the next toolbar is made under the same name, so the check that follows would
    // also notice anything this one had stored.
    delete quiet;

    Toolbar *bar = makeToolbar(true);
    EXPECT_FALSE(Toolbar::storedConfiguration(bar->identifier()).has_value()); // filled, not changed
    // One change of the mode stores the whole configuration, including the item list that nobody
    // touched.
    bar->setDisplayMode(platform::ui::ToolbarDisplayMode::LabelOnly);
    const std::optional<Toolbar::Configuration> stored = Toolbar::storedConfiguration(bar->identifier());
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->itemIdentifiers, (QStringList{"a", "b", "view"}));
    EXPECT_EQ(stored->displayMode, platform::ui::ToolbarDisplayMode::LabelOnly);
    EXPECT_EQ(bar->toolButtonStyle(), Qt::ToolButtonTextOnly);
}

TEST_F(ToolbarFixture, ContextMenuSwitchesTheModeAndOpensTheSheet)
{
    Toolbar *bar = makeToolbar();
    // Sends the event straight to the toolbar and then looks for a visible menu among its
    // children, since the toolbar hands out no pointer to it. Returns null when no menu came up.
    const auto openMenu = [bar]() -> QMenu * {
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(2, 2), bar->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(bar, &event);
        QMenu *menu = nullptr;
        for (QMenu *candidate : bar->findChildren<QMenu *>())
            if (candidate->isVisible())
                menu = candidate;
        return menu;
    };
    // Finds an entry by its exact title and answers false if there is none. Triggering an action
    // does not close its menu, so it is closed by hand; otherwise the next openMenu could pick up
    // the old one.
    const auto choose = [](QMenu *menu, const QString &title) {
        for (QAction *action : menu->actions())
            if (action->text() == title) {
                action->trigger();
                menu->close();
                return true;
            }
        return false;
    };
    QMenu *menu = openMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(choose(menu, Toolbar::tr("Text Only")));
    EXPECT_EQ(bar->displayMode(), platform::ui::ToolbarDisplayMode::LabelOnly);
    menu = openMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(choose(menu, Toolbar::tr("Customize Toolbar\u2026")));
    EXPECT_NE(bar->customizationPalette(), nullptr);
    // Takes the sheet down before the fixture destroys the window under it.
    platform::ui::Window::endSheet(bar->customizationPalette(), 1);
}
