/*
 * Checks how SharedPanel makes, keeps and lets go of its one controller, and how OwnedWindow
 * deletes the window it holds. The fixture's load() asks for the shared ProbePanel, whose static
 * switch decides whether loading succeeds and whose static counters record loads and living
 * objects. These statics and the beep handler outlast a single test, so SetUp resets the switch
 * and the load count, and TearDown destroys the panel, runs deferred deletions and then expects no
 * controller left alive.
 */
#include "platform/ui/SharedPanel.h"
#include "platform/ui/Resources.h"

#include <QCoreApplication>
#include <QDialog>
#include <QPointer>

#include <gtest/gtest.h>

#include <memory>

using platform::ui::OwnedWindow;
using platform::ui::SharedPanel;

namespace
{

// A panel controller whose load succeeds as the test says, counting what happens to it.
class ProbePanel : public QObject
{
  public:
    static inline bool loadSucceeds = true;
    static inline int loads = 0;
    // Not reset by SetUp: TearDown expects it back at 0, so a controller left over shows in the
    // test that left it.
    static inline int alive = 0;

    QDialog *window() const { return m_window; }

    bool load()
    {
        ++loads;
        if (!loadSucceeds)
            return false;
        m_window.reset(new QDialog);
        return true;
    }

  private:
    // Constructor and destructor are private, so only SharedPanel can make or delete a ProbePanel.
    friend class platform::ui::SharedPanel<ProbePanel>;
    ProbePanel() { ++alive; }
    ~ProbePanel() override { --alive; }

    OwnedWindow<QDialog> m_window;
};

using Shared = SharedPanel<ProbePanel>;

class SharedPanelTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ProbePanel::loadSucceeds = true;
        ProbePanel::loads = 0;
        platform::ui::setBeepHandlerForTesting([this] { ++beeps; });
    }
    void TearDown() override
    {
        Shared::destroy();
        // Carries out what destroyLater() has put off, as no event loop runs here to do it. It has
        // to come before the count of living controllers below.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        platform::ui::setBeepHandlerForTesting({});
        EXPECT_EQ(ProbePanel::alive, 0);
    }

    ProbePanel *load()
    {
        return Shared::instance(&ProbePanel::load, [this] { ++reports; });
    }

    int beeps = 0;
    int reports = 0;
};

} // namespace

TEST_F(SharedPanelTest, AFailedLoadReportsBeepsKeepsNothingAndTheNextRequestTriesAgain)
{
    ProbePanel::loadSucceeds = false;
    EXPECT_EQ(load(), nullptr);
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(Shared::existing(), nullptr);
    EXPECT_EQ(ProbePanel::alive, 0) << "the controller that failed is gone";

    ProbePanel::loadSucceeds = true;
    ProbePanel *made = load();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(ProbePanel::loads, 2);
    EXPECT_EQ(load(), made) << "one controller, loaded once";
    EXPECT_EQ(ProbePanel::loads, 2);
    EXPECT_EQ(Shared::instance(), made);
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(beeps, 1);
}

TEST_F(SharedPanelTest, DestroyingTakesTheWindowAlongAtOnceOrOnTheNextPass)
{
    QPointer<QDialog> window = load()->window();
    ASSERT_FALSE(window.isNull());
    Shared::destroy();
    EXPECT_EQ(Shared::existing(), nullptr);
    EXPECT_TRUE(window.isNull());
    EXPECT_EQ(ProbePanel::alive, 0);

    window = load()->window();
    Shared::destroyLater();
    EXPECT_EQ(Shared::existing(), nullptr) << "let go of at once";
    EXPECT_FALSE(window.isNull()) << "deleted only on a later pass";
    EXPECT_EQ(ProbePanel::alive, 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
    EXPECT_EQ(ProbePanel::alive, 0);

    EXPECT_NE(load(), nullptr) << "a new controller after either";
}

TEST(OwnedWindowTest, AWindowTakenDownByItsParentIsNotDeletedAgain)
{
    auto parent = std::make_unique<QWidget>();
    QPointer<QDialog> first;
    {
        OwnedWindow<QDialog> held;
        held.reset(new QDialog);
        first = held.get();
        held.reset(new QDialog);
        EXPECT_TRUE(first.isNull()) << "reset deletes the window held before";

        // As a child the dialog is deleted by its parent. The holder must notice and hold null, or
        // its destructor would delete the dialog a second time.
        held->setParent(parent.get(), Qt::Dialog);
        parent.reset();
        EXPECT_EQ(held.get(), nullptr);
    } // the holder goes without touching the deleted window
}
