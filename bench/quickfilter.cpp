// One quick-filter run over a document of 10 000 and 100 000 entries with 2 KB notes, for a string
// found in about one note in a hundred and for one found nowhere (every text scanned to its end),
// with the entry texts already kept; and the first run, which reads every note once. Figures: each
// run's time over its goal (16 ms at 10 000 entries, 100 ms at 100 000), and the kept texts' size
// over the notes' own.
#include "document/QuillMarigoldSearchFilter.h"
#include "store/RootSecret.h"

#include "RatioReporter.h"

#include <benchmark/benchmark.h>

#include <QFile>

#include <map>

namespace
{

const char *const kWords[] = {"account", "login",  "password", "bank",    "m\\'fcller", "caf\\'e9",
                              "server",  "backup", "phone",    "address", "renewal",    "licence",
                              "number",  "card",   "expires",  "contact", "notes",      "recovery"};

// A note of about 2 KB of RTF: paragraphs of words, different for every entry.
QByteArray note(std::uint32_t seed, bool withNeedle)
{
    QByteArray rtf = "{\\rtf1\\ansi\\ansicpg1252\\cocoartf2580\n{\\fonttbl\\f0\\fswiss\\fcharset0 "
                     "Helvetica;}\n\\f0\\fs24 \\cf0 ";
    std::uint32_t state = seed * 2654435761u + 1;
    int words = 0;
    while (rtf.size() < 2000) {
        state = state * 1664525u + 1013904223u;
        rtf += kWords[(state >> 16) % std::size(kWords)];
        rtf += ' ';
        rtf += QByteArray::number((state >> 8) % 10000);
        rtf += (++words % 12 == 0) ? "\\\n" : " ";
        if (withNeedle && words == 150)
            rtf += "Quarterly Statement ";
    }
    rtf += "}";
    return rtf;
}

struct Tree {
    RootSecret::Ptr root = std::make_shared<RootSecret>();
    qint64 noteBytes = 0;
};

// Folders of a hundred entries each; one entry in a hundred carries the needle.
const Tree &treeOf(int entries)
{
    static std::map<int, Tree> trees;
    auto [it, made] = trees.try_emplace(entries);
    if (made) {
        Tree &tree = it->second;
        Secret::Ptr folder;
        for (int i = 0; i < entries; ++i) {
            if (i % 100 == 0) {
                folder = std::make_shared<Secret>(true, QStringLiteral("Folder %1").arg(i / 100));
                tree.root->addChild(folder);
            }
            auto entry = std::make_shared<Secret>(false, QStringLiteral("Entry %1").arg(i));
            entry->setRTFData(note(std::uint32_t(i), i % 100 == 37));
            tree.noteBytes += entry->RTFData().size();
            folder->addChild(entry);
        }
    }
    return it->second;
}

QuillMarigoldSearchFilter &warmFilterFor(int entries)
{
    static std::map<int, QuillMarigoldSearchFilter> filters;
    auto [it, made] = filters.try_emplace(entries);
    if (made)
        it->second.apply(*treeOf(entries).root, QStringLiteral("warm up"));
    return it->second;
}

double residentMegabytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * 4096.0 / 1e6 : 0;
}

void filterRun(benchmark::State &state, const QString &searchString)
{
    const int entries = int(state.range(0));
    const Tree &tree = treeOf(entries);
    QuillMarigoldSearchFilter &filter = warmFilterFor(entries);
    for (auto _ : state)
        benchmark::DoNotOptimize(filter.apply(*tree.root, searchString));
    state.counters["keptMB"] = double(filter.cachedTextBytes()) / 1e6;
    state.counters["notesMB"] = double(tree.noteBytes) / 1e6;
    state.counters["rssMB"] = residentMegabytes();
}

void BM_FilterMatching(benchmark::State &state)
{
    filterRun(state, QStringLiteral("quarterly STATEMENT"));
}

void BM_FilterNotMatching(benchmark::State &state)
{
    filterRun(state, QStringLiteral("zebra crossing"));
}

// The first run of an opened document reads every note.
void BM_FirstFilterRun(benchmark::State &state)
{
    const Tree &tree = treeOf(int(state.range(0)));
    for (auto _ : state) {
        QuillMarigoldSearchFilter filter;
        benchmark::DoNotOptimize(filter.apply(*tree.root, QStringLiteral("zebra crossing")));
    }
}

BENCHMARK(BM_FilterMatching)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FilterNotMatching)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FirstFilterRun)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

} // namespace

int main(int argc, char **argv)
{
    return bench::runWithRatios(argc, argv, [](const bench::RatioReporter &r) {
        for (const auto &[entries, goal] : {std::pair{10000, 0.016}, std::pair{100000, 0.100}}) {
            const std::string n = std::to_string(entries);
            bench::printRatio("matching/goal " + n, r.seconds("BM_FilterMatching/" + n) / goal);
            bench::printRatio("not-matching/goal " + n, r.seconds("BM_FilterNotMatching/" + n) / goal);
            bench::printRatio("kept-texts/notes " + n, r.counter("BM_FilterNotMatching/" + n, "keptMB") /
                                                           r.counter("BM_FilterNotMatching/" + n, "notesMB"));
        }
    });
}
