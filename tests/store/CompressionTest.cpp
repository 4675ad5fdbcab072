// The payload compression checked against zlib's own compress2 and uncompress, and the stream made
// of blocks against zlib and Python's zlib module in a process of its own.
#include "store/OxelNSDataCompression.h"
#include "support/ParamNames.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QScopeGuard>
#include <QThreadPool>
#include <QtEndian>

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <ostream>
#include <random>

namespace
{

using OxelNSDataCompression::compressedDataWithData;
using OxelNSDataCompression::uncompressedDataWithData;

QByteArray zlibCompress(const QByteArray &data, int level)
{
    uLongf length = compressBound(uLong(data.size()));
    QByteArray out(qsizetype(length), '\0');
    EXPECT_EQ(compress2(reinterpret_cast<Bytef *>(out.data()), &length,
                        reinterpret_cast<const Bytef *>(data.constData()), uLong(data.size()), level),
              Z_OK);
    out.truncate(qsizetype(length));
    return out;
}

QByteArray bigEndian32(quint32 value)
{
    QByteArray out(4, '\0');
    qToBigEndian(value, out.data());
    return out;
}

// The stored form with any length field the test wants in front of a zlib stream.
QByteArray withStatedLength(quint32 length, const QByteArray &stream)
{
    return bigEndian32(length) + stream;
}

// Text that compresses the way an archive of notes does: repeated class names and field tags among
// varying words.
QByteArray archiveLikeText(qsizetype size)
{
    std::mt19937 rng(7);
    QByteArray out;
    out.reserve(size);
    static const char *words[] = {"Secret",   "RootSecret", "NSString", "NSData", "title", "created",
                                  "modified", "note",       "password", "folder", "entry", "\x04\x0b"};
    while (out.size() < size) {
        out += words[rng() % std::size(words)];
        out += char(rng() % 256);
    }
    out.truncate(size);
    return out;
}

QByteArray randomBytes(qsizetype size)
{
    std::mt19937 rng(11);
    QByteArray out(size, '\0');
    for (auto &c : out)
        c = char(rng());
    return out;
}

struct CompressCase {
    const char *name;
    QByteArray data;
    int level;
};

class CompressAgainstZlib : public ::testing::TestWithParam<CompressCase>
{
};

TEST_P(CompressAgainstZlib, IsTheLengthThenCompress2Output)
{
    const auto &c = GetParam();
    const auto compressed = compressedDataWithData(c.data, c.level);
    ASSERT_TRUE(compressed.has_value());
    EXPECT_EQ(*compressed, withStatedLength(quint32(c.data.size()), zlibCompress(c.data, c.level)));

    // zlib itself must read the stream back to the original.
    uLongf length = uLongf(c.data.size());
    QByteArray inflated(c.data.size() + 1, '\0');
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef *>(inflated.data()), &length,
                         reinterpret_cast<const Bytef *>(compressed->constData() + 4),
                         uLong(compressed->size() - 4)),
              Z_OK);
    inflated.truncate(qsizetype(length));
    EXPECT_EQ(inflated, c.data);

    EXPECT_EQ(OxelNSDataCompression::compressedDataWithCompressionLevel(c.data, c.level), compressed);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, CompressAgainstZlib,
    ::testing::Values(CompressCase{"empty", QByteArray(), 9}, CompressCase{"oneByte", QByteArray("x"), 9},
                      CompressCase{"text", archiveLikeText(100000), 9},
                      CompressCase{"textLevel1", archiveLikeText(100000), 1},
                      CompressCase{"textStored", archiveLikeText(5000), 0},
                      CompressCase{"textDefault", archiveLikeText(5000), -1},
                      CompressCase{"random", randomBytes(70000), 9},
                      // The longest data that still takes compress2's road.
                      CompressCase{"zerosOneBlock",
                                   QByteArray(OxelNSDataCompression::parallelBlockSize, '\0'), 9}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Compression, EmptyDataIsFourZeroBytesAndTheEmptyStream)
{
    const auto compressed = compressedDataWithData(QByteArray(), 9);
    ASSERT_TRUE(compressed.has_value());
    // Level 9 header 78 DA, an empty final fixed block, Adler-32 of nothing (1).
    EXPECT_EQ(compressed->toHex(), QByteArray("0000000078da030000000001"));
    const auto back = uncompressedDataWithData(*compressed);
    ASSERT_TRUE(back.has_value());
    EXPECT_TRUE(back->isEmpty());
}

