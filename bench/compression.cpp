// Our payload compression against the bare zlib calls the format is defined by, on archive-like
// payloads: compression (in blocks on the free threads past 128 KiB) against one compress2 call,
// in time and in size, and inflating against one uncompress call.
#include "store/OxelNSDataCompression.h"

#include "RatioReporter.h"

#include <benchmark/benchmark.h>

#include <QtEndian>

#include <zlib.h>

#include <random>

namespace
{

// Resembles a non-keyed archive of a notes tree: class and field names repeat among note text,
// dates and a share of binary attachment bytes that hardly compress.
QByteArray archiveLikePayload(qsizetype size)
{
    // The fixed seed gives the same bytes in each run of the program, so compressed sizes can be
    // compared between runs.
    std::mt19937 rng(42);
    // Tokens are appended as C strings, so a zero byte inside one would cut it short.
    static const char *tokens[] = {"\x04\x0bstreamtyped\x81\xe8\x03\x84\x01@\x84\x84\x84",
                                   "Secret",
                                   "RootSecret",
                                   "NSObject",
                                   "NSMutableArray",
                                   "NSString",
                                   "NSData",
                                   "NSDate",
                                   "\x85\x92\x84",
                                   "\x86\x84\x02iI\x01",
                                   "Meeting notes",
                                   "password: ",
                                   "https://example.org/",
                                   "The quick brown fox jumps over the lazy dog. "};
    QByteArray out;
    out.reserve(size);
    while (out.size() < size) {
        const unsigned pick = rng() % 100;
        // One round in a hundred adds 32 to 255 random bytes, about 144 on average, where the
        // other rounds add about 14. Binary data thus makes up roughly a tenth of the payload.
        if (pick < 1) {
            for (int i = 0, n = 32 + int(rng() % 224); i < n; ++i)
                out += char(rng());
        } else {
            out += tokens[rng() % std::size(tokens)];
            // A random letter after each token varies what follows it, so that long matches across
            // several tokens stay rare.
            out += char('a' + rng() % 26);
        }
    }
    // The last piece may run past the end; the cut makes the payload exactly the size asked for.
    out.truncate(size);
    return out;
}

// The first call builds both payloads, whichever is asked for, so it has to come before a timing
// loop. Any argument but 1 selects the 16 MiB one. With the same seed, the small payload equals
// the first MiB of the large one.
const QByteArray &payload(int mib)
{
    static const QByteArray one = archiveLikePayload(1 << 20);
    static const QByteArray sixteen = archiveLikePayload(16 << 20);
    return mib == 1 ? one : sixteen;
}

void OursCompress(benchmark::State &state)
{
    const QByteArray &data = payload(int(state.range(0)));
    // Keeps the size of the last result for the counter, which main looks up by name for the size
    // ratio.
    qsizetype size = 0;
    for (auto _ : state) {
        const auto compressed = OxelNSDataCompression::compressedDataWithData(data, 9);
        if (!compressed)
            state.SkipWithError("compression failed");
        size = compressed->size();
        benchmark::DoNotOptimize(compressed->constData());
    }
    state.SetBytesProcessed(state.iterations() * data.size());
    state.counters["compressed_bytes"] = double(size);
}

void ZlibCompress(benchmark::State &state)
{
    const QByteArray &data = payload(int(state.range(0)));
    qsizetype size = 0;
    for (auto _ : state) {
        uLongf length = compressBound(uLong(data.size()));
        // Leaves 4 bytes ahead of the stream for the uncompressed length, so both sides' sizes
        // include the same prefix.
        QByteArray out(4 + qsizetype(length), Qt::Uninitialized);
        compress2(reinterpret_cast<Bytef *>(out.data() + 4), &length,
                  reinterpret_cast<const Bytef *>(data.constData()), uLong(data.size()), 9);
        out.truncate(4 + qsizetype(length));
        // The length is stored big-endian: 1 MiB is 0x00100000, giving the bytes 00 10 00 00.
        qToBigEndian<quint32>(quint32(data.size()), out.data());
        size = out.size();
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(state.iterations() * data.size());
    state.counters["compressed_bytes"] = double(size);
}

void OursUncompress(benchmark::State &state)
{
    const QByteArray &data = payload(int(state.range(0)));
    // Compressed once before the timing. ZlibUncompress inflates a stream made by the same call,
    // so the two differ in the inflating code alone.
    const QByteArray compressed = *OxelNSDataCompression::compressedDataWithData(data, 9);
    for (auto _ : state)
        benchmark::DoNotOptimize(OxelNSDataCompression::uncompressedDataWithData(compressed));
    state.SetBytesProcessed(state.iterations() * data.size());
}

void ZlibUncompress(benchmark::State &state)
{
    const QByteArray &data = payload(int(state.range(0)));
    const QByteArray compressed = *OxelNSDataCompression::compressedDataWithData(data, 9);
    for (auto _ : state) {
        // The prefix tells how large the output buffer must be; the zlib stream starts right after
        // it, at offset 4.
        const quint32 length = qFromBigEndian<quint32>(compressed.constData());
        QByteArray out(qsizetype(length), Qt::Uninitialized);
        // uncompress takes the capacity here and writes back the size produced, hence a copy
        // beside length.
        uLongf outLength = length;
        uncompress(reinterpret_cast<Bytef *>(out.data()), &outLength,
                   reinterpret_cast<const Bytef *>(compressed.constData() + 4), uLong(compressed.size() - 4));
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(state.iterations() * data.size());
}

} // namespace

// Wall-clock time: our compression works on other threads too.
BENCHMARK(OursCompress)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();
// Arg gives the payload size in MiB and becomes part of the name that main looks up, as in
// ZlibCompress/16. UseRealTime adds a suffix to the displayed name, but RatioReporter leaves it
// out of its keys.
BENCHMARK(ZlibCompress)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(OursUncompress)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ZlibUncompress)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    return bench::runWithRatios(argc, argv, [](const bench::RatioReporter &r) {
        // These strings must match the Arg values above, or the lookups find nothing and no line
        // is printed.
        for (const char *mib : {"1", "16"}) {
            const std::string size = std::string(mib) + "MiB";
            const std::string ours = std::string("OursCompress/") + mib;
            const std::string zlib = std::string("ZlibCompress/") + mib;
            bench::printRatio("compress " + size + " time ours/compress2", r.timeRatio(ours, zlib));
            // Above 1 means our output is larger: 303 000 bytes against 300 000 print 1.010.
            // Unlike the time ratios, this one does not depend on the machine's load.
            bench::printRatio("compress " + size + " size ours/compress2",
                              r.counter(ours, "compressed_bytes") / r.counter(zlib, "compressed_bytes"));
            bench::printRatio(
                "uncompress " + size + " time ours/uncompress",
                r.timeRatio(std::string("OursUncompress/") + mib, std::string("ZlibUncompress/") + mib));
        }
    });
}
