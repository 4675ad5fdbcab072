// Asking the desktop for the default application of a URL scheme, against a desktop entry of the
// test's own.
#include "platform/ui/DefaultApplication.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{

// Makes the parent folders first, so a test can name a nested path inside a folder that is still
// empty. The function returns void because ASSERT_TRUE leaves the function it stands in; a failed
// open is recorded, but the test that called goes on.
void writeFile(const QString &path, const QByteArray &text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

class RestoredVariable
{
  public:
    // Whether the variable was set is kept apart from its value, since qgetenv gives an empty
    // array both for an unset variable and for an empty one. Only the pointer to the name is kept,
    // so the name must outlive this object, as a literal does.
    explicit RestoredVariable(const char *name)
        : m_name(name), m_value(qgetenv(name)), m_set(qEnvironmentVariableIsSet(name))
    {
    }
    ~RestoredVariable() { m_set ? void(qputenv(m_name, m_value)) : void(qunsetenv(m_name)); }

  private:
    const char *m_name;
    QByteArray m_value;
    bool m_set;
};

TEST(DefaultApplication, AnsweredByTheDesktopEntriesThatClaimTheScheme)
{
    // These must be made before the first qputenv below, or they would keep the test's values
    // instead of the caller's.
    const RestoredVariable data("XDG_DATA_HOME"), dirs("XDG_DATA_DIRS"), config("XDG_CONFIG_HOME");
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // The desktop's folders are read once per process; this test points them at its own before.
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("data"))));
    // No folder of this name is made, so handlers installed on the machine cannot be found through
    // it and change the answers.
    qputenv("XDG_DATA_DIRS", QFile::encodeName(home.filePath(QStringLiteral("none"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
    writeFile(home.filePath(QStringLiteral("data/applications/qm-test-handler.desktop")),
              "[Desktop Entry]\nType=Application\nName=Handler\nExec=true %u\n"
              "MimeType=x-scheme-handler/x-qm-handled;\n");
    writeFile(home.filePath(QStringLiteral("config/mimeapps.list")),
              "[Default Applications]\nx-scheme-handler/x-qm-handled=qm-test-handler.desktop\n");

    EXPECT_TRUE(platform::ui::hasDefaultApplicationForURL(QUrl(QStringLiteral("x-qm-handled://anything"))));
    EXPECT_FALSE(
        platform::ui::hasDefaultApplicationForURL(QUrl(QStringLiteral("x-qm-unclaimed://anything"))));
    EXPECT_FALSE(platform::ui::hasDefaultApplicationForURL(QUrl(QStringLiteral("no-scheme-here"))));
}

} // namespace
