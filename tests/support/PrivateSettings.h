// A private preferences domain for the life of a test: XDG_CONFIG_HOME points into a temporary
// folder, and the settings store reads the environment afresh when the helper is made and when it goes.
#pragma once

#include "platform/cf/Preferences.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

namespace testsupport
{

class PrivateSettings
{
  public:
    PrivateSettings() : m_previous(qgetenv("XDG_CONFIG_HOME"))
    {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.path()));
        platform::cf::preferencesReset();
    }
    ~PrivateSettings()
    {
        platform::cf::preferencesReset();
        qputenv("XDG_CONFIG_HOME", m_previous);
    }
    PrivateSettings(const PrivateSettings &) = delete;
    PrivateSettings &operator=(const PrivateSettings &) = delete;

    bool isValid() const { return m_dir.isValid(); }
    // The folder that stands for XDG_CONFIG_HOME.
    QString path() const { return m_dir.path(); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }

  private:
    QTemporaryDir m_dir;
    QByteArray m_previous;
};

} // namespace testsupport
