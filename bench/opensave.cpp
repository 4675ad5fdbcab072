// Opening a 10 000-entry document the way a user does (from the file on disk, through the locked
// window and the password sheet, until the outline shows its first row) and saving it (through the
// one save policy, synced to the disk), each beside the file format's own read and write of the
// same document in the same run; each road is a ratio of the format's work.
#include "DocumentCorpus.h"
#include "OpenFromDisk.h"
#include "RatioReporter.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <optional>

namespace
{

constexpr int kEntries = 10000;

struct Corpus {
    std::unique_ptr<QuillMarigoldDocument> document;
    QByteArray file;
    QTemporaryDir dir;
    QString path;
};

Corpus &corpus()
{
    static Corpus c;
    if (!c.document) {
        c.document = std::make_unique<QuillMarigoldDocument>();
        c.document->setPassword(benchcorpus::password);
        benchcorpus::fillTree(c.document->rootSecret(), kEntries);
        c.file = *c.document->encodeDocument();
        c.path = c.dir.filePath(QStringLiteral("corpus.quillmarigold"));
        QFile out(c.path);
        if (out.open(QIODevice::WriteOnly))
            out.write(c.file);
    }
    return c;
}

QuillMarigoldDocument *openToFirstRow(const QString &path)
{
    return qmbench::openToFirstRow(path, benchcorpus::password);
}

void BM_OpenFromDiskToFirstRow(benchmark::State &state)
{
    Corpus &c = corpus();
    for (auto _ : state) {
        QuillMarigoldDocument *document = openToFirstRow(c.path);
        if (!document) {
            state.SkipWithError("open failed");
            break;
        }
        state.PauseTiming();
        document->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}

void BM_FormatRead(benchmark::State &state)
{
    Corpus &c = corpus();
    for (auto _ : state) {
        QuillMarigoldDocument reader;
        reader.setPassword(benchcorpus::password);
        if (reader.parseDocument(c.file) != ReadStatus::Ok)
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(reader.rootSecret().get());
    }
}

void BM_SaveToDisk(benchmark::State &state)
{
    Corpus &c = corpus();
    QuillMarigoldDocument *document = openToFirstRow(c.path);
    if (!document) {
        state.SkipWithError("open failed");
        return;
    }
    for (auto _ : state) {
        document->updateChangeCount(platform::ui::ChangeKind::Done);
        // The save runs on its worker: the round ends when its completion has been told.
        std::optional<bool> saved;
        document->saveDocument([&saved](bool ok) { saved = ok; });
        while (!saved)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (!*saved) {
            state.SkipWithError("save failed");
            break;
        }
    }
    document->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void BM_FormatWrite(benchmark::State &state)
{
    Corpus &c = corpus();
    for (auto _ : state) {
        std::optional<QByteArray> file = c.document->encodeDocument();
        if (!file)
            state.SkipWithError("write failed");
        benchmark::DoNotOptimize(file->constData());
    }
}

} // namespace

BENCHMARK(BM_OpenFromDiskToFirstRow)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_FormatRead)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_SaveToDisk)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_FormatWrite)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

int main(int argc, char **argv)
{
    qmbench::useOffscreenPlatform();
    QApplication application(argc, argv);
    qmbench::setUpDocumentController();

    return bench::runWithRatios(argc, argv, [](const bench::RatioReporter &r) {
        bench::printRatio("open-to-first-row/format-read 10000",
                          r.timeRatio("BM_OpenFromDiskToFirstRow", "BM_FormatRead"));
        bench::printRatio("save-to-disk/format-write 10000", r.timeRatio("BM_SaveToDisk", "BM_FormatWrite"));
    });
}
