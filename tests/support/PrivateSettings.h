// A settings folder of the test's own for as long as the object lives: XDG_CONFIG_HOME points at
// a fresh temporary folder, and the preferences domain forgets what it cached on the way in and
// on the way out.
#pragma once

#include "platform/plist/Preferences.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>

namespace qmtest
{

class PrivateSettings
{
  public:
    PrivateSettings() : m_previous(qgetenv("XDG_CONFIG_HOME"))
    {
        if (m_dir.isValid())
            qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.path()));
        platform::plist::preferencesReset();
    }
    ~PrivateSettings()
    {
        platform::plist::preferencesReset();
        qputenv("XDG_CONFIG_HOME", m_previous);
    }
    PrivateSettings(const PrivateSettings &) = delete;
    PrivateSettings &operator=(const PrivateSettings &) = delete;

    bool isValid() const { return m_dir.isValid(); }
    // The temporary folder, free for the test's own files too.
    QString path() const { return m_dir.path(); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }
    // The application's domain in it.
    QString preferencesFolder() const { return m_dir.path() + QStringLiteral("/QuillMarigold"); }
    QString preferencesFile() const { return preferencesFolder() + QStringLiteral("/preferences.plist"); }

    // Replaces the domain's file the way another program does: a new file renamed over the old one.
    void writeFromOutside(const QByteArray &dictBody) const
    {
        QDir().mkpath(preferencesFolder());
        QFile out(preferencesFile() + QStringLiteral(".other"));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n" + dictBody +
                  "</dict>\n</plist>\n");
        out.close();
        ASSERT_EQ(std::rename(QFile::encodeName(out.fileName()).constData(),
                              QFile::encodeName(preferencesFile()).constData()),
                  0);
    }

    QByteArray fileText() const
    {
        QFile in(preferencesFile());
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }

  private:
    QTemporaryDir m_dir;
    QByteArray m_previous;
};

} // namespace qmtest
