// The outline of a document window at 10 000 and 100 000 entries, flat (all in one folder) and in
// folders of 100, every folder open: the window's set-up, expanding everything, selecting a row,
// asking for the selection, a reload, a click on the header (a re-sort) and a type-ahead search.
// Each operation ends with the outline painted, as the user would see it. The figures compare each
// time with the budget of a frame at 10 000 (16 ms) and 100 ms at 100 000:
//   ratio <operation>/budget <shape> <entries> <time over budget>
// below 1 is within the budget.
#include "RatioReporter.h"

#include "document/QuillMarigoldDocument.h"
#include "document/QuillMarigoldOutlineView.h"
#include "platform/plist/PropertyList.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Window.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>
#include <random>

namespace
{

enum Shape { Flat = 0, InFolders = 1 };
constexpr int folderSize = 100;

QApplication &application()
{
    static QTemporaryDir settings;
    static QApplication *app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("XDG_CONFIG_HOME", settings.path().toUtf8());
        static int argc = 1;
        static char name[] = "bench_outline";
        static char *argv[] = {name, nullptr};
        auto *made = new QApplication(argc, argv);
        platform::ui::Resources::setDirectory(QStringLiteral(QM_SOURCE_DIR "/resources"));
        return made;
    }();
    return *app;
}

// Names in no order, so that sorting has work to do.
QString randomName(std::mt19937 &random, const char *kind)
{
    return QStringLiteral("%1 %2").arg(QLatin1String(kind)).arg(random() % 1000000, 6, 10, QLatin1Char('0'));
}

// One folder of entries made at once through the exchange import: adding them one by one would
// re-sort the folder at every entry, and only the making of the tree would be measured.
Secret::Ptr folderOf(int entries, std::mt19937 &random)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>"
                     "<key>QuillMarigoldExportVersion</key><string>1.0</string><key>Secrets</key>"
                     "<dict><key>Name</key><string>Flat</string><key>Children</key><array>";
    for (int i = 0; i < entries; ++i)
        xml += "<dict><key>Name</key><string>" + randomName(random, "Entry").toUtf8() + "</string></dict>";
    xml += "</array></dict></dict></plist>";
    QString error;
    const platform::cf::Owned<platform::cf::TypeRef> top(
        platform::plist::createWithData(xml, nullptr, &error));
    return Secret::initWithImporting(top.get());
}

// Flat: the root holds one folder with every entry. In folders: the root holds folders of 100.
void fill(const RootSecret::Ptr &root, int entries, Shape shape, bool expanded)
{
    std::mt19937 random(42);
    if (shape == Flat) {
        const Secret::Ptr folder = folderOf(entries, random);
        folder->setExpandedFlag(expanded);
        root->addChild(folder);
    } else {
        Secret::Ptr folder;
        for (int i = 0; i < entries; ++i) {
            if (i % folderSize == 0) {
                folder = std::make_shared<Secret>(true, randomName(random, "Folder"));
                folder->setExpandedFlag(expanded);
                root->addChild(folder);
            }
            folder->addChild(std::make_shared<Secret>(false, randomName(random, "Entry")));
        }
    }
    root->resort(true);
}

struct Window {
    std::unique_ptr<QuillMarigoldDocument> document;
    QuillMarigoldOutlineView *outline = nullptr;

    Window(int entries, Shape shape, bool expanded)
    {
        application();
        document = std::make_unique<QuillMarigoldDocument>();
        fill(document->rootSecret(), entries, shape, expanded);
        open();
    }

    void open()
    {
        document->makeWindowControllers();
        document->window()->show();
        outline = document->outlineView();
        document->initExpansions(document->rootSecret().get());
        paint();
    }

    void paint() const { outline->viewport()->repaint(); }

