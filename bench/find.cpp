// Find and replace at 10 000 entries with 2 KB notes (100 folders of 100, all open), the only
// match in the last entry: Find Next from the top, with the entries' plain texts already kept, with
// none kept (every note read first), and the walk alone (no match, nothing shown); Replace All over
// the whole tree, which changes that one entry, against the walk and the rich-text layer's read
// and write of that note; and Replace All changing every entry against the rich-text layer's read
// and write of all of them. Figures: Find Next over its goal of 50 ms (ratio findnext/goal 10000
// 0.2), Replace All over its bound.
#include "document/QuillMarigoldDocument.h"
#include "document/QuillMarigoldFindPrefs.h"
#include "platform/text/RichText.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Window.h"

#include "BenchApplication.h"
#include "OpenDocumentCorpus.h"
#include "RatioReporter.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace
{

constexpr int kFolders = 100;
constexpr int kEntriesPerFolder = 100;
constexpr int kEntries = kFolders * kEntriesPerFolder;

struct Window {
    std::unique_ptr<QuillMarigoldDocument> document;
    std::vector<Secret::Ptr> entries;
    std::vector<QByteArray> notes;
};

Window &window()
{
    static Window made = [] {
        // The benchmark's settings (the panel's frame, the shown entries') stay out of the user's.
        static QTemporaryDir settings;
        setenv("XDG_CONFIG_HOME", settings.path().toLocal8Bit().constData(), 1);
        qmbench::ensureApplication<QApplication>();
        platform::ui::setBeepHandlerForTesting([] {});
        platform::ui::Alert::setAnswererForTesting(
            [](const platform::ui::Alert &) { return platform::ui::Alert::FirstButtonReturn; });
        Window w;
        qmbench::OpenDocument open = qmbench::makeOpenDocument(kFolders, kEntriesPerFolder, [&w](int number) {
            w.notes.push_back(qmbench::noteOfAbout2KB(
                number, number == kEntries - 1 ? QStringLiteral("zqxneedle") : QString()));
            return w.notes.back();
        });
        w.document = std::move(open.document);
        w.entries = std::move(open.entries);
        return w;
    }();
    return made;
}

void restoreNotes(Window &w)
{
    for (std::size_t i = 0; i < w.entries.size(); ++i)
        if (w.entries[i]->RTFData() != w.notes[i])
            w.entries[i]->setRTFDData(w.notes[i]);
}

void searchFor(const QString &text, const QString &with = {})
{
    QuillMarigoldFindPrefs &prefs = QuillMarigoldFindPrefs::sharedInstance();
    prefs.setSearchString(text);
    prefs.setReplaceString(with);
    prefs.setAllEntries(true);
    prefs.setIgnoreCase(true);
    prefs.setWholeWords(false);
    prefs.setReplaceAllOnSelection(false);
}

void findNext(benchmark::State &state, bool keepTexts)
{
    Window &w = window();
    searchFor(QStringLiteral("ZQXNEEDLE"));
    w.document->finder().findNextAction(nullptr); // the texts are kept from here on
    for (auto _ : state) {
        state.PauseTiming();
        w.document->selectSecret(nullptr);
        if (!keepTexts)
            w.document->entryTextCache().clear();
        QCoreApplication::processEvents();
        state.ResumeTiming();
        w.document->finder().findNextAction(nullptr);
        if (w.document->selectedSecret() != w.entries.back())
            state.SkipWithError("the match was not found");
    }
}

void BM_FindNextThroughKeptTexts(benchmark::State &state)
{
    findNext(state, true);
}

void BM_FindNextReadingEveryNote(benchmark::State &state)
{
    findNext(state, false);
}

// The walk alone: no entry holds the text, so nothing is selected or shown.
void BM_FindNextWithoutMatch(benchmark::State &state)
{
    Window &w = window();
    searchFor(QStringLiteral("ZQXNEEDLE"));
    w.document->finder().findNextAction(nullptr);
    searchFor(QStringLiteral("nowhere to be found"));
    for (auto _ : state) {
        state.PauseTiming();
        w.document->selectSecret(nullptr);
        QCoreApplication::processEvents();
        state.ResumeTiming();
        w.document->finder().findNextAction(nullptr);
    }
}

void BM_ReplaceAllOneEntryChanges(benchmark::State &state)
{
    Window &w = window();
    searchFor(QStringLiteral("zqxneedle"), QStringLiteral("zqyneedle"));
    w.document->selectSecret(nullptr);
    for (auto _ : state) {
        state.PauseTiming();
        restoreNotes(w);
        w.document->entryTextCache().keptText(*w.entries.back());
        state.ResumeTiming();
        w.document->finder().replaceAllAction(nullptr);
    }
    restoreNotes(w);
}

void BM_RichTextReadAndWriteOfOneNote(benchmark::State &state)
{
    const Window &w = window();
    for (auto _ : state) {
        QTextDocument text;
        platform::text::readRtfd(w.notes.back(), text);
        benchmark::DoNotOptimize(platform::text::writeRtfd(text));
    }
}

void BM_ReplaceAllEveryEntryChanges(benchmark::State &state)
{
    Window &w = window();
    searchFor(QStringLiteral("4711-"), QStringLiteral("4712-"));
    w.document->selectSecret(nullptr);
    for (auto _ : state) {
        state.PauseTiming();
        restoreNotes(w);
        for (const Secret::Ptr &entry : w.entries)
            w.document->entryTextCache().keptText(*entry);
        state.ResumeTiming();
        w.document->finder().replaceAllAction(nullptr);
    }
    restoreNotes(w);
}

void BM_RichTextReadAndWriteOfEveryNote(benchmark::State &state)
{
    const Window &w = window();
    for (auto _ : state) {
        for (const QByteArray &data : w.notes) {
            QTextDocument text;
            platform::text::readRtfd(data, text);
            benchmark::DoNotOptimize(platform::text::writeRtfd(text));
        }
    }
}

void options(benchmark::internal::Benchmark *b)
{
    b->Arg(kEntries)->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_FindNextThroughKeptTexts)->Apply(options);
BENCHMARK(BM_FindNextReadingEveryNote)->Apply(options);
BENCHMARK(BM_FindNextWithoutMatch)->Apply(options);
BENCHMARK(BM_ReplaceAllOneEntryChanges)->Apply(options);
BENCHMARK(BM_RichTextReadAndWriteOfOneNote)->Apply(options);
BENCHMARK(BM_ReplaceAllEveryEntryChanges)->Apply(options)->Iterations(3);
BENCHMARK(BM_RichTextReadAndWriteOfEveryNote)->Apply(options)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    return bench::runWithRatios(argc, argv, [](const bench::RatioReporter &r) {
        const std::string n = std::to_string(kEntries);
        bench::printRatio("findnext/goal " + n, r.seconds("BM_FindNextThroughKeptTexts/" + n) / 0.050);
        bench::printRatio("findnext-reading-notes/goal " + n,
                          r.seconds("BM_FindNextReadingEveryNote/" + n) / 0.050);
        bench::printRatio("findnext-walk/goal " + n, r.seconds("BM_FindNextWithoutMatch/" + n) / 0.050);
        // Replace All reads every kept text as a search without a match does, and the one note
        // that holds a match through the rich-text layer.
        bench::printRatio("replaceall-one-changed/(walk+richtext-one) " + n,
                          r.seconds("BM_ReplaceAllOneEntryChanges/" + n) /
                              (r.seconds("BM_FindNextWithoutMatch/" + n) +
                               r.seconds("BM_RichTextReadAndWriteOfOneNote/" + n)));
        bench::printRatio("replaceall-all-changed/richtext-all " + n,
                          r.seconds("BM_ReplaceAllEveryEntryChanges/" + n) /
                              r.seconds("BM_RichTextReadAndWriteOfEveryNote/" + n));
    });
}