TEST(Compression, LevelsZlibRefusesGiveNoData)
{
    for (int level : {10, -2, 100})
        EXPECT_FALSE(compressedDataWithData(QByteArray("abc"), level).has_value()) << level;
}

// Python's zlib module in a process of its own reads the form: the stream must inflate whole,
// with its checksum, to exactly the stated length. No value when it refuses.
std::optional<QByteArray> pythonInflate(const QByteArray &form)
{
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"), QStringLiteral("import sys, zlib\n"
                                                       "form = sys.stdin.buffer.read()\n"
                                                       "out = zlib.decompress(form[4:])\n"
                                                       "assert int.from_bytes(form[:4], 'big') == len(out)\n"
                                                       "sys.stdout.buffer.write(out)\n")});
    if (!python.waitForStarted()) {
        ADD_FAILURE() << "python3 does not start; scripts/install-deps installs it";
        return std::nullopt;
    }
    python.write(form);
    python.closeWriteChannel();
    if (!python.waitForFinished(-1) || python.exitStatus() != QProcess::NormalExit ||
        python.exitCode() != 0) {
        ADD_FAILURE() << python.readAllStandardError().toStdString();
        return std::nullopt;
    }
    return python.readAllStandardOutput();
}

QByteArray zlibUncompress(const QByteArray &form)
{
    QByteArray out(qsizetype(qFromBigEndian<quint32>(form.constData())) + 1, '\0');
    uLongf length = uLongf(out.size());
    EXPECT_EQ(uncompress(reinterpret_cast<Bytef *>(out.data()), &length,
                         reinterpret_cast<const Bytef *>(form.constData() + 4), uLong(form.size() - 4)),
              Z_OK);
    out.truncate(qsizetype(length));
    return out;
}

struct BlockCase {
    const char *name;
    qsizetype size;
    qsizetype blockSize;
    int level;
};

void PrintTo(const BlockCase &c, std::ostream *os)
{
    *os << c.name;
}

constexpr qsizetype KiB = 1024;
constexpr qsizetype block = OxelNSDataCompression::parallelBlockSize;

// Lengths at the window (32 KiB) and the block; small blocks put many block edges, and dictionaries
// shorter than the window, into little data.
const BlockCase blockCases[] = {
    {"empty", 0, block, 9},
    {"oneByte", 1, block, 9},
    {"windowLessOne", 32 * KiB - 1, block, 9},
    {"window", 32 * KiB, block, 9},
    {"windowAndOne", 32 * KiB + 1, block, 9},
    {"blockLessOne", block - 1, block, 9},
    {"block", block, block, 9},
    {"blockAndOne", block + 1, block, 9},
    {"manyBlocks", 19 * block + 4321, block, 9},
    {"manyBlocksLevel1", 5 * block + 1, block, 1},
    {"manyBlocksDefaultLevel", 5 * block - 1, block, -1},
    {"smallBlocksAroundTheWindow", 32 * KiB + 1, 1 * KiB, 9},
    {"smallBlocksPastTheWindow", 100 * KiB, 3 * KiB + 7, 9},
    {"oneByteBlocks", 300, 1, 9},
};

class BlockStream : public ::testing::TestWithParam<BlockCase>
{
};