    ~Window()
    {
        // Closing deletes the document later; deleting it first takes that pending delete away.
        document->close();
        document.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    Secret::Ptr last() const
    {
        Secret::Ptr node = document->rootSecret();
        while (node->isFolder() && node->childCount(false) > 0)
            node = node->childAtIndex(node->childCount(false) - 1, false);
        return node;
    }
    Secret::Ptr first() const { return document->rootSecret()->childAtIndex(0, false); }
};

int entriesOf(const benchmark::State &state)
{
    return int(state.range(0));
}

Shape shapeOf(const benchmark::State &state)
{
    return Shape(state.range(1));
}

void BM_SetUp(benchmark::State &state)
{
    application();
    for (auto _ : state) {
        state.PauseTiming();
        auto document = std::make_unique<QuillMarigoldDocument>();
        fill(document->rootSecret(), entriesOf(state), shapeOf(state), false);
        state.ResumeTiming();
        document->makeWindowControllers();
        document->window()->show();
        document->initExpansions(document->rootSecret().get());
        document->outlineView()->viewport()->repaint();
        state.PauseTiming();
        document->close();
        document.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}

void BM_ExpandAll(benchmark::State &state)
{
    Window window(entriesOf(state), shapeOf(state), true);
    const std::vector<Secret::Ptr> folders = window.document->rootSecret()->childrenEnumerator();
    for (auto _ : state) {
        state.PauseTiming();
        // The view's collapse stores each folder's flag as closed: the flags are opened again, so
        // that the expansions applied are all of them.
        window.outline->collapseAll();
        for (const Secret::Ptr &folder : folders)
            folder->setExpandedFlag(true);
        window.paint();
        state.ResumeTiming();
        window.document->initExpansions(window.document->rootSecret().get());
        // The layout that the event loop's next pass would make, before the rows are painted.
        static_cast<QAbstractItemView *>(window.outline)->doItemsLayout();
        window.paint();
    }
}

void BM_SelectRow(benchmark::State &state)
{
    Window window(entriesOf(state), shapeOf(state), true);
    const Secret::Ptr ends[] = {window.first(), window.last()};
    int turn = 0;
    for (auto _ : state) {
        window.document->selectSecret(ends[++turn % 2].get());
        window.paint();
    }
}

void BM_SelectedSecretOfTheLastRow(benchmark::State &state)
{
    Window window(entriesOf(state), shapeOf(state), true);
    window.document->selectSecret(window.last().get());
    for (auto _ : state)
        benchmark::DoNotOptimize(window.document->selectedSecret());
}

void BM_SelectedSecretsOfEveryRow(benchmark::State &state)
{
    Window window(entriesOf(state), shapeOf(state), true);
    window.outline->selectAll();
    for (auto _ : state)
        benchmark::DoNotOptimize(window.document->selectedSecrets());
}

void BM_Reload(benchmark::State &state)
{
    Window window(entriesOf(state), shapeOf(state), true);
    window.document->selectSecret(window.last().get());
    for (auto _ : state) {
        window.document->updateSecret(nullptr, true);
        window.paint();
    }
    state.counters["rows"] = window.outline->numberOfRows(); // all of them, still open
}

void BM_HeaderClick(benchmark::State &state)
{
    Window window(entriesOf(state), shapeOf(state), true);
    window.document->selectSecret(window.last().get());
    for (auto _ : state) {
        window.document->outlineSource().outlineViewShouldSelectTableColumn(0);
        window.paint();
    }
    state.counters["rows"] = window.outline->numberOfRows();
}

void BM_TypeAhead(benchmark::State &state)
{
    Window window(entriesOf(state), shapeOf(state), true);
    // The last secret in display order: the search walks the whole tree.
    const QString names[] = {window.first()->name(), window.last()->name()};
    int turn = 0;
    for (auto _ : state) {
        window.document->outlineSource().autoLocator(names[++turn % 2]);
        window.paint();
    }
}

void sizes(benchmark::internal::Benchmark *b)
{
    for (int entries : {10000, 100000})
        for (int shape : {Flat, InFolders})
            b->Args({entries, shape});
    b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_SetUp)->Apply(sizes)->Iterations(3);
BENCHMARK(BM_ExpandAll)->Apply(sizes)->Iterations(10); // the paused part would set the count
BENCHMARK(BM_SelectRow)->Apply(sizes);
BENCHMARK(BM_SelectedSecretOfTheLastRow)->Apply(sizes);
BENCHMARK(BM_SelectedSecretsOfEveryRow)->Apply(sizes);
BENCHMARK(BM_Reload)->Apply(sizes);
BENCHMARK(BM_HeaderClick)->Apply(sizes);
BENCHMARK(BM_TypeAhead)->Apply(sizes);

} // namespace

int main(int argc, char **argv)
{
    return bench::runWithRatios(argc, argv, [](const bench::RatioReporter &r) {
        const char *operations[] = {"BM_SetUp",
                                    "BM_ExpandAll",
                                    "BM_SelectRow",
                                    "BM_SelectedSecretOfTheLastRow",
                                    "BM_SelectedSecretsOfEveryRow",
                                    "BM_Reload",
                                    "BM_HeaderClick",
                                    "BM_TypeAhead"};
        for (const char *operation : operations)
            for (int entries : {10000, 100000})
                for (int shape : {Flat, InFolders}) {
                    const std::string name =
                        std::string(operation) + "/" + std::to_string(entries) + "/" + std::to_string(shape);
                    const double budget = entries == 10000 ? 0.016 : 0.100;
                    bench::printRatio(std::string(operation + 3) + "/budget " +
                                          (shape == Flat ? "flat " : "folders ") + std::to_string(entries),
                                      r.seconds(name) / budget);
                }
    });
}
