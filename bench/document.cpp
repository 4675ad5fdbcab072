// Writing and reading whole documents of 1 000, 10 000 and 100 000 entries, beside the work that the
// format makes unavoidable on the same payload: zlib level 9 and Blowfish-CBC for a write, inflating
// and decrypting for a read. The read also reports its peak of heap memory beyond the file and
// the tree it leaves behind, per byte of file. Figures: the time of a write and of a read over that
// single-threaded mandatory work (ratio write/mandatory 10000 0.31), and the part of a save that
// holds the main thread (its snapshot) over the same.
#include "DocumentCorpus.h"
#include "document/CipherRegistryProvider.h"
#include "document/QuillMarigoldDocument.h"
#include "platform/archive/Archiver.h"
#include "store/BlowfishCipher.h"

#include "HeapAccounting.h"
#include "RatioReporter.h"

#include <QtEndian>

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <zlib.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>

namespace
{

using benchcorpus::password;

struct Fixture {
    std::unique_ptr<QuillMarigoldDocument> document;
    QByteArray file;
};

Fixture &fixture(int entries)
{
    static std::map<int, Fixture> made;
    Fixture &f = made[entries];
    if (!f.document) {
        cipherregistryprovider::setCipherDictionary(standardCipherDictionary());
        f.document = std::make_unique<QuillMarigoldDocument>();
        f.document->setPassword(password);
        benchcorpus::fillTree(f.document->rootSecret(), entries);
        f.file = *f.document->encodeDocument();
    }
    return f;
}

void BM_WriteDocument(benchmark::State &state)
{
    Fixture &f = fixture(int(state.range(0)));
    for (auto _ : state) {
        std::optional<QByteArray> file = f.document->encodeDocument();
        if (!file)
            state.SkipWithError("write failed");
        benchmark::DoNotOptimize(file->constData());
    }
    state.counters["file_bytes"] = double(f.file.size());
}

// What a save holds the main thread for: the snapshot of the tree (its archive) and the key; the
// rest runs on the save's worker.
void BM_SaveSnapshot(benchmark::State &state)
{
    Fixture &f = fixture(int(state.range(0)));
    for (auto _ : state) {
        const std::shared_ptr<DocumentFile::Snapshot> snapshot = f.document->snapshotDocument();
        if (!snapshot)
            state.SkipWithError("snapshot failed");
        benchmark::DoNotOptimize(snapshot.get());
    }
}

// zlib level 9 of the same tree and page-setup archives, then Blowfish-CBC of the tree.
void BM_WriteMandatoryWork(benchmark::State &state)
{
    Fixture &f = fixture(int(state.range(0)));
    const QByteArray tree = platform::archive::Archiver::archivedDataWithRootObject(f.document->rootSecret());
    const QByteArray print = f.document->printInfo().archivedData();
    for (auto _ : state) {
        QByteArray compressed(qsizetype(compressBound(uLong(tree.size()))), Qt::Uninitialized);
        uLongf size = uLongf(compressed.size());
        compress2(reinterpret_cast<Bytef *>(compressed.data()), &size,
                  reinterpret_cast<const Bytef *>(tree.constData()), uLong(tree.size()), 9);
        QByteArray compressedPrint(qsizetype(compressBound(uLong(print.size()))), Qt::Uninitialized);
        uLongf printSize = uLongf(compressedPrint.size());
        compress2(reinterpret_cast<Bytef *>(compressedPrint.data()), &printSize,
                  reinterpret_cast<const Bytef *>(print.constData()), uLong(print.size()), 9);
        auto cipher = BlowfishCipher::initEncrypt(true, 0x11C0, password);
        QByteArray out(cipher->cipherSizeForPlainSize(int32_t(size)), Qt::Uninitialized);
        cipher->encryptData(reinterpret_cast<const uint8_t *>(compressed.constData()), int32_t(size),
                            reinterpret_cast<uint8_t *>(out.data()));
        benchmark::DoNotOptimize(out.constData());
    }
}

void BM_ReadDocument(benchmark::State &state)
{
    Fixture &f = fixture(int(state.range(0)));
    double transientPerFileByte = 0;
    for (auto _ : state) {
        QuillMarigoldDocument reader;
        reader.setPassword(password);
        const long long before = heapInUse.load();
        heapPeak.store(before);
        if (reader.parseDocument(f.file) != ReadStatus::Ok)
            state.SkipWithError("read failed");
        const long long after = heapInUse.load(); // holds the new tree and page setup
        transientPerFileByte = double(heapPeak.load() - after) / double(f.file.size());
        benchmark::DoNotOptimize(reader.rootSecret().get());
    }
    state.counters["file_bytes"] = double(f.file.size());
    state.counters["peak_beyond_tree_per_file_byte"] = transientPerFileByte;
}

// Blowfish-CBC decryption of the tree payload and inflating it.
void BM_ReadMandatoryWork(benchmark::State &state)
{
    Fixture &f = fixture(int(state.range(0)));
    const quint32 plainSize = qFromBigEndian<quint32>(f.file.constData() + 26);
    for (auto _ : state) {
        auto cipher = BlowfishCipher::initEncrypt(false, 0x11C0, password);
        uint8_t check[16];
        cipher->decryptData(reinterpret_cast<const uint8_t *>(f.file.constData() + 54), check, 16);
        QByteArray plain(qsizetype(plainSize), Qt::Uninitialized);
        cipher->decryptData(reinterpret_cast<const uint8_t *>(f.file.constData() + 70),
                            reinterpret_cast<uint8_t *>(plain.data()), int32_t(plainSize));
        uLongf length = qFromBigEndian<quint32>(plain.constData());
        QByteArray tree(qsizetype(length), Qt::Uninitialized);
        uncompress(reinterpret_cast<Bytef *>(tree.data()), &length,
                   reinterpret_cast<const Bytef *>(plain.constData() + 4), uLong(plain.size() - 4));
        benchmark::DoNotOptimize(tree.constData());
    }
}

void sizes(benchmark::internal::Benchmark *b)
{
    b->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
}

BENCHMARK(BM_WriteDocument)->Apply(sizes);
BENCHMARK(BM_WriteMandatoryWork)->Apply(sizes);
BENCHMARK(BM_SaveSnapshot)->Apply(sizes);
BENCHMARK(BM_ReadDocument)->Apply(sizes);
BENCHMARK(BM_ReadMandatoryWork)->Apply(sizes);

} // namespace

int main(int argc, char **argv)
{
    return bench::runWithRatios(argc, argv, [](const bench::RatioReporter &r) {
        for (const char *entries : {"1000", "10000", "100000"}) {
            const std::string n = entries;
            bench::printRatio("write/mandatory " + n,
                              r.timeRatio("BM_WriteDocument/" + n, "BM_WriteMandatoryWork/" + n));
            bench::printRatio("save-main-thread/mandatory " + n,
                              r.timeRatio("BM_SaveSnapshot/" + n, "BM_WriteMandatoryWork/" + n));
            bench::printRatio("read/mandatory " + n,
                              r.timeRatio("BM_ReadDocument/" + n, "BM_ReadMandatoryWork/" + n));
        }
    });
}
