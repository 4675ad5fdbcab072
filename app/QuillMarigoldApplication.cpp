#include "app/QuillMarigoldApplication.h"

#include "app/AppController.h"
#include "app/CommandLine.h"
#include "app/ServiceCommands.h"
#include "app/ServicesBus.h"
#include "base/TemporaryFile.h"
#include "document/QuillMarigoldDocument.h"
#include "platform/ui/Application.h"
#include "platform/ui/DocumentController.h"
#include "platform/ui/InterfaceLoader.h"
#include "platform/ui/RecentlyUsed.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Workspace.h"

#include <QDBusConnection>

#include <clocale>
#include <cstdio>
#include <sys/prctl.h>
#include <sys/resource.h>

namespace
{

// Decrypted notes live in this process's memory: no core file may carry them to the disk.
void forbidCoreDumps()
{
    const struct rlimit none = {0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

void print(FILE *to, const QString &text)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), to);
}

} // namespace

QIcon applicationIcon()
{
    // The installed theme's sizes where there are any, else the one drawn for the program itself.
    return QIcon::fromTheme(QStringLiteral("quillmarigold"),
                            platform::ui::imageNamed(QStringLiteral("QuillMarigold")));
}

int quillMarigoldApplicationMain(int argc, char **argv)
{
    forbidCoreDumps();
    const CommandLine line = parseCommandLine(argc, argv);
    switch (line.action) {
    case CommandLine::Action::Help:
        print(stdout, commandLineUsage());
        return 0;
    case CommandLine::Action::Version:
        print(stdout, versionText());
        return 0;
    case CommandLine::Action::Misuse:
        print(stderr, QStringLiteral("quillmarigold: %1\n").arg(line.problem) + commandLineUsage());
        return 2;
    case CommandLine::Action::NewEntry:
    case CommandLine::Action::Lookup:
        // A request to the running program from the command line is answered there, not here.
        return runServiceCommand(line, argc, argv);
    case CommandLine::Action::Open:
        break;
    }
    QuillMarigoldApplication application(argc, argv);
    // Qt sets the C locale from the environment; numbers in files and logs always use a dot.
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setApplicationName(QStringLiteral("QuillMarigold"));
    QApplication::setApplicationDisplayName(QStringLiteral("QuillMarigold"));
    QApplication::setDesktopFileName(QStringLiteral("quillmarigold"));
    QApplication::setWindowIcon(applicationIcon());
    platform::ui::InterfaceLoader::prepare();

    AppController controller;
    // From before the program can be found on the bus: whoever finds it may end it.
    platform::ui::Workspace::shared().watchForTerminationSignals();
    // One program per session: a launch that finds it running gives it the files and ends.
    if (controller.claimSession(QDBusConnection::sessionBus()) == AppController::SessionClaim::Taken)
        return servicesbus::handOver(QDBusConnection::sessionBus(), line.files);

    TemporaryFile::removeStaleDirectories(TemporaryFile::defaultBaseDirectory());

    platform::ui::DocumentController &documents = platform::ui::DocumentController::shared();
    documents.setDocumentFactory([] { return new QuillMarigoldDocument; });
    documents.setDefaultType(QStringLiteral("QuillMarigold Document"));
    documents.setFileFilter(
        platform::ui::localizedString(QStringLiteral("QuillMarigold documents (*.quillmarigold)")));
    documents.setRecentlyUsedMimeType(QStringLiteral("application/x-quillmarigold-document"));
    documents.setRecentlyUsedListPath(platform::ui::recentlyUsedFilePath());

    platform::ui::Workspace::shared().watchForPowerOff();
    platform::ui::Application::shared().finishLaunching(line.files);
    const int code = QApplication::exec();
    // Also when the loop ended some other way than the orderly quit.
    TemporaryFile::cleanupShared();
    return code;
}
