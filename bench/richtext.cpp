// Reading and writing RTF notes of typical (20 KB) and large (2 MB) size: into a document as the
// entry view shows it, as plain text as find and export read it, and written back. Figures: each
// over Qt's own rich-text reader or writer (HTML) on the same document; the note with a picture
// over the same note without it.
#include "platform/text/RichText.h"
#include "platform/text/FileWrapper.h"
#include "platform/text/PlainText.h"

#include "NoteCorpus.h"
#include "RatioReporter.h"
#include "bench/BenchApplication.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QTextCursor>
#include <QTextDocument>

#include <vector>

namespace
{

// A note like the ones users keep: paragraphs of mixed styles, accented text, links.
QByteArray noteOfSize(qsizetype bytes)
{
    // QTextDocument resolves fonts through the running application, so one must exist before the
    // first document is made. The benchmarks that build or read documents make the same call
    // before their first document.
    qmbench::ensureApplication<QGuiApplication>();
    QTextDocument doc;
    QTextCursor c(&doc);
    QTextCharFormat plain;
    plain.setFontFamilies({QStringLiteral("Helvetica")});
    plain.setFontPointSize(12);
    QTextCharFormat bold = plain;
    bold.setFontWeight(QFont::Bold);
    QTextCharFormat link = plain;
    link.setAnchor(true);
    link.setAnchorHref(QStringLiteral("https://example.org/account"));
    QTextCharFormat coloured = plain;
    coloured.setForeground(QColor(200, 30, 30));
    int n = 0;
    QByteArray rtf;
    // The size that counts is that of the written RTF, not of the typed text, so each round adds a
    // batch of 50 paragraphs and then writes the whole document again. The result is at least the
    // asked size, over it by less than one batch's worth, and never fewer than 50 paragraphs, even
    // for 0 bytes.
    while (true) {
        // n runs on across rounds while i restarts, so the second batch begins at "Account 50" and
        // no account number repeats.
        for (int i = 0; i < 50; ++i, ++n) {
            c.insertText(QStringLiteral("Account %1: ").arg(n), bold);
            c.insertText(QString::fromUtf8("user name jürgen.müller, password café ≤ 日本 "), plain);
            c.insertText(QStringLiteral("login page"), link);
            c.insertText(QStringLiteral(" note in colour\tand a tab."), coloured);
            c.insertBlock();
        }
        rtf = platform::text::writeRtf(doc);
        if (rtf.size() >= bytes)
            return rtf;
    }
}

// Built on the first call and kept until the process ends, so the reference stays valid and later
// callers read the very same bytes.
const QByteArray &note20k()
{
    static const QByteArray data = noteOfSize(20 * 1024);
    return data;
}

// Costly to build, since noteOfSize rewrites the growing document after each batch. The benchmark
// library may call a benchmark function several times to settle its iteration count, and the
// static keeps those calls from building the note again.
const QByteArray &note2m()
{
    static const QByteArray data = noteOfSize(2 * 1024 * 1024);
    return data;
}

// A 20 KB note with a photo-sized JPEG attachment, as serialized RTFD.
const QByteArray &rtfdWithPicture()
{
    static const QByteArray data = [] {
        QTextDocument doc;
        platform::text::readRtf(note20k(), doc);
        QImage photo(800, 600, QImage::Format_RGB32);
        // Every channel varies from pixel to pixel, so the JPEG does not shrink to next to nothing
        // as a flat colour would. At x = 300, y = 2 the colour is (44, 2, 88), the last from 600 %
        // 256.
        for (int y = 0; y < photo.height(); ++y)
            for (int x = 0; x < photo.width(); ++x)
                photo.setPixel(x, y, qRgb(x % 256, y % 256, (x * y) % 256));
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        // The buffer writes into jpeg itself and has to be open before save can use it as a
        // device.
        buffer.open(QIODevice::WriteOnly);
        photo.save(&buffer, "JPEG", 85);
        QTextCursor c(&doc);
        // A new cursor stands at position 0; without this move the picture would come before the
        // first paragraph instead of after the text.
        c.movePosition(QTextCursor::End);
        platform::text::insertAttachment(
            c, platform::text::FileWrapper{QStringLiteral("photo.jpg"), false, jpeg, {}});
        return platform::text::writeRtfd(doc);
    }();
    return data;
}

// The document is made and destroyed inside the loop, so both count in the time. readHtml does the
// same, which keeps the two comparable.
void readDocument(benchmark::State &state, const QByteArray &rtf)
{
    qmbench::ensureApplication<QGuiApplication>();
    for (auto _ : state) {
        QTextDocument doc;
        benchmark::DoNotOptimize(platform::text::readRtf(rtf, doc));
    }
    // Throughput is counted in RTF bytes read: 1000 iterations over a note of 20 480 bytes report
    // 20 480 000.
    state.SetBytesProcessed(qint64(state.iterations()) * rtf.size());
}

// No QTextDocument is made in this function. The callers build the note first, and that has
// already ensured the application.
void readPlainText(benchmark::State &state, const QByteArray &rtf)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(platform::text::plainTextOfRtf(rtf));
    state.SetBytesProcessed(qint64(state.iterations()) * rtf.size());
}

