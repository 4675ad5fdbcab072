// The window at 10 000 and 100 000 entries of the file benchmarks' corpus (and at 1 000 000 with
// QM_BENCH_MILLION=1 in the environment: some 6 GB of memory), opened from its file on disk as a
// user opens it: from the password's OK to the first row beside the format's read of the same
// file; an event's cost on the main thread (a countdown tick, a keystroke in the text view); the
// main thread's longest stall during a save and the save's peak of heap memory over the open
// document's; the first quick filter and the first Find after opening beside later ones; and the
// fill of the searches' plain-text cache, with its memory.
// Figures: first row over format read (goal 1.5), an event at each size over the same event at
// 10 000 (goal 1.2), the stall over its goal (16 ms at 100 000, 100 ms at 1 000 000), the
// document's and the save's memory over the document's (goal 1.5), the first search over a later
// one (goal 1.5), and the searches' plain-text cache over the document it serves (no goal: the
// smaller the better).
#include "DocumentCorpus.h"
#include "HeapAccounting.h"
#include "OpenFromDisk.h"
#include "RatioReporter.h"

#include "document/QuillMarigoldFindPrefs.h"
#include "document/QuillMarigoldSearchField.h"
#include "document/QuillMarigoldTextView.h"
#include "platform/ui/Resources.h"

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QThreadPool>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;

const QString kNowhere = QStringLiteral("zqxneedle");

std::vector<int> sizes()
{
    std::vector<int> made{10000, 100000};
    if (const char *million = std::getenv("QM_BENCH_MILLION"); million && *million == '1')
        made.push_back(1000000);
    return made;
}

double seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

QTemporaryDir &folder()
{
    static QTemporaryDir dir;
    return dir;
}

// The corpus of the size written to disk once; the tree that made it is gone again.
QString pathOf(int entries)
{
    static std::map<int, QString> paths;
    auto [it, made] = paths.try_emplace(entries);
    if (made) {
        QuillMarigoldDocument maker;
        maker.setPassword(benchcorpus::password);
        benchcorpus::fillTree(maker.rootSecret(), entries);
        it->second = folder().filePath(QStringLiteral("corpus-%1.quillmarigold").arg(entries));
        QFile out(it->second);
        if (!out.open(QIODevice::WriteOnly) || out.write(*maker.encodeDocument()) < 0)
            it->second.clear();
    }
    return it->second;
}

// What the program's event loop does after each event: objects let go of during it (a delayed
// call's timer cancelled or fired) are deleted. Events handled outside exec() keep them queued, and
// Qt walks every queued event at each pass, so an event would seem to cost more the longer a
// benchmark ran.
void deliverDeferredDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void closeDocument(QuillMarigoldDocument *document)
{
    document->close();
    deliverDeferredDeletes();
}

// Opened and left to settle: what a person sees a moment after the first row.
QuillMarigoldDocument *openSettled(int entries, double *fromPassword = nullptr)
{
    QuillMarigoldDocument *document =
        qmbench::openToFirstRow(pathOf(entries), benchcorpus::password, fromPassword);
    if (document) {
        const auto until = Clock::now() + std::chrono::milliseconds(100);
        while (Clock::now() < until)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return document;
}

// One document open at a time, kept for the benchmarks of its size; its heap bytes beside it. Size
// 0 closes the open one.
struct Open {
    int entries = 0;
    QuillMarigoldDocument *document = nullptr;
    long long heapBytes = 0;
};

Open &openOf(int entries)
{
    static Open open;
    if (open.entries != entries) {
        if (open.document)
            closeDocument(open.document);
        open = Open();
        if (entries == 0)
            return open; // only the one open before closed
        // The workers of documents closed before drop what they made first: their frees are no
        // part of this document's bytes.
        QThreadPool::globalInstance()->waitForDone();
        heapAccounting.store(true);
        const long long before = heapInUse.load();
        open.document = openSettled(entries);
        // With the searches' texts all made: the document as it stays, whose main thread no longer
        // takes the fill's batches.
        if (open.document)
            open.document->entryTextCache().finishFilling();
        open.heapBytes = heapInUse.load() - before;
        heapAccounting.store(false);
        open.entries = entries;
    }
    return open;
}

void BM_FormatRead(benchmark::State &state)
{
    QFile in(pathOf(int(state.range(0))));
    if (!in.open(QIODevice::ReadOnly)) {
        state.SkipWithError("no corpus");
        return;
    }
    const QByteArray file = in.readAll();
    for (auto _ : state) {
        QuillMarigoldDocument reader;
        reader.setPassword(benchcorpus::password);
        if (reader.parseDocument(file) != ReadStatus::Ok)
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(reader.rootSecret().get());
    }
}

void BM_PasswordToFirstRow(benchmark::State &state)
{
    openOf(0); // nothing else open
    for (auto _ : state) {
        double fromPassword = 0;
        QuillMarigoldDocument *document =
            qmbench::openToFirstRow(pathOf(int(state.range(0))), benchcorpus::password, &fromPassword);
        if (!document) {
            state.SkipWithError("open failed");
            break;
        }
        state.SetIterationTime(fromPassword);
        closeDocument(document);
    }
}

void BM_CountdownTick(benchmark::State &state)
{
    QuillMarigoldDocument *document = openOf(int(state.range(0))).document;
    document->setLockSeconds(3600);
    document->lockController().resetAutoSaveAndLockTimer();
    for (auto _ : state) {
        document->lockController().lockTimer();
        deliverDeferredDeletes();
    }
}

void BM_Keystroke(benchmark::State &state)
{
    QuillMarigoldDocument *document = openOf(int(state.range(0))).document;
    Secret::Ptr entry = document->rootSecret()->firstInTree();
    document->selectSecret(entry.get());
    QuillMarigoldTextView *view = document->textView();
    view->setFocus();
    view->moveCursor(QTextCursor::End);
    for (auto _ : state) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QApplication::sendEvent(view, &press);
        QApplication::sendEvent(view, &release);
        QCoreApplication::processEvents();
        deliverDeferredDeletes();
    }
}

