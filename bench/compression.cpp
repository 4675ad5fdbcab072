// Our payload compression against the bare zlib calls it wraps, on archive-like payloads.
#include "store/OxelNSDataCompression.h"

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
    std::mt19937 rng(42);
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
        if (pick < 1) {
            for (int i = 0, n = 32 + int(rng() % 224); i < n; ++i)
                out += char(rng());
        } else {
            out += tokens[rng() % std::size(tokens)];
            out += char('a' + rng() % 26);
        }
    }
    out.truncate(size);
    return out;
}

const QByteArray &payload(int mib)
{
    static const QByteArray one = archiveLikePayload(1 << 20);
    static const QByteArray sixteen = archiveLikePayload(16 << 20);
    return mib == 1 ? one : sixteen;
}

void OursCompress(benchmark::State &state)
{
    const QByteArray &data = payload(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(OxelNSDataCompression::compressedDataWithData(data, 9));
    state.SetBytesProcessed(state.iterations() * data.size());
}

void ZlibCompress(benchmark::State &state)
{
    const QByteArray &data = payload(int(state.range(0)));
    for (auto _ : state) {
        uLongf length = compressBound(uLong(data.size()));
        QByteArray out(4 + qsizetype(length), Qt::Uninitialized);
        compress2(reinterpret_cast<Bytef *>(out.data() + 4), &length,
                  reinterpret_cast<const Bytef *>(data.constData()), uLong(data.size()), 9);
        out.truncate(4 + qsizetype(length));
        qToBigEndian<quint32>(quint32(data.size()), out.data());
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(state.iterations() * data.size());
}

void OursUncompress(benchmark::State &state)
{
    const QByteArray &data = payload(int(state.range(0)));
    const QByteArray compressed = *OxelNSDataCompression::compressedDataWithData(data, 9);
    state.counters["ratio"] = double(data.size()) / double(compressed.size());
    for (auto _ : state)
        benchmark::DoNotOptimize(OxelNSDataCompression::uncompressedDataWithData(compressed));
    state.SetBytesProcessed(state.iterations() * data.size());
}

void ZlibUncompress(benchmark::State &state)
{
    const QByteArray &data = payload(int(state.range(0)));
    const QByteArray compressed = *OxelNSDataCompression::compressedDataWithData(data, 9);
    for (auto _ : state) {
        const quint32 length = qFromBigEndian<quint32>(compressed.constData());
        QByteArray out(qsizetype(length), Qt::Uninitialized);
        uLongf outLength = length;
        uncompress(reinterpret_cast<Bytef *>(out.data()), &outLength,
                   reinterpret_cast<const Bytef *>(compressed.constData() + 4), uLong(compressed.size() - 4));
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(state.iterations() * data.size());
}

} // namespace

BENCHMARK(OursCompress)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK(ZlibCompress)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK(OursUncompress)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK(ZlibUncompress)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond);