// The note is read once before the loop, so the time is that of writing alone. The bytes reported
// are those of the RTF given, not of the RTF written.
void writeDocument(benchmark::State &state, const QByteArray &rtf)
{
    qmbench::ensureApplication<QGuiApplication>();
    QTextDocument doc;
    platform::text::readRtf(rtf, doc);
    for (auto _ : state)
        benchmark::DoNotOptimize(platform::text::writeRtf(doc));
    state.SetBytesProcessed(qint64(state.iterations()) * rtf.size());
}

// The note is fetched as an argument, before the timed loop starts, so building it on first use
// stays out of the figure. The wrappers below rely on the same order.
void BM_ReadDocument20K(benchmark::State &s)
{
    readDocument(s, note20k());
}
void BM_ReadDocument2M(benchmark::State &s)
{
    readDocument(s, note2m());
}
void BM_PlainText20K(benchmark::State &s)
{
    readPlainText(s, note20k());
}
void BM_PlainText2M(benchmark::State &s)
{
    readPlainText(s, note2m());
}
void BM_Write20K(benchmark::State &s)
{
    writeDocument(s, note20k());
}
void BM_Write2M(benchmark::State &s)
{
    writeDocument(s, note2m());
}

// Qt's HTML of the document the RTF makes.
QString htmlOf(const QByteArray &rtf)
{
    qmbench::ensureApplication<QGuiApplication>();
    QTextDocument doc;
    platform::text::readRtf(rtf, doc);
    return doc.toHtml();
}

// The HTML comes from the same RTF that readDocument reads and is made before the loop, so only
// Qt's parsing into a fresh document is timed.
void readHtml(benchmark::State &state, const QByteArray &rtf)
{
    const QString html = htmlOf(rtf);
    for (auto _ : state) {
        QTextDocument doc;
        doc.setHtml(html);
        // setHtml returns nothing, so the character count serves as a result that depends on the
        // filled document.
        benchmark::DoNotOptimize(doc.characterCount());
    }
}

void writeHtml(benchmark::State &state, const QByteArray &rtf)
{
    qmbench::ensureApplication<QGuiApplication>();
    QTextDocument doc;
    platform::text::readRtf(rtf, doc);
    for (auto _ : state)
        benchmark::DoNotOptimize(doc.toHtml());
}

void BM_QtReadHtml20K(benchmark::State &s)
{
    readHtml(s, note20k());
}
void BM_QtReadHtml2M(benchmark::State &s)
{
    readHtml(s, note2m());
}
void BM_QtWriteHtml20K(benchmark::State &s)
{
    writeHtml(s, note20k());
}
void BM_QtWriteHtml2M(benchmark::State &s)
{
    writeHtml(s, note2m());
}

void BM_ReadRtfdWithPicture(benchmark::State &state)
{
    qmbench::ensureApplication<QGuiApplication>();
    const QByteArray &data = rtfdWithPicture();
    for (auto _ : state) {
        QTextDocument doc;
        benchmark::DoNotOptimize(platform::text::readRtfd(data, doc));
    }
    // These bytes include the picture, so this throughput does not compare with that of the plain
    // RTF notes.
    state.SetBytesProcessed(qint64(state.iterations()) * data.size());
}

void BM_WriteRtfdWithPicture(benchmark::State &state)
{
    qmbench::ensureApplication<QGuiApplication>();
    QTextDocument doc;
    platform::text::readRtfd(rtfdWithPicture(), doc);
    for (auto _ : state)
        benchmark::DoNotOptimize(platform::text::writeRtfd(doc));
}