// The longest time the main thread is held from the save's start to its completion; counters: the
// whole save, and the heap's peak during it over the open document's bytes.
void BM_SaveStall(benchmark::State &state)
{
    Open &open = openOf(int(state.range(0)));
    QuillMarigoldDocument *document = open.document;
    double peakOverDocument = 0;
    double whole = 0;
    for (auto _ : state) {
        document->updateChangeCount(platform::ui::ChangeKind::Done);
        heapAccounting.store(true);
        heapPeak.store(heapInUse.load());
        const long long before = heapInUse.load();
        std::optional<bool> saved;
        const auto start = Clock::now();
        document->saveDocument([&saved](bool ok) { saved = ok; });
        double longest = seconds(start);
        // Every pass of the loop is work the main thread does, none of it waiting.
        while (!saved) {
            const auto pass = Clock::now();
            QCoreApplication::processEvents();
            longest = std::max(longest, seconds(pass));
        }
        whole = seconds(start);
        heapAccounting.store(false);
        if (!*saved) {
            state.SkipWithError("save failed");
            break;
        }
        state.SetIterationTime(longest);
        peakOverDocument = double(open.heapBytes + heapPeak.load() - before) / double(open.heapBytes);
    }
    state.counters["save_s"] = whole;
    state.counters["document_MB"] = double(open.heapBytes) / 1e6;
    state.counters["peak_over_document"] = peakOverDocument;
}

void filterFor(QuillMarigoldDocument *document, const QString &text)
{
    document->quickFilter().searchField()->setText(text);
    document->quickFilter().searchUsingSearchToolbarItem(nullptr);
}

void findNowhere(QuillMarigoldDocument *document)
{
    QuillMarigoldFindPrefs &prefs = QuillMarigoldFindPrefs::sharedInstance();
    prefs.setSearchString(kNowhere);
    prefs.setAllEntries(true);
    prefs.setIgnoreCase(true);
    prefs.setWholeWords(false);
    document->selectSecret(nullptr);
    document->finder().findNextAction(nullptr);
}

// The search right after opening (first) or after one search already ran (later); each round
// opens the document afresh.
void search(benchmark::State &state, bool filter, bool first)
{
    openOf(0);
    for (auto _ : state) {
        state.PauseTiming();
        QuillMarigoldDocument *document = openSettled(int(state.range(0)));
        if (!document) {
            state.SkipWithError("open failed");
            break;
        }
        if (!first) {
            if (filter) {
                filterFor(document, kNowhere);
                filterFor(document, QString());
            } else {
                findNowhere(document);
            }
        }
        state.ResumeTiming();
        if (filter)
            filterFor(document, kNowhere);
        else
            findNowhere(document);
        state.PauseTiming();
        closeDocument(document);
        state.ResumeTiming();
    }
}

void BM_FirstFilter(benchmark::State &state)
{
    search(state, true, true);
}
void BM_LaterFilter(benchmark::State &state)
{
    search(state, true, false);
}
void BM_FirstFind(benchmark::State &state)
{
    search(state, false, true);
}
void BM_LaterFind(benchmark::State &state)
{
    search(state, false, false);
}

