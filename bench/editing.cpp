// The document window at 10 000 entries with 2 KB notes (100 folders of 100, all open): selecting
// another entry after typing in the shown one (the typed text is stored, the new note shown),
// typing one character, deleting 1 000 selected entries and undoing that, and selecting an entry
// whose note is large (just below the text view's bound, 4, 16 and 64 MB). Figures: each over
// its goal, 16 ms (one frame) for selecting and typing, 100 ms for the delete and for its undo
// (ratio select/goal 10000 0.19), 300 ms for a large note.
#include "document/QuillMarigoldDocument.h"
#include "document/QuillMarigoldOutlineView.h"
#include "document/QuillMarigoldTextView.h"
#include "platform/text/RichText.h"
#include "platform/ui/Window.h"

#include "BenchApplication.h"
#include "OpenDocumentCorpus.h"
#include "RatioReporter.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <functional>
#include <memory>

namespace
{

constexpr int kFolders = 100;
constexpr int kEntriesPerFolder = 100;

void ensureApplication()
{
    // The benchmark's settings stay out of the user's.
    static QTemporaryDir settings;
    setenv("XDG_CONFIG_HOME", settings.path().toLocal8Bit().constData(), 1);
    qmbench::ensureApplication<QApplication>();
}

struct Window {
    std::unique_ptr<QuillMarigoldDocument> document;
    std::vector<Secret::Ptr> entries;
};

// Made at the first benchmark that needs it; closed before the program ends, while the
// application that its widgets need is still there.
std::unique_ptr<Window> &madeWindow()
{
    static std::unique_ptr<Window> made;
    return made;
}

Window &window()
{
    if (!madeWindow()) {
        ensureApplication();
        qmbench::OpenDocument open = qmbench::makeOpenDocument(
            kFolders, kEntriesPerFolder, [](int n) { return qmbench::noteOfAbout2KB(n); });
        madeWindow() = std::make_unique<Window>(Window{std::move(open.document), std::move(open.entries)});
    }
    return *madeWindow();
}

void typeCharacter(QWidget *view)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QApplication::sendEvent(view, &press);
    QApplication::sendEvent(view, &release);
}

void BM_SelectEntryAfterTyping(benchmark::State &state)
{
    Window &w = window();
    QuillMarigoldTextView *view = w.document->textView();
    std::size_t next = 0;
    w.document->selectSecret(w.entries[0].get());
    for (auto _ : state) {
        state.PauseTiming();
        view->setFocus();
        typeCharacter(view);
        QCoreApplication::processEvents();
        // Far apart in the tree, so that the outline scrolls too.
        next = (next + 4999) % w.entries.size();
        state.ResumeTiming();
        w.document->selectSecret(w.entries[next].get());
        QCoreApplication::processEvents();
    }
}

void BM_TypeOneCharacter(benchmark::State &state)
{
    Window &w = window();
    QuillMarigoldTextView *view = w.document->textView();
    w.document->selectSecret(w.entries[w.entries.size() / 2].get());
    view->setFocus();
    view->moveCursor(QTextCursor::End);
    for (auto _ : state) {
        typeCharacter(view);
        QCoreApplication::processEvents();
    }
}

// RTF of numbered words in one paragraph (the layout's worst case), of about the given size.
QByteArray oneParagraphOfWords(qsizetype bytes)
{
    QByteArray rtf = "{\\rtf1\\ansi\\ansicpg1252{\\fonttbl\\f0\\fswiss Helvetica;}\\f0\\fs24 ";
    for (int n = 0; rtf.size() < bytes; ++n)
        rtf += "word" + QByteArray::number(n) + ' ';
    return rtf + '}';
}

// Selecting an entry whose note is large, from a small one: the whole note up to the text view's
// bound (the first size is just below it), its read-only beginning beyond.
void BM_SelectLargeNote(benchmark::State &state)
{
    ensureApplication();
    const qsizetype bytes = state.range(0) == 0 ? QuillMarigoldTextView::largestShownNoteBytes - 1024
                                                : state.range(0) * 1024 * 1024;
    qmbench::OpenDocument open =
        qmbench::makeOpenDocument(1, 2, [](int n) { return qmbench::noteOfAbout2KB(n); });
    open.entries[1]->setRTFData(oneParagraphOfWords(bytes));
    for (auto _ : state) {
        state.PauseTiming();
        open.document->selectSecret(open.entries[0].get());
        QCoreApplication::processEvents();
        state.ResumeTiming();
        open.document->selectSecret(open.entries[1].get());
        QCoreApplication::processEvents();
    }
    state.counters["bytes"] = double(bytes);
    state.counters["previewed"] = open.document->isShownEntryPreviewed() ? 1 : 0;
}

std::vector<Secret::Ptr> everyTenthEntry(const Window &w)
{
    std::vector<Secret::Ptr> selected;
    for (std::size_t i = 0; i < w.entries.size(); i += 10)
        selected.push_back(w.entries[i]);
    return selected;
}

// Times either the delete or its undo; the other step runs untimed, so that each round starts
// from the whole tree.
void deleteAndUndo(benchmark::State &state, bool timeTheUndo)
{
    Window &w = window();
    const std::vector<Secret::Ptr> selected = everyTenthEntry(w);
    const auto step = [&](bool timed, const std::function<void()> &work) {
        if (!timed)
            state.PauseTiming();
        work();
        QCoreApplication::processEvents();
        if (!timed)
            state.ResumeTiming();
    };
    for (auto _ : state) {
        step(false, [&] { w.document->selectSecrets(selected); });
        step(!timeTheUndo, [&] { w.document->editing().doDelete(w.document->selectedSecrets()); });
        step(timeTheUndo, [&] { w.document->undoStack()->undo(); });
    }
}

void BM_Delete1000(benchmark::State &state)
{
    deleteAndUndo(state, false);
}

void BM_UndoDelete1000(benchmark::State &state)
{
    deleteAndUndo(state, true);
}

void options(benchmark::internal::Benchmark *b)
{
    b->Arg(kFolders * kEntriesPerFolder)->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_SelectEntryAfterTyping)->Apply(options);
BENCHMARK(BM_TypeOneCharacter)->Apply(options);
BENCHMARK(BM_Delete1000)->Apply(options);
BENCHMARK(BM_UndoDelete1000)->Apply(options);
// Megabytes of the note; 0 for just below what is shown whole.
BENCHMARK(BM_SelectLargeNote)->Arg(0)->Arg(4)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    const int code = bench::runWithRatios(argc, argv, [](const bench::RatioReporter &r) {
        const std::string n = std::to_string(kFolders * kEntriesPerFolder);
        bench::printRatio("select/goal " + n, r.seconds("BM_SelectEntryAfterTyping/" + n) / 0.016);
        bench::printRatio("type/goal " + n, r.seconds("BM_TypeOneCharacter/" + n) / 0.016);
        bench::printRatio("delete1000/goal " + n, r.seconds("BM_Delete1000/" + n) / 0.100);
        bench::printRatio("undodelete1000/goal " + n, r.seconds("BM_UndoDelete1000/" + n) / 0.100);
        // A large note against the few hundred milliseconds the window may be held.
        for (const char *size : {"0", "64"})
            bench::printRatio(std::string("selectLargeNote/goal ") + size,
                              r.seconds(std::string("BM_SelectLargeNote/") + size) / 0.300);
    });
    madeWindow().reset();
    return code;
}