// A short note as most entries are: the cost of a fresh document dominates.
void BM_ReadSmallNote(benchmark::State &state)
{
    qmbench::ensureApplication<QGuiApplication>();
    // Entry 0 of the colour table is the empty one before the first semicolon, so \cf1 selects the
    // red. \fs24 counts half points and means 12 point.
    const QByteArray rtf =
        "{\\rtf1\\ansi{\\fonttbl\\f0\\fswiss Helvetica;}{\\colortbl;\\red255\\green0\\blue0;}"
        "\\f0\\fs24 Hello {\\b bold} \\cf1 red\\par second line}";
    for (auto _ : state) {
        QTextDocument doc;
        benchmark::DoNotOptimize(platform::text::readRtf(rtf, doc));
    }
}

// The plain text of the large documents' typed notes, one after the other on one thread, into one
// buffer as the searches' cache reads them.
void BM_PlainTextOfTypedNotes(benchmark::State &state)
{
    std::vector<QByteArray> notes;
    qint64 bytes = 0;
    for (uint32_t i = 0; i < 1000; ++i) {
        notes.push_back(benchcorpus::note(i));
        bytes += notes.back().size();
    }
    QString text;
    for (auto _ : state) {
        for (const QByteArray &note : notes) {
            // The call below appends, so without this the text would pile up over all notes and
            // iterations. Truncating to 0 keeps the allocated memory, so the buffer soon stops
            // growing.
            text.truncate(0);
            benchmark::DoNotOptimize(platform::text::appendPlainTextOfData(note, false, text));
        }
    }
    state.SetBytesProcessed(qint64(state.iterations()) * bytes);
}

// A serialized wrapper of 100 000 members: reading is linear in their number.
void BM_ReadWrapperOfManyMembers(benchmark::State &state)
{
    platform::text::FileWrapper root;
    root.isDirectory = true;
    // Each member holds a single byte, so the time follows the number of members and not their
    // contents.
    for (int i = 0; i < state.range(0); ++i)
        root.children.push_back({QStringLiteral("member%1").arg(i), false, QByteArray("x"), {}});
    const QByteArray data = platform::text::writeSerializedFileWrapper(root);
    for (auto _ : state)
        benchmark::DoNotOptimize(platform::text::readSerializedFileWrapper(data));
    // Gives the size that Complexity() at the registration fits the measured times against.
    state.SetComplexityN(state.range(0));
}

} // namespace

BENCHMARK(BM_ReadSmallNote)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainTextOfTypedNotes)->Unit(benchmark::kMillisecond);
// Each Arg becomes part of the benchmark's name, as in "BM_ReadWrapperOfManyMembers/10000", and
// main looks the results up by those full names.
BENCHMARK(BM_ReadWrapperOfManyMembers)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_ReadDocument20K)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadDocument2M)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadRtfdWithPicture)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteRtfdWithPicture)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainText20K)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainText2M)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Write20K)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Write2M)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QtReadHtml20K)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QtReadHtml2M)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QtWriteHtml20K)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QtWriteHtml2M)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    return bench::runWithRatios(argc, argv, [](const bench::RatioReporter &r) {
        // The size is appended to the name stems, so "2M" looks up BM_ReadDocument2M and
        // BM_QtReadHtml2M. A benchmark renamed above has to be renamed here too.
        for (const char *size : {"20K", "2M"}) {
            const std::string n = size;
            bench::printRatio("readRtf/qtReadHtml " + n,
                              r.timeRatio("BM_ReadDocument" + n, "BM_QtReadHtml" + n));
            bench::printRatio("plainText/qtReadHtml " + n,
                              r.timeRatio("BM_PlainText" + n, "BM_QtReadHtml" + n));
            bench::printRatio("writeRtf/qtWriteHtml " + n, r.timeRatio("BM_Write" + n, "BM_QtWriteHtml" + n));
        }
        // The note with the picture is made from note20k, so the 20K runs are the ones that share
        // its text.
        bench::printRatio("readRtfdWithPicture/readRtf 20K",
                          r.timeRatio("BM_ReadRtfdWithPicture", "BM_ReadDocument20K"));
        bench::printRatio("writeRtfdWithPicture/writeRtf 20K",
                          r.timeRatio("BM_WriteRtfdWithPicture", "BM_Write20K"));
        // Ten times the members in a serialized wrapper: about ten times the time, not a hundred.
        bench::printRatio(
            "readWrapper 100000/10000 members",
            r.timeRatio("BM_ReadWrapperOfManyMembers/100000", "BM_ReadWrapperOfManyMembers/10000"));
    });
}
