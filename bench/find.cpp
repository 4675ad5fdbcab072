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

// About 2 KB of RTFD: paragraphs of styled text as notes hold them, with word in it when given.
QByteArray note(int number, const QString &word = {})
{
    QTextDocument text;
    QTextCursor cursor(&text);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    cursor.insertText(QStringLiteral("Note %1\n").arg(number), bold);
    while (text.characterCount() < 1900)
        cursor.insertText(QStringLiteral("Account 4711-%1, user name, the question and its answer; "
                                         "a link https://example.org/%1 and a few words more.\n")
                              .arg(number),
                          QTextCharFormat());
    if (!word.isEmpty())
        cursor.insertText(QStringLiteral("The %1 is here.").arg(word), QTextCharFormat());
    return platform::text::writeRtfd(text);
}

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
        w.document = std::make_unique<QuillMarigoldDocument>();
        const RootSecret::Ptr root = w.document->rootSecret();
        root->setSortMode(0);
        for (int f = 0; f < kFolders; ++f) {
            auto folder = std::make_shared<Secret>(true, QStringLiteral("Folder %1").arg(f));
            folder->setExpandedFlag(true);
            root->addChild(folder);
            for (int e = 0; e < kEntriesPerFolder; ++e) {
                const int number = f * kEntriesPerFolder + e;
                auto entry = std::make_shared<Secret>(false, QStringLiteral("Entry %1").arg(e));
                w.notes.push_back(
                    note(number, number == kEntries - 1 ? QStringLiteral("zqxneedle") : QString()));
                entry->setRTFDData(w.notes.back());
                folder->addChild(entry);
                w.entries.push_back(entry);
            }
        }
        w.document->makeWindowControllers();
        w.document->window()->resize(1000, 700);
        w.document->window()->show();
        w.document->updateSecret(nullptr, true);
        w.document->initExpansions(root.get());
        QCoreApplication::processEvents();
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
    w.document->findNextAction(nullptr); // the texts are kept from here on
    for (auto _ : state) {
        state.PauseTiming();
        w.document->selectSecret(nullptr);
        if (!keepTexts)
            w.document->entryTextCache().clear();
        QCoreApplication::processEvents();
        state.ResumeTiming();
        w.document->findNextAction(nullptr);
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
    w.document->findNextAction(nullptr);
    searchFor(QStringLiteral("nowhere to be found"));
    for (auto _ : state) {
        state.PauseTiming();
        w.document->selectSecret(nullptr);
        QCoreApplication::processEvents();
        state.ResumeTiming();
        w.document->findNextAction(nullptr);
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
        w.document->entryTextCache().text(*w.entries.back());
        state.ResumeTiming();
        w.document->replaceAllAction(nullptr);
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
            w.document->entryTextCache().text(*entry);
        state.ResumeTiming();
        w.document->replaceAllAction(nullptr);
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