TEST_P(BlockStream, InflatesToTheSameBytesThroughZlibAndPython)
{
    const BlockCase &c = GetParam();
    const QByteArray data = archiveLikeText(c.size);
    const auto form = OxelNSDataCompression::compressedDataInBlocks(data, c.level, c.blockSize);
    ASSERT_TRUE(form.has_value());
    EXPECT_EQ(qFromBigEndian<quint32>(form->constData()), quint32(c.size));
    const QByteArray reference = zlibCompress(data, c.level);
    EXPECT_EQ(form->mid(4, 2), reference.left(2)) << "compress2's header";

    EXPECT_EQ(zlibUncompress(*form), data);
    EXPECT_EQ(uncompressedDataWithData(*form), data);
    EXPECT_EQ(pythonInflate(*form), data);

    // The payload form takes this road exactly when the data is longer than one block.
    if (c.blockSize == block) {
        const auto chosen = compressedDataWithData(data, c.level);
        ASSERT_TRUE(chosen.has_value());
        EXPECT_EQ(*chosen, c.size > block ? *form : withStatedLength(quint32(c.size), reference));
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, BlockStream, ::testing::ValuesIn(blockCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(BlockStream, EveryBlockSeesTheWindowBeforeIt)
{
    // A 20 KiB run that never compresses on its own, repeated: every match lies in the block before,
    // so without dictionaries each block would hold the run again.
    const QByteArray run = randomBytes(20 * KiB);
    const QByteArray data = run.repeated(40);
    const auto form = OxelNSDataCompression::compressedDataInBlocks(data, 9);
    ASSERT_TRUE(form.has_value());
    const qsizetype reference = zlibCompress(data, 9).size();
    const qsizetype blocks = (data.size() + block - 1) / block;
    EXPECT_LE(form->size() - 4, reference + 16 * blocks) << "compress2: " << reference;
    EXPECT_EQ(zlibUncompress(*form), data);
    EXPECT_EQ(pythonInflate(*form), data);

    const QByteArray zeros(1 << 20, '\0');
    const auto zerosForm = compressedDataWithData(zeros, 9);
    ASSERT_TRUE(zerosForm.has_value());
    EXPECT_LE(zerosForm->size() - 4, zlibCompress(zeros, 9).size() + 32 * (zeros.size() / block));
    EXPECT_EQ(uncompressedDataWithData(*zerosForm), zeros);
}

TEST(BlockStream, RefusesWhatItCannotMake)
{
    const QByteArray data = archiveLikeText(1000);
    for (int level : {0, 10, -2})
        EXPECT_FALSE(OxelNSDataCompression::compressedDataInBlocks(data, level).has_value()) << level;
    EXPECT_FALSE(OxelNSDataCompression::compressedDataInBlocks(data, 9, 0).has_value());
    EXPECT_FALSE(OxelNSDataCompression::compressedDataInBlocks(data, 9, -1).has_value());
    // Stored data (level 0) stays on compress2 at any length.
    const QByteArray large = archiveLikeText(block + 1);
    EXPECT_EQ(compressedDataWithData(large, 0),
              withStatedLength(quint32(large.size()), zlibCompress(large, 0)));
}

TEST(Decompression, ReadsStreamsZlibMade)
{
    for (const QByteArray &data : {archiveLikeText(300000), randomBytes(20000), QByteArray("x")}) {
        for (int level : {0, 1, 6, 9}) {
            const auto back =
                uncompressedDataWithData(withStatedLength(quint32(data.size()), zlibCompress(data, level)));
            ASSERT_TRUE(back.has_value()) << level;
            EXPECT_EQ(*back, data);
            EXPECT_EQ(OxelNSDataCompression::uncompressedData(
                          withStatedLength(quint32(data.size()), zlibCompress(data, level))),
                      back);
        }
    }
}

// Zeros come close to deflate's best ratio, and inflate to far more than the first buffer holds.
TEST(Decompression, ReadsHighlyCompressedStreams)
{
    const QByteArray zeros(16 << 20, '\0');
    const auto back =
        uncompressedDataWithData(withStatedLength(quint32(zeros.size()), zlibCompress(zeros, 9)));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, zeros);
}

TEST(Decompression, ShortDataGivesNoData)
{
    for (const QByteArray &data :
         {QByteArray(), QByteArray("\0", 1), QByteArray(3, '\0'), QByteArray(4, '\0')})
        EXPECT_FALSE(uncompressedDataWithData(data).has_value()) << data.toHex().constData();
}

// A length field that disagrees with the stream must never answer data, whether the stream is longer
// (zlib stops with no room) or shorter (the tail would be bytes nobody wrote).
TEST(Decompression, StatedLengthMustMatchExactly)
{
    const QByteArray data = archiveLikeText(50000);
    const QByteArray stream = zlibCompress(data, 9);
    const quint32 n = quint32(data.size());
    for (quint32 stated : {0u, 1u, n - 1, n + 1, n * 2, n * 1000, 0xFFFFFFFFu})
        EXPECT_FALSE(uncompressedDataWithData(withStatedLength(stated, stream)).has_value()) << stated;

    const QByteArray empty = zlibCompress(QByteArray(), 9);
    EXPECT_FALSE(uncompressedDataWithData(withStatedLength(1, empty)).has_value());
}

// A length beyond what the stream could ever inflate to is refused before a buffer of that size is
// made; with the sanitizers a 4 GiB allocation here would abort the test.
TEST(Decompression, ImpossibleLengthIsRefusedUpFront)
{
    const QByteArray tinyStream = zlibCompress(QByteArray("hello"), 9);
    EXPECT_FALSE(uncompressedDataWithData(withStatedLength(0xFFFFFFF0u, tinyStream)).has_value());
    EXPECT_FALSE(uncompressedDataWithData(withStatedLength(0x80000000u, QByteArray(8, '\0'))).has_value());
}

TEST(Decompression, TruncatedStreamsGiveNoData)
{
    const QByteArray data = archiveLikeText(40000);
    const QByteArray stream = zlibCompress(data, 9);
    for (qsizetype keep : {qsizetype(0), qsizetype(1), qsizetype(2), stream.size() / 2, stream.size() - 4,
                           stream.size() - 1}) {
        const QByteArray cut = stream.left(keep);
        // zlib's own one-shot call agrees that the cut stream is broken.
        uLongf length = uLongf(data.size());
        QByteArray scratch(data.size(), '\0');
        EXPECT_NE(uncompress(reinterpret_cast<Bytef *>(scratch.data()), &length,
                             reinterpret_cast<const Bytef *>(cut.constData()), uLong(cut.size())),
                  Z_OK);
        EXPECT_FALSE(uncompressedDataWithData(withStatedLength(quint32(data.size()), cut)).has_value())
            << keep;
    }
}

TEST(Decompression, DamagedStreamsGiveNoData)
{
    const QByteArray data = archiveLikeText(40000);
    const QByteArray stream = zlibCompress(data, 9);
    struct Damage {
        const char *what;
        qsizetype offset;
    };
    for (const auto &damage :
         {Damage{"header", 0}, Damage{"header check", 1}, Damage{"checksum", stream.size() - 1},
          Damage{"checksum start", stream.size() - 4}}) {
        QByteArray broken = stream;
        broken[damage.offset] = char(broken[damage.offset] ^ 0x01);
        EXPECT_FALSE(uncompressedDataWithData(withStatedLength(quint32(data.size()), broken)).has_value())
            << damage.what;
    }

    // A gzip wrapper or raw deflate data is not the zlib format.
    z_stream zs{};
    ASSERT_EQ(deflateInit2(&zs, 9, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
    QByteArray gzip(int(deflateBound(&zs, uLong(data.size()))), '\0');
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    zs.avail_in = uInt(data.size());
    zs.next_out = reinterpret_cast<Bytef *>(gzip.data());
    zs.avail_out = uInt(gzip.size());
    ASSERT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
    gzip.truncate(qsizetype(zs.total_out));
    deflateEnd(&zs);
    EXPECT_FALSE(uncompressedDataWithData(withStatedLength(quint32(data.size()), gzip)).has_value());
    EXPECT_FALSE(uncompressedDataWithData(withStatedLength(quint32(data.size()), stream.mid(2))).has_value());
}

// The wrapper's header as zlib's inflater judges it: each variant is read exactly when zlib reads
// it, into the same bytes.
TEST(Decompression, HeadersAreJudgedAsZlibJudgesThem)
{
    const QByteArray data = archiveLikeText(60000);
    // A deflate stream of the given window, its header rewritten to name `cinfo`, the check bits
    // made right unless asked otherwise.
    const auto streamOf = [&](int windowBits, int cinfo, int method, bool dictionaryFlag, bool rightCheck) {
        z_stream zs{};
        EXPECT_EQ(deflateInit2(&zs, 9, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY), Z_OK);
        QByteArray out(int(deflateBound(&zs, uLong(data.size()))), '\0');
        zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
        zs.avail_in = uInt(data.size());
        zs.next_out = reinterpret_cast<Bytef *>(out.data());
        zs.avail_out = uInt(out.size());
        EXPECT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
        out.truncate(qsizetype(zs.total_out));
        deflateEnd(&zs);
        unsigned header =
            unsigned(cinfo << 12 | method << 8 | (quint8(out[1]) & 0xC0) | (dictionaryFlag ? 0x20 : 0));
        header += 31 - header % 31;
        if (!rightCheck)
            header ^= 1;
        out[0] = char(header >> 8);
        out[1] = char(header & 0xFF);
        return out;
    };
    struct Variant {
        const char *what;
        QByteArray stream;
    };
    const Variant variants[] = {
        {"32 KiB window", streamOf(15, 7, Z_DEFLATED, false, true)},
        {"512 byte window", streamOf(9, 1, Z_DEFLATED, false, true)},
        {"4 KiB window", streamOf(12, 4, Z_DEFLATED, false, true)},
        {"matches reach past the window named", streamOf(15, 1, Z_DEFLATED, false, true)},
        {"window above 32 KiB", streamOf(15, 8, Z_DEFLATED, false, true)},
        {"method other than deflate", streamOf(15, 7, 7, false, true)},
        {"preset dictionary asked for", streamOf(15, 7, Z_DEFLATED, true, true)},
        {"check bits wrong", streamOf(15, 7, Z_DEFLATED, false, false)},
    };
    for (const Variant &variant : variants) {
        SCOPED_TRACE(variant.what);
        uLongf length = uLongf(data.size());
        QByteArray viaZlib(data.size(), '\0');
        const bool zlibReads = uncompress(reinterpret_cast<Bytef *>(viaZlib.data()), &length,
                                          reinterpret_cast<const Bytef *>(variant.stream.constData()),
                                          uLong(variant.stream.size())) == Z_OK;
        const std::optional<QByteArray> ours =
            uncompressedDataWithData(withStatedLength(quint32(data.size()), variant.stream));
        EXPECT_EQ(ours.has_value(), zlibReads);
        if (ours && zlibReads) {
            EXPECT_TRUE(*ours == viaZlib);
        }
    }
}

// Bytes after the end of a whole stream are ignored, as zlib's uncompress ignores them.
TEST(Decompression, BytesAfterTheStreamAreIgnoredLikeZlib)
{
    const QByteArray data = archiveLikeText(10000);
    const QByteArray padded = zlibCompress(data, 9) + QByteArray("trailing garbage");
    uLongf length = uLongf(data.size());
    QByteArray viaZlib(data.size(), '\0');
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef *>(viaZlib.data()), &length,
                         reinterpret_cast<const Bytef *>(padded.constData()), uLong(padded.size())),
              Z_OK);
    const auto back = uncompressedDataWithData(withStatedLength(quint32(data.size()), padded));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, viaZlib);
}

// --- inflating piece by piece

// Hands out `form` in pieces of `pieceSize` bytes; `failAt` (a byte offset) makes the input stop
// giving pieces there, as a failing decryption would.
struct PieceInput {
    QByteArray form;
    qsizetype pieceSize;
    qsizetype failAt = -1;
    qsizetype position = 0;
    QByteArrayView operator()()
    {
        const qsizetype end = failAt >= 0 ? std::min(failAt, form.size()) : form.size();
        const qsizetype n = std::min(pieceSize, end - position);
        if (n <= 0)
            return {};
        const QByteArrayView piece(form.constData() + position, n);
        position += n;
        return piece;
    }
};

struct PieceCase {
    qsizetype pieceSize;
    qsizetype readSize;
};

void PrintTo(const PieceCase &c, std::ostream *os)
{
    *os << "pieces of " << c.pieceSize << " read " << c.readSize;
}

class InflaterPieces : public ::testing::TestWithParam<PieceCase>
{
};

TEST_P(InflaterPieces, GiveTheBytesZlibCompressed)
{
    const QByteArray data = archiveLikeText(300000) + randomBytes(70000);
    const QByteArray form = withStatedLength(quint32(data.size()), zlibCompress(data, 9));
    OxelNSDataCompression::Inflater inflater(PieceInput{form, GetParam().pieceSize}, form.size());
    ASSERT_TRUE(inflater.start());
    EXPECT_EQ(inflater.length(), quint32(data.size()));
    QByteArray out;
    while (inflater.bytesLeft() > 0) {
        QByteArray piece(std::min<qint64>(GetParam().readSize, inflater.bytesLeft()), '\0');
        ASSERT_TRUE(inflater.read(piece.data(), piece.size()));
        out += piece;
    }
    char beyond;
    EXPECT_FALSE(inflater.read(&beyond, 1));
    EXPECT_TRUE(inflater.finish());
    EXPECT_EQ(out, data);
}

INSTANTIATE_TEST_SUITE_P(Sizes, InflaterPieces,
                         ::testing::Values(PieceCase{1, 7}, PieceCase{3, 65536}, PieceCase{4096, 1},
                                           PieceCase{65536, 100000}, PieceCase{1 << 20, 370000}),
                         qmtest::PrintedName());

TEST(Inflater, FinishChecksWhatWasNotRead)
{
    const QByteArray data = archiveLikeText(200000);
    const QByteArray stream = zlibCompress(data, 9);

    // Whole and exact: finishing without reading a byte succeeds.
    const QByteArray whole = withStatedLength(quint32(data.size()), stream);
    OxelNSDataCompression::Inflater unread(PieceInput{whole, 1000}, whole.size());
    ASSERT_TRUE(unread.start());
    EXPECT_TRUE(unread.finish());

    // Damage near the end of the stream is found by finish() after an early read succeeded.
    QByteArray damaged = whole;
    damaged[damaged.size() - 3] = char(damaged[damaged.size() - 3] ^ 0x40);
    OxelNSDataCompression::Inflater late(PieceInput{damaged, 1000}, damaged.size());
    ASSERT_TRUE(late.start());
    char first[100];
    EXPECT_TRUE(late.read(first, sizeof first));
    EXPECT_FALSE(late.finish());
    EXPECT_TRUE(late.failed());

    // A stream longer than stated, and one shorter.
    for (const quint32 stated : {quint32(data.size() - 1), quint32(data.size() + 1)}) {
        const QByteArray form = withStatedLength(stated, stream);
        OxelNSDataCompression::Inflater wrong(PieceInput{form, 777}, form.size());
        ASSERT_TRUE(wrong.start());
        EXPECT_FALSE(wrong.finish()) << stated;
    }
}

TEST(Inflater, InputThatStopsFailsTheReadAndStaysFailed)
{
    const QByteArray data = randomBytes(50000);
    const QByteArray form = withStatedLength(quint32(data.size()), zlibCompress(data, 9));
    OxelNSDataCompression::Inflater inflater(PieceInput{form, 512, form.size() / 2}, form.size());
    ASSERT_TRUE(inflater.start());
    QByteArray out(data.size(), '\0');
    EXPECT_FALSE(inflater.read(out.data(), out.size()));
    EXPECT_TRUE(inflater.failed());
    EXPECT_FALSE(inflater.read(out.data(), 1));
    EXPECT_FALSE(inflater.finish());

    // The length field itself cut short, and a stated length the stream cannot hold.
    OxelNSDataCompression::Inflater cut(PieceInput{form, 1, 3}, form.size());
    EXPECT_FALSE(cut.start());
    const QByteArray impossible = withStatedLength(0xFFFFFFF0u, zlibCompress(QByteArray("x"), 9));
    OxelNSDataCompression::Inflater liar(PieceInput{impossible, 4096}, impossible.size());
    EXPECT_FALSE(liar.start());
}

// The form made as the data comes: fed in pieces of any size and deflated in batches of any
// number of blocks, it is byte for byte what the whole-buffer writer makes of the same data, and
// zlib inflates it; batch edges (one and two blocks a batch) fall on block edges, window copies
// included.
struct StreamCase {
    const char *name;
    qsizetype size;
    int level;
    qsizetype batchBlocks; // 0: the pool's threads
    qsizetype piece;       // the bytes of each add()
    int poolThreads = 0;   // the pool's threads while the case runs (0: as they are)
};

void PrintTo(const StreamCase &c, std::ostream *os)
{
    *os << c.name;
}

const StreamCase streamCases[] = {
    {"empty", 0, 9, 1, 1},
    {"oneByte", 1, 9, 1, 1},
    {"blockInBytePieces", block, 9, 1, 1},
    {"blockAndOneInOddPieces", block + 1, 9, 1, 4099},
    {"twoBlocksExactly", 2 * block, 9, 1, 65536},
    {"twoBlocksAndOne", 2 * block + 1, 9, 2, 7777},
    {"batchesOfOneBlock", 9 * block + 321, 9, 1, 100000},
    {"batchesOfTwoEndOnAnEdge", 8 * block, 9, 2, block},
    {"theDefaultBatchInOnePiece", 40 * block + 5, 9, 0, 40 * block + 5},
    // Two threads: batches of two blocks growing to eight as the stream passes 24, 32, 40 … blocks.
    {"defaultBatchesGrowWithTheStream", 75 * block + 11, 9, 0, 50000, 2},
    {"levelOneBatches", 5 * block + 3, 1, 2, 30001},
    {"defaultLevelBatches", 5 * block - 3, -1, 2, 30001},
    {"storedStaysWhole", 3 * block + 3, 0, 1, 5000},
};

class StreamedForm : public ::testing::TestWithParam<StreamCase>
{
};

TEST_P(StreamedForm, IsTheWholeBufferFormAndZlibInflatesIt)
{
    const StreamCase &c = GetParam();
    QThreadPool *pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    const auto restoreThreads = qScopeGuard([pool, threads] { pool->setMaxThreadCount(threads); });
    if (c.poolThreads > 0)
        pool->setMaxThreadCount(c.poolThreads);
    const QByteArray data = archiveLikeText(c.size);
    QByteArray streamed = bigEndian32(0);
    OxelNSDataCompression::Deflater deflater(
        c.level,
        [&streamed](QByteArrayView bytes) {
            streamed.append(bytes.data(), bytes.size());
            return true;
        },
        c.batchBlocks);
    for (qsizetype at = 0; at < data.size(); at += c.piece)
        ASSERT_TRUE(deflater.add(QByteArrayView(data).sliced(at, std::min(c.piece, data.size() - at))));
    const std::optional<quint32> length = deflater.finish();
    ASSERT_EQ(length, quint32(c.size));
    qToBigEndian(*length, streamed.data());

    const auto whole = compressedDataWithData(data, c.level);
    ASSERT_TRUE(whole.has_value());
    EXPECT_EQ(streamed, *whole);
    EXPECT_EQ(zlibUncompress(streamed), data);
    EXPECT_FALSE(deflater.add("x")) << "nothing goes after the end";
}

INSTANTIATE_TEST_SUITE_P(Pieces, StreamedForm, ::testing::ValuesIn(streamCases),
                         [](const auto &info) { return std::string(info.param.name); });

// An output that refuses stops the stream for good, whether it refuses the first bytes or the
// last; a level zlib refuses fails at the end as the whole-buffer writer does.
TEST(StreamedForm, AFailureIsFinal)
{
    const QByteArray data = archiveLikeText(6 * block);
    for (const int refuseAt : {1, 3, 8}) {
        int calls = 0;
        OxelNSDataCompression::Deflater deflater(
            9, [&](QByteArrayView) { return ++calls < refuseAt; }, 1);
        bool added = true;
        for (qsizetype at = 0; at < data.size() && added; at += block / 2)
            added = deflater.add(QByteArrayView(data).sliced(at, block / 2));
        EXPECT_FALSE(added && deflater.finish().has_value()) << refuseAt;
        EXPECT_TRUE(deflater.failed()) << refuseAt;
        EXPECT_FALSE(deflater.finish().has_value());
    }
    OxelNSDataCompression::Deflater refused(10, [](QByteArrayView) { return true; });
    EXPECT_TRUE(refused.add("some data"));
    EXPECT_FALSE(refused.finish().has_value());
}

} // namespace
