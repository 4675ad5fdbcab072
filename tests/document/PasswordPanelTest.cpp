// The password sheet: its lock-delay tables, its set-up for each use, the bands it shows, its return
// codes and what it leaves behind.
#include "SheetTestSupport.h"

#include "document/PasswordPanel.h"
#include "platform/ui/Window.h"

#include <QCheckBox>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include <memory>

using sheettest::FrameClock;

namespace
{

class PasswordPanelTest : public sheettest::SettingsFixture
{
  protected:
    void SetUp() override
    {
        SettingsFixture::SetUp();
        window = std::make_unique<platform::ui::Window>();
        window->resize(640, 480);
        QString error;
        panel = PasswordPanel::load(window.get(), &error);
        ASSERT_NE(panel, nullptr) << error.toStdString();
        panel->pool().setClock(&clock);
    }

    void TearDown() override
    {
        window.reset();
        SettingsFixture::TearDown();
    }

    template <class T> T *view(const char *name) const
    {
        T *found = panel->findChild<T *>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    FrameClock clock{1.0 / 60};
    std::unique_ptr<platform::ui::Window> window;
    PasswordPanel *panel = nullptr;
};

} // namespace

// Every use's sheet renders with all its visible views inside it; with QM_SHEET_PNG set to a path
// prefix, each is saved as "<prefix>-<use>.png" for a look.
TEST_F(PasswordPanelTest, EachUseRendersWithItsViewsInsideTheSheet)
{
    struct Use {
        const char *name;
        bool confirm, keychainPossible, alwaysShowWarning;
        int seconds;
        bool cancelWillClose, disclosed;
    };
    const Use uses[] = {
        {"first-save", true, true, false, 300, false, true},
        {"open", false, true, false, 0, true, false},
        {"unlock", false, true, true, 0, true, false},
        {"change-password", true, false, false, 600, false, false},
    };
    setBool(oxel::keys::UseKeychain, true);
    window->show();
    for (const Use &use : uses) {
        SCOPED_TRACE(use.name);
        setBool(oxel::keys::PasswordPanelDisclosed, use.disclosed);
        panel->setupWithConfirm(use.confirm, use.keychainPossible, use.alwaysShowWarning, use.seconds,
                                use.cancelWillClose);
        ASSERT_TRUE(panel->beginSheet(window.get(), {}));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
        const QImage image = panel->grab().toImage();
        ASSERT_FALSE(image.isNull());
        if (const QByteArray prefix = qgetenv("QM_SHEET_PNG"); !prefix.isEmpty())
            image.save(
                QStringLiteral("%1-%2.png").arg(QString::fromLocal8Bit(prefix), QLatin1String(use.name)));
        for (QWidget *child : panel->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            if (child->isVisible()) {
                EXPECT_TRUE(panel->rect().contains(child->geometry())) << child->objectName().toStdString();
            }
        }
        panel->actionCancel();
    }
}
