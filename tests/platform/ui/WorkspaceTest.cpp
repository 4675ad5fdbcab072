// The desktop around the program: which URLs are handed to the desktop's handler, which commands
// may be started, and the delegate's part in launching.
#include "platform/ui/Workspace.h"

#include <QStringList>
#include <QUrl>

#include <gtest/gtest.h>

using platform::ui::Workspace;

// Checks what the workspace lets out to the desktop, by putting recorders in the place of the real
// URL opener and launcher. Each call is judged twice, by its result and by whether the recorder
// was reached, so a refused request must return false and also start nothing. The workspace is one
// shared object, so each test empties its hook at the end.
TEST(Workspace, OpensOnlyWebAndMailAddresses)
{
    QList<QUrl> opened;
    Workspace::shared().setURLOpenerForTesting([&](const QUrl &url) {
        opened.append(url);
        return true;
    });
    const struct {
        const char *url;
        bool opens;
    } rows[] = {
        {"https://quillmarigold.example.org/", true},
        {"http://example.org/path?q=1", true},
        {"HTTPS://EXAMPLE.ORG/", true},
        {"mailto:someone@example.org", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"https://", false},
        {"example.org", false},
        {"", false},
    };
    for (const auto &row : rows) {
        opened.clear();
        EXPECT_EQ(Workspace::shared().openURL(QUrl(QString::fromLatin1(row.url))), row.opens) << row.url;
        EXPECT_EQ(opened.size(), row.opens ? 1 : 0) << row.url;
    }
    Workspace::shared().setURLOpenerForTesting({});
}

TEST(Workspace, StartsOnlyABareCommandName)
{
    QStringList started;
    Workspace::shared().setLauncherForTesting([&](const QString &command) {
        started.append(command);
        return true;
    });
    // A path or an argument makes the name more than a bare command, so the launcher is not called
    // for it.
    EXPECT_TRUE(Workspace::shared().launchApplication(QStringLiteral("seahorse")));
    EXPECT_FALSE(Workspace::shared().launchApplication(QStringLiteral("/usr/bin/seahorse")));
    EXPECT_FALSE(Workspace::shared().launchApplication(QStringLiteral("seahorse --help")));
    EXPECT_FALSE(Workspace::shared().launchApplication(QString()));
    EXPECT_EQ(started, QStringList{QStringLiteral("seahorse")});
    Workspace::shared().setLauncherForTesting({});
}
