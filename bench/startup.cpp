// Start-up: from the application's delegate made to the first document window painted, beside a Qt
// main window with the same widgets (outline, text view, search field, toolbar, info line, menus of
// the same number of items) made, shown and painted. Both run in one process after a warm-up
// window, so that neither pays alone for the style's and the fonts' first use. The session bus
// claim is left out: the benchmark has no bus of its own. Figure: the program's window over the
// plain one (goal 2).
#include "RatioReporter.h"

#include "app/AppController.h"
#include "base/TemporaryFile.h"
#include "document/QuillMarigoldDocument.h"
#include "platform/ui/Application.h"
#include "platform/ui/DocumentController.h"
#include "platform/ui/Window.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QSplitter>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QToolBar>
#include <QTreeView>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>

namespace
{

using Clock = std::chrono::steady_clock;

// Notes the first paint of any widget in the watched window.
class PaintWatch : public QObject
{
  public:
    explicit PaintWatch(QWidget *window) : m_window(window) { qApp->installEventFilter(this); }
    ~PaintWatch() override { qApp->removeEventFilter(this); }
    bool painted() const { return m_painted; }

  protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && object->isWidgetType() &&
            static_cast<QWidget *>(object)->window() == m_window)
            m_painted = true;
        return false;
    }

  private:
    QWidget *m_window;
    bool m_painted = false;
};

void waitForPaint(QWidget *window)
{
    PaintWatch watch(window);
    while (!watch.painted())
        QCoreApplication::processEvents();
}

// Menus of the program's titles with as many items as its window has (`items` in all).
std::unique_ptr<QMainWindow> plainWindow(int items)
{
    auto window = std::make_unique<QMainWindow>();
    window->resize(760, 480);
    const char *titles[] = {"File", "Edit", "View", "Format", "Help"};
    for (int i = 0; i < items; ++i) {
        QMenu *menu = nullptr;
        const QString title = QString::fromLatin1(titles[i % 5]);
        for (QAction *existing : window->menuBar()->actions())
            if (existing->text() == title)
                menu = existing->menu();
        if (!menu)
            menu = window->menuBar()->addMenu(title);
        menu->addAction(QStringLiteral("Item %1").arg(i),
                        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key(Qt::Key_A + i % 26)));
    }
    QToolBar *toolbar = window->addToolBar(QStringLiteral("Toolbar"));
    toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    for (const char *name : {"New Entry", "New Folder", "Delete", "Print"})
        toolbar->addAction(window->style()->standardIcon(QStyle::SP_FileIcon), QString::fromLatin1(name));
    toolbar->addWidget(new QLineEdit);
    toolbar->addAction(window->style()->standardIcon(QStyle::SP_DialogYesButton), QStringLiteral("Lock"));
    auto *splitter = new QSplitter;
    auto *outline = new QTreeView;
    auto *model = new QStandardItemModel(outline);
    model->setHorizontalHeaderLabels({QStringLiteral("Name")});
    outline->setModel(model);
    splitter->addWidget(outline);
    splitter->addWidget(new QTextEdit);
    window->setCentralWidget(splitter);
    window->statusBar()->addWidget(new QLabel(QStringLiteral("Entries: 0")));
    return window;
}

double showPlainWindow(int items)
{
    const auto start = Clock::now();
    std::unique_ptr<QMainWindow> window = plainWindow(items);
    window->show();
    waitForPaint(window.get());
    return std::chrono::duration<double>(Clock::now() - start).count();
}

int menuItems(QWidget *window)
{
    int items = 0;
    for (QMenuBar *bar : window->findChildren<QMenuBar *>())
        for (QAction *menu : bar->actions())
            if (menu->menu())
                items += int(menu->menu()->actions().size());
    return items;
}

int g_programItems = 40;
// The application's delegate, as long as the program's window is open.
std::unique_ptr<AppController> g_controller;

// The program's start-up as its main function makes it, once per process: the delegate, the
// document controller, the end of launching and the untitled window it opens on the loop's pass.
void BM_ProgramWindow(benchmark::State &state)
{
    for (auto _ : state) {
        const auto start = Clock::now();
        g_controller = std::make_unique<AppController>();
        TemporaryFile::removeStaleDirectories(TemporaryFile::defaultBaseDirectory());
        platform::ui::DocumentController &documents = platform::ui::DocumentController::shared();
        documents.setDocumentFactory([] { return new QuillMarigoldDocument; });
        documents.setDefaultType(QStringLiteral("QuillMarigold Document"));
        platform::ui::Application::shared().finishLaunching({});
        QWidget *window = nullptr;
        while (!window) {
            QCoreApplication::processEvents();
            if (platform::ui::Document *document = documents.currentDocument())
                if (document->window() && document->window()->isVisible())
                    window = document->window();
        }
        waitForPaint(window);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        g_programItems = menuItems(window);
    }
}

void BM_PlainWindow(benchmark::State &state)
{
    for (auto _ : state)
        state.SetIterationTime(showPlainWindow(g_programItems));
}

} // namespace

int main(int argc, char **argv)
{
    static QTemporaryDir home;
    setenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toLocal8Bit().constData(), 1);
    setenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toLocal8Bit().constData(), 1);
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("QuillMarigold"));
    showPlainWindow(40); // the style's and the fonts' first use, paid for both
    // Each once, as a process starts once: both are the second window of the process.
    benchmark::RegisterBenchmark("BM_ProgramWindow", BM_ProgramWindow)->Iterations(1)->UseManualTime();
    benchmark::RegisterBenchmark("BM_PlainWindow", BM_PlainWindow)->Iterations(1)->UseManualTime();
    const int code = bench::runWithRatios(argc, argv, [](const bench::RatioReporter &r) {
        bench::printRatio("program-window/plain-window", r.timeRatio("BM_ProgramWindow", "BM_PlainWindow"));
    });
    // The program's window goes before the application does, as the program's quit closes it.
    for (platform::ui::Document *document : platform::ui::DocumentController::shared().documents())
        document->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    g_controller.reset();
    return code;
}
