// Collecting, exporting and importing a generated tree of 100 folders of 100 entries, each
// collection and filter holding every secret, so that a quadratic step would show at once.
// Figures: each over archiving the same tree, the document's own way of writing it out.
#include "platform/archive/Archiver.h"
#include "store/RootSecret.h"
#include "store/SecretEnumerator.h"

#include "RatioReporter.h"

#include <benchmark/benchmark.h>

namespace
{

// Builds a new tree at each call: 100 folders times 100 entries give 10 000 entries, each with a
// 256-byte note. Each benchmark that calls it does so before its timed loop, so making the tree is
// not measured.
RootSecret::Ptr generatedTree()
{
    auto root = std::make_shared<RootSecret>();
    root->setSortMode(0);
    const QByteArray note(256, 'x');
    for (int f = 0; f < 100; ++f) {
        auto folder = std::make_shared<Secret>(true, QStringLiteral("Folder %1").arg(f));
        root->addChild(folder);
        for (int e = 0; e < 100; ++e) {
            auto entry = std::make_shared<Secret>(false, QStringLiteral("Entry %1.%2").arg(f).arg(e));
            entry->setRTFDData(note);
            folder->addChild(entry);
        }
    }
    return root;
}

// The enumerator is made anew in each round, so the first pass starts from an empty collection and
// the second offers it the same secrets again. The time therefore includes meeting 10 000 entries
// that were already offered.
void BM_CollectTwice(benchmark::State &state)
{
    const RootSecret::Ptr root = generatedTree();
    for (auto _ : state) {
        SecretEnumerator enumerator;
        enumerator.addSecretsFrom(root, true, false, false, true);
        enumerator.addSecretsFrom(root, true, false, false, true);
        benchmark::DoNotOptimize(enumerator.entryCount());
    }
}
BENCHMARK(BM_CollectTwice)->Unit(benchmark::kMillisecond);

// Collecting happens once, before the loop, so only the export is timed.
void BM_ExportFiltered(benchmark::State &state)
{
    const RootSecret::Ptr root = generatedTree();
    SecretEnumerator enumerator;
    enumerator.addSecretsFrom(root, true, false, false, true);
    for (auto _ : state) {
        auto top = root->exportWithSecretsOfArray(enumerator.secretArray());
        benchmark::DoNotOptimize(top.get());
    }
}
BENCHMARK(BM_ExportFiltered)->Unit(benchmark::kMillisecond);

// One folder of 10 000 entries listed in descending number order.
void BM_ImportWideFolder(benchmark::State &state)
{
    using namespace platform::cf;
    auto key = [](const char *text) {
        return Owned<StringRef>(stringCreateWithCString(text, kStringEncodingUTF8));
    };
    // These handles are locals of the function and so outlive the loops below, which pass the bare
    // references from get().
    const auto children = key("Children"), number = key("Number"), format = key("DataFormat"),
               data = key("Data"), version = key("QuillMarigoldExportVersion"), secrets = key("Secrets");
    Owned<StringRef> rtf(stringCreateWithCString("rtf", kStringEncodingUTF8));
    Owned<DataRef> note(dataCreateWithQByteArray(QByteArray(256, 'x')));
    Owned<MutableArrayRef> entries(arrayCreateMutable());
    // Counts from 10000 down to 1, so the first entry in the array carries the highest number. The
    // count equals that of the generated tree, which keeps the ratio to archiving a comparison of
    // equal numbers of entries.
    for (int e = 10000; e > 0; --e) {
        Owned<MutableDictionaryRef> entry(dictionaryCreateMutable());
        Owned<NumberRef> n(numberCreateInt64(e));
        dictionarySetValue(entry.get(), number.get(), n.get());
        dictionarySetValue(entry.get(), format.get(), rtf.get());
        dictionarySetValue(entry.get(), data.get(), note.get());
        arrayAppendValue(entries.get(), entry.get());
    }
    Owned<MutableDictionaryRef> folder(dictionaryCreateMutable());
    dictionarySetValue(folder.get(), children.get(), entries.get());
    Owned<MutableDictionaryRef> top(dictionaryCreateMutable());
    dictionarySetValue(top.get(), version.get(), rtf.get());
    dictionarySetValue(top.get(), secrets.get(), folder.get());
    // Every round imports the same dictionaries, built once above, so the rounds are comparable
    // only as long as an import leaves them unchanged.
    for (auto _ : state) {
        Secret::Ptr imported = Secret::initWithImporting(top.get());
        benchmark::DoNotOptimize(imported.get());
    }
}
BENCHMARK(BM_ImportWideFolder)->Unit(benchmark::kMillisecond);

void BM_ArchiveTree(benchmark::State &state)
{
    const RootSecret::Ptr root = generatedTree();
    // The archived data is a temporary that lives until the end of this statement, so the pointer
    // is valid while it is used.
    for (auto _ : state)
        benchmark::DoNotOptimize(platform::archive::Archiver::archivedDataWithRootObject(root).constData());
}
BENCHMARK(BM_ArchiveTree)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return bench::runWithRatios(argc, argv, [](const bench::RatioReporter &r) {
        // Each name serves twice: "CollectTwice" is printed as "CollectTwice/archive 10000" and
        // looked up as "BM_CollectTwice", so it must match a registered function. The 10000 is
        // plain text and does not follow the sizes used above.
        for (const char *figure : {"CollectTwice", "ExportFiltered", "ImportWideFolder"})
            bench::printRatio(std::string(figure) + "/archive 10000",
                              r.timeRatio(std::string("BM_") + figure, "BM_ArchiveTree"));
    });
}
