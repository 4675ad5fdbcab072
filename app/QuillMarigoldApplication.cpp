#include "app/QuillMarigoldApplication.h"

#include "app/AppController.h"
#include "app/ServiceCommands.h"
#include "document/QuillMarigoldDocument.h"
#include "platform/ui/Application.h"
#include "platform/ui/DocumentController.h"
#include "platform/ui/RecentlyUsed.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Workspace.h"
#include "store/TemporaryFile.h"

#include <clocale>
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

} // namespace

QIcon applicationIcon()
{
    // The installed theme's sizes where there are any, else the one drawn for the program itself.
    return QIcon::fromTheme(QStringLiteral("quillmarigold"),
                            platform::ui::imageNamed(QStringLiteral("QuillMarigold")));
}

int QuillMarigoldApplicationMain(int argc, char **argv)
{
    forbidCoreDumps();
    // A request to the running program from the command line is answered there, not here.
    if (const std::optional<int> status = runServiceCommand(argc, argv))
        return *status;
    QuillMarigoldApplication application(argc, argv);
    // Qt sets the C locale from the environment; numbers in files and logs always use a dot.
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setApplicationName(QStringLiteral("QuillMarigold"));
    QApplication::setApplicationDisplayName(QStringLiteral("QuillMarigold"));
    QApplication::setDesktopFileName(QStringLiteral("quillmarigold"));
    QApplication::setWindowIcon(applicationIcon());

    TemporaryFile::removeStaleDirectories(TemporaryFile::defaultBaseDirectory());

    platform::ui::DocumentController &documents = platform::ui::DocumentController::shared();
    documents.setDocumentFactory([] { return new QuillMarigoldDocument; });
    documents.setDefaultType(QStringLiteral("QuillMarigold Document"));
    documents.setFileFilter(
        QApplication::translate("QuillMarigold", "QuillMarigold documents (*.quillmarigold)"));
    documents.setRecentlyUsedMimeType(QStringLiteral("application/x-quillmarigold-document"));
    documents.setRecentlyUsedListPath(platform::ui::recentlyUsedFilePath());

    AppController controller;
    platform::ui::Workspace::shared().watchForPowerOff();
    QStringList files = QApplication::arguments();
    files.removeFirst();
    platform::ui::Application::shared().finishLaunching(files);
    const int code = QApplication::exec();
    // Also when the loop ended some other way than the orderly quit.
    TemporaryFile::cleanupShared();
    return code;
}
