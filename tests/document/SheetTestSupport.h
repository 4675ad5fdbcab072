// Shared set-up of the password sheet's tests: private settings, the program's own resource folder,
// and a clock for the eased band moves that advances only when the move waits for a frame.
#pragma once

#include "document/DisclosurePool.h"
#include "platform/cf/Preferences.h"
#include "platform/ui/Resources.h"
#include "store/oxel/Prefs.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace sheettest
{

// Each wait for a frame moves the clock on by one frame; reading it never does, so a move that read
// the clock in a loop without waiting would never end (and the test would time out).
class FrameClock : public DisclosureClock
{
  public:
    explicit FrameClock(double frame) : m_frame(frame) {}
    double now() override { return m_now; }
    void waitForNextFrame() override
    {
        m_now += m_frame;
        ++waits;
    }
    int waits = 0;

  private:
    double m_now = 1000;
    double m_frame;
};

class SettingsFixture : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_previousConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.path()));
        platform::cf::preferencesReset();
        platform::ui::Resources::setDirectory(QStringLiteral(QM_SOURCE_DIR "/resources"));
    }

    void TearDown() override
    {
        platform::ui::Resources::setDirectory({});
        platform::cf::preferencesReset();
        qputenv("XDG_CONFIG_HOME", m_previousConfig);
    }

    static void setBool(const oxel::SettingKey &key, bool value)
    {
        oxel::prefsSetBool(value, oxel::settingKey(key), true);
    }
    static bool getBool(const oxel::SettingKey &key) { return oxel::prefsGetBool(oxel::settingKey(key), false); }

  private:
    QTemporaryDir m_dir;
    QByteArray m_previousConfig;
};

} // namespace sheettest
