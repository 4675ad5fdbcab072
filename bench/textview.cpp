// The entry text view: recognising the addresses of a typical (20 KB) and a large (2 MB) note, and
// showing a typical entry (reading its stored text, then recognising its links, then the first paint).
#include "document/QuillMarigoldTextView.h"
#include "platform/text/RichText.h"

#include "RatioReporter.h"
#include "bench/BenchApplication.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTextCursor>
#include <QTextDocument>

namespace
{

// Stored RTFD of a note of about the given size: account lines with a web address, a mail
// address and a "www." address each, and words around them.
QByteArray noteOfSize(qsizetype bytes)
{
    qmbench::ensureApplication<QApplication>();
    QTextDocument doc;
    QTextCursor c(&doc);
    QTextCharFormat plain;
    plain.setFontPointSize(12);
    QTextCharFormat bold = plain;
    bold.setFontWeight(QFont::Bold);
    int n = 0;
    QByteArray rtfd;
    while (true) {
        for (int i = 0; i < 10; ++i, ++n) {
            c.insertText(QStringLiteral("Account %1: ").arg(n), bold);
            c.insertText(QStringLiteral("user jane.doe, login at https://example.org/login?id=%1 or mail "
                                        "support@example.org, see also www.example.com/help for the "
                                        "password rules and <http://status.example.net> now.")
                             .arg(n),
                         plain);
            c.insertBlock();
        }
        rtfd = platform::text::writeRtfd(doc);
        if (rtfd.size() >= bytes)
            return rtfd;
    }
}

void prepare(QuillMarigoldTextView &view)
{
    view.resize(600, 800);
    view.setURLAcceptorForTesting([](const QUrl &) { return true; });
}

void addURLs(benchmark::State &state, qsizetype bytes)
{
    const QByteArray note = noteOfSize(bytes);
    QuillMarigoldTextView view;
    prepare(view);
    view.replaceTextWithRTFD(note);
    std::size_t links = 0;
    for (auto _ : state) {
        state.PauseTiming();
        view.removeURLs();
        state.ResumeTiming();
        view.addURLs();
        links = view.displayLinks().size();
    }
    state.counters["links"] = double(links);
    state.counters["bytes"] = double(note.size());
}

void BM_AddURLs_20KB(benchmark::State &state)
{
    addURLs(state, 20 * 1024);
}
BENCHMARK(BM_AddURLs_20KB)->Unit(benchmark::kMillisecond);

void BM_AddURLs_2MB(benchmark::State &state)
{
    addURLs(state, 2 * 1024 * 1024);
}
BENCHMARK(BM_AddURLs_2MB)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_UpdateURLs_2MB(benchmark::State &state)
{
    const QByteArray note = noteOfSize(2 * 1024 * 1024);
    QuillMarigoldTextView view;
    prepare(view);
    view.replaceTextWithRTFD(note);
    view.addURLs();
    for (auto _ : state)
        view.updateURLs();
}
BENCHMARK(BM_UpdateURLs_2MB)->Unit(benchmark::kMillisecond)->Iterations(5);

// Reading the stored entry and recognising its links, as the document shows an entry.
void BM_ShowEntry_20KB(benchmark::State &state)
{
    const QByteArray note = noteOfSize(20 * 1024);
    QuillMarigoldTextView view;
    prepare(view);
    for (auto _ : state) {
        view.replaceTextWithRTFD(note);
        view.addURLs();
    }
    state.counters["links"] = double(view.displayLinks().size());
}
BENCHMARK(BM_ShowEntry_20KB)->Unit(benchmark::kMillisecond);

// The same, with the layout and the paint of the visible part that the first frame needs; without
// link recognition it is what the editor costs by itself.
void firstFrame(benchmark::State &state, bool withLinks)
{
    const QByteArray note = noteOfSize(20 * 1024);
    QuillMarigoldTextView view;
    prepare(view);
    view.show();
    for (auto _ : state) {
        view.replaceTextWithRTFD(note);
        if (withLinks)
            view.addURLs();
        benchmark::DoNotOptimize(view.viewport()->grab());
    }
}

void BM_ShowEntryFirstFrame_20KB(benchmark::State &state)
{
    firstFrame(state, true);
}
BENCHMARK(BM_ShowEntryFirstFrame_20KB)->Unit(benchmark::kMillisecond);

void BM_ShowEntryFirstFrameWithoutLinks_20KB(benchmark::State &state)
{
    firstFrame(state, false);
}
BENCHMARK(BM_ShowEntryFirstFrameWithoutLinks_20KB)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return bench::runWithRatios(argc, argv, [](const bench::RatioReporter &r) {
        // Showing a typical entry against the 16 ms of one frame at 60 Hz.
        bench::printRatio("showEntry/frame 20K", r.seconds("BM_ShowEntry_20KB") / 0.016);
        bench::printRatio(
            "firstFrame withLinks/withoutLinks 20K",
            r.timeRatio("BM_ShowEntryFirstFrame_20KB", "BM_ShowEntryFirstFrameWithoutLinks_20KB"));
        bench::printRatio("addURLs 2M/20K per byte",
                          (r.seconds("BM_AddURLs_2MB") / r.counter("BM_AddURLs_2MB", "bytes")) /
                              (r.seconds("BM_AddURLs_20KB") / r.counter("BM_AddURLs_20KB", "bytes")));
    });
}