// The plain-text cache that the searches share, filled on the workers after the open: the time of
// a fill from empty; counters: its heap bytes once full, beside the document's without it.
void BM_TextCacheFill(benchmark::State &state)
{
    openOf(0);
    heapAccounting.store(true);
    const long long before = heapInUse.load();
    QuillMarigoldDocument *document = openSettled(int(state.range(0)));
    if (!document) {
        heapAccounting.store(false);
        state.SkipWithError("open failed");
        return;
    }
    EntryTextCache &texts = document->entryTextCache();
    texts.finishFilling();
    const long long filled = heapInUse.load();
    texts.clear();
    const long long cleared = heapInUse.load();
    heapAccounting.store(false);
    for (auto _ : state) {
        texts.fillInBackground(*document->rootSecret());
        texts.finishFilling();
        state.PauseTiming();
        texts.clear();
        state.ResumeTiming();
    }
    closeDocument(document);
    state.counters["cache_MB"] = double(filled - cleared) / 1e6;
    state.counters["document_MB"] = double(cleared - before) / 1e6;
    state.counters["cache_over_document"] = double(filled - cleared) / double(cleared - before);
}

void registerAll()
{
    for (const int n : sizes()) {
        // Rounds at the large sizes take seconds: a few suffice.
        const int rounds = n >= 1000000 ? 1 : n >= 100000 ? 3 : 10;
        const auto each = [&](const char *name, void (*function)(benchmark::State &)) {
            return benchmark::RegisterBenchmark(name, function)->Arg(n)->Unit(benchmark::kMillisecond);
        };
        each("BM_FormatRead", BM_FormatRead)->Iterations(rounds)->UseRealTime();
        each("BM_PasswordToFirstRow", BM_PasswordToFirstRow)->Iterations(rounds)->UseManualTime();
        each("BM_CountdownTick", BM_CountdownTick)->MinTime(0.5)->UseRealTime();
        each("BM_Keystroke", BM_Keystroke)->MinTime(0.5)->UseRealTime();
        each("BM_SaveStall", BM_SaveStall)->Iterations(rounds)->UseManualTime();
        each("BM_FirstFilter", BM_FirstFilter)->Iterations(rounds)->UseRealTime();
        each("BM_LaterFilter", BM_LaterFilter)->Iterations(rounds)->UseRealTime();
        each("BM_FirstFind", BM_FirstFind)->Iterations(rounds)->UseRealTime();
        each("BM_LaterFind", BM_LaterFind)->Iterations(rounds)->UseRealTime();
        each("BM_TextCacheFill", BM_TextCacheFill)->Iterations(rounds)->UseRealTime();
    }
}

} // namespace

int main(int argc, char **argv)
{
    static QTemporaryDir settings;
    setenv("XDG_CONFIG_HOME", settings.path().toLocal8Bit().constData(), 1);
    qmbench::useOffscreenPlatform();
    // Counted only where a benchmark measures memory (the open document, the save's peak).
    heapAccounting.store(false);
    QApplication application(argc, argv);
    qmbench::setUpDocumentController();
    platform::ui::setBeepHandlerForTesting([] {});
    registerAll();
    return bench::runWithRatios(argc, argv, [](const bench::RatioReporter &r) {
        for (const int size : sizes()) {
            const std::string n = std::to_string(size);
            const auto at = [&n](const char *name) { return std::string(name) + "/" + n; };
            bench::printRatio("first-row/format-read " + n,
                              r.timeRatio(at("BM_PasswordToFirstRow"), at("BM_FormatRead")));
            bench::printRatio("tick/tick-at-10000 " + n,
                              r.timeRatio(at("BM_CountdownTick"), "BM_CountdownTick/10000"));
            bench::printRatio("keystroke/keystroke-at-10000 " + n,
                              r.timeRatio(at("BM_Keystroke"), "BM_Keystroke/10000"));
            bench::printRatio("save-stall/goal " + n,
                              r.seconds(at("BM_SaveStall")) / (size >= 1000000 ? 0.100 : 0.016));
            bench::printRatio("save-peak/document " + n, r.counter(at("BM_SaveStall"), "peak_over_document"));
            bench::printRatio("first-filter/later " + n,
                              r.timeRatio(at("BM_FirstFilter"), at("BM_LaterFilter")));
            bench::printRatio("first-find/later " + n, r.timeRatio(at("BM_FirstFind"), at("BM_LaterFind")));
            bench::printRatio("text-cache/document " + n,
                              r.counter(at("BM_TextCacheFill"), "cache_over_document"));
        }
    });
}
