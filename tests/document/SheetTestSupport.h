// Shared set-up of the password sheet's tests: private settings, the program's own resource folder,
// and a clock for the eased band moves that advances only when the move waits for a frame.
#pragma once

#include "base/Prefs.h"
#include "document/DisclosurePool.h"
#include "platform/ui/Resources.h"
#include "support/PrivateSettings.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace sheettest
{

// Each wait for a frame moves the clock on by one frame. Reading the clock again and again without
// waiting is counted (a move that spins); after a thousand such reads the clock moves on by itself,
// so that a spinning move still ends and the count can fail the test.
class FrameClock : public DisclosureClock
{
  public:
    explicit FrameClock(double frame) : m_frame(frame) {}
    double now() override
    {
        if (++m_readsSinceWait > 3)
            ++spins;
        if (m_readsSinceWait > 1000)
            m_now += m_frame;
        return m_now;
    }
    void waitForNextFrame() override
    {
        m_now += m_frame;
        m_readsSinceWait = 0;
        ++waits;
        if (onWait)
            onWait();
    }
    double elapsedSince(double start) const { return m_now - start; }
    double time() const { return m_now; }

    int waits = 0;
    int spins = 0; // reads beyond the last pass of one move, the start of the next and one per frame
    std::function<void()> onWait;

  private:
    double m_now = 1000;
    double m_frame;
    int m_readsSinceWait = 0;
};

class SettingsFixture : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_settings.isValid());
        platform::ui::Resources::setDirectory(QStringLiteral(QM_SOURCE_DIR "/resources"));
    }

    void TearDown() override { platform::ui::Resources::setDirectory({}); }

    static void setBool(const oxel::SettingKey &key, bool value)
    {
        oxel::prefsSetBool(value, oxel::settingKey(key), true);
    }
    static bool getBool(const oxel::SettingKey &key)
    {
        return oxel::prefsGetBool(oxel::settingKey(key), false);
    }

  private:
    qmtest::PrivateSettings m_settings;
};

// The ways a person or a screen reader works a check box or disclosure: each must do what a click does.
struct ToggleWay {
    const char *name;
    std::function<void(QAbstractButton *)> work;
};

inline std::vector<ToggleWay> toggleWays()
{
    return {
        {"click", [](QAbstractButton *b) { b->click(); }},
        {"Space", [](QAbstractButton *b) { QTest::keyClick(b, Qt::Key_Space); }},
        {"accessible toggle",
         [](QAbstractButton *b) {
             QAccessible::queryAccessibleInterface(b)->actionInterface()->doAction(
                 QAccessibleActionInterface::toggleAction());
         }},
    };
}

} // namespace sheettest
