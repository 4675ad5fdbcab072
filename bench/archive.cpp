// Archiving and decoding a generated tree of 10 000 entries with 2 KiB notes, beside the zlib work
// a save and an open do on the same archive anyway (level 9, inflating). Figures: archiving over
// deflating, decoding over inflating.
#include "platform/archive/Archiver.h"
#include "store/QuillMarigoldUnarchiver.h"
#include "store/RootSecret.h"

#include "RatioReporter.h"

#include <benchmark/benchmark.h>

#include <zlib.h>

namespace
{

// Builds the same tree on each call, 100 folders of 100 entries, so the four benchmarks work on
// equal input though each makes its own.
RootSecret::Ptr generatedTree()
{
    auto root = std::make_shared<RootSecret>();
    root->setSortMode(0);
    // The pattern is 34 characters long; taking i modulo 34 repeats it without its terminating
    // zero byte.
    QByteArray note(2048, '\0');
    for (int i = 0; i < note.size(); ++i)
        note[i] = char("{\\rtf1 lorem ipsum dolor sit amet}"[i % 34]);
    for (int f = 0; f < 100; ++f) {
        auto folder = std::make_shared<Secret>(true, QStringLiteral("Folder %1").arg(f));
        root->addChild(folder);
        for (int e = 0; e < 100; ++e) {
            auto entry = std::make_shared<Secret>(false, QStringLiteral("Entry %1.%2").arg(f).arg(e));
            // Should the previous entry still share the array's bytes, this write detaches the
            // array first and leaves that entry's note as it was. e restarts at 0 in each folder.
            note[0] = char(e); // distinct notes, as real ones are
            entry->setRTFDData(note);
            folder->addChild(entry);
        }
    }
    // Index 50 exists at both levels because each holds 100 children; with 50 or fewer this lookup
    // would have to move too.
    root->setSelectedSecret(root->childAtIndex(50, false)->childAtIndex(50, false));
    return root;
}

void BM_ArchiveTree(benchmark::State &state)
{
    const RootSecret::Ptr root = generatedTree();
    qint64 size = 0;
    for (auto _ : state) {
        const QByteArray data = platform::archive::Archiver::archivedDataWithRootObject(root);
        size = data.size();
        benchmark::DoNotOptimize(data.constData());
    }
    state.SetBytesProcessed(state.iterations() * size);
    state.counters["archive_bytes"] = double(size);
}
BENCHMARK(BM_ArchiveTree)->Unit(benchmark::kMillisecond);

// The archive is made once, outside the timing. The decoder and the decoded tree are local to the
// loop body, so destroying them counts towards the time as well.
void BM_DecodeTree(benchmark::State &state)
{
    const QByteArray data = platform::archive::Archiver::archivedDataWithRootObject(generatedTree());
    for (auto _ : state) {
        QuillMarigoldUnarchiver coder(data, 336);
        RootSecret::Ptr root = coder.decodeRootSecret();
        // RatioReporter drops a run marked like this, so its ratio becomes NaN and no line is
        // printed for it.
        if (!root)
            state.SkipWithError("decoding failed");
        benchmark::DoNotOptimize(root.get());
    }
    state.SetBytesProcessed(state.iterations() * data.size());
}
BENCHMARK(BM_DecodeTree)->Unit(benchmark::kMillisecond);

QByteArray deflated(const QByteArray &data)
{
    // length goes in as the capacity, zlib's worst case for this input, and comes back as the
    // bytes written, to which the buffer is then cut.
    uLongf length = compressBound(uLong(data.size()));
    QByteArray out(qsizetype(length), Qt::Uninitialized);
    compress2(reinterpret_cast<Bytef *>(out.data()), &length,
              reinterpret_cast<const Bytef *>(data.constData()), uLong(data.size()), 9);
    out.truncate(qsizetype(length));
    return out;
}

void BM_DeflateArchive(benchmark::State &state)
{
    const QByteArray data = platform::archive::Archiver::archivedDataWithRootObject(generatedTree());
    for (auto _ : state)
        benchmark::DoNotOptimize(deflated(data).constData());
    state.SetBytesProcessed(state.iterations() * data.size());
}
BENCHMARK(BM_DeflateArchive)->Unit(benchmark::kMillisecond);

void BM_InflateArchive(benchmark::State &state)
{
    const QByteArray data = platform::archive::Archiver::archivedDataWithRootObject(generatedTree());
    const QByteArray stream = deflated(data);
    for (auto _ : state) {
        QByteArray out(data.size(), Qt::Uninitialized);
        // uncompress overwrites length with the size it produced, so it is set anew for each
        // iteration. The stream carries no length of its own; the capacity comes from the archive
        // at hand.
        uLongf length = uLongf(out.size());
        uncompress(reinterpret_cast<Bytef *>(out.data()), &length,
                   reinterpret_cast<const Bytef *>(stream.constData()), uLong(stream.size()));
        benchmark::DoNotOptimize(out.constData());
    }
    state.SetBytesProcessed(state.iterations() * data.size());
}
BENCHMARK(BM_InflateArchive)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // The names must match the benchmark functions, or the lookup yields NaN and the line is
    // missing. Archiving in 20 ms beside deflating in 80 ms prints 0.250. The 10000 is fixed text
    // and has to follow the loops in generatedTree.
    return bench::runWithRatios(argc, argv, [](const bench::RatioReporter &r) {
        bench::printRatio("archive/deflate9 10000", r.timeRatio("BM_ArchiveTree", "BM_DeflateArchive"));
        bench::printRatio("decode/inflate 10000", r.timeRatio("BM_DecodeTree", "BM_InflateArchive"));
    });
}
