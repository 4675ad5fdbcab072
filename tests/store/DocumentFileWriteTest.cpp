// The file writer on a plain value: the header it writes, the file decrypted by OpenSSL and
// inflated by zlib apart from our reader, and the files it must refuse to make.
#include "DocumentFileSupport.h"

#include "platform/print/PrintInfo.h"
#include "store/DocumentFile.h"
#include "store/OxelNSDataCompression.h"
#include "store/QuillMarigoldUnarchiver.h"
#include "support/DeepTree.h"

#include <QThreadPool>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using namespace doctest;

namespace
{

// The bank tree with "PIN" as the stored selection.
RootSecret::Ptr bankTree()
{
    auto root = std::make_shared<RootSecret>();
    // fillBankTree adds the secrets and returns the one to select. As an argument it runs first,
    // so the selection is set on a root that already contains it.
    root->setSelectedSecret(fillBankTree(root));
    return root;
}

TEST(DocumentFileWrite, OpenSslAndZlibRecoverTheTreeAndThePageSetup)
{
    DocumentFile::Contents contents;
    contents.tree = bankTree();
    contents.printInfo.setLeftMargin(48);
    contents.printInfo.setTopMargin(60);
    contents.printInfo.setVerticallyCentered(false);
    const std::optional<QByteArray> file = DocumentFile::write(contents, QStringLiteral("pässword"));
    ASSERT_TRUE(file);

    // The header states the sizes of both payloads, and every later offset is worked out from
    // these three numbers.
    const quint32 plainSize = be32(*file, 26), cipherSize = be32(*file, 30), printSize = be32(*file, 34);
    // Header, tree payload and page setup make up the whole file, with nothing between or behind
    // them.
    EXPECT_EQ(qsizetype(70 + cipherSize + printSize), file->size());
    // The plain size rounded up to whole blocks of 8. A plain size of 301 gives 308 / 8 = 38
    // blocks, or 304 bytes.
    EXPECT_EQ(cipherSize, (plainSize + 7) / 8 * 8);
    EXPECT_EQ(file->left(16), "*QuillMarigold!*");
    // Version 336, highest byte first: 0x0150 is 256 + 80.
    EXPECT_EQ(file->mid(16, 2), QByteArray("\x01\x50", 2));
    EXPECT_EQ(file->mid(18, 4), "BFSH");
    EXPECT_EQ(file->mid(22, 4), QByteArray("\x00\x00\x11\xC0", 4));
    EXPECT_EQ(file->mid(38, 2), QByteArray("\x00\x01", 2));

    // One CBC chain from the check block into the tree payload, zero chaining value, 448-bit key.
    const QByteArray plain =
        opensslCbc(idBFSH, QStringLiteral("pässword"), file->mid(54, 16 + int(cipherSize)), false);
    // The check block begins at 54 and the payload at 70, right behind it, so one decryption from
    // 54 covers both. Had the writer restarted the chain at the payload, its first block would
    // come out wrong.
    ASSERT_EQ(plain.size(), qsizetype(16 + cipherSize));
    const QByteArray check = plain.left(16);
    // The second half of the check block is the first half reversed. A reader can judge the
    // password by this without knowing the bytes.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(check[i], check[15 - i]) << i;
    // Only plainSize bytes are taken, which leaves out the padding of the last block.
    const QByteArray tree = zlibUncompressed(plain.mid(16, int(plainSize)));
    ASSERT_FALSE(tree.isEmpty());
    EXPECT_EQ(tree, platform::archive::Archiver::archivedDataWithRootObject(contents.tree));
    // Decoding depends on the file version, so the coder is given the 336 that the header states.
    QuillMarigoldUnarchiver coder(tree, 336);
    const RootSecret::Ptr decoded = coder.decodeRootSecret();
    ASSERT_TRUE(decoded);
    const Secret::Ptr bank = decoded->childAtIndex(0, false);
    ASSERT_TRUE(bank && bank->isFolder());
    EXPECT_EQ(bank->name(), "Bank");
    EXPECT_EQ(bank->childAtIndex(0, false)->RTFData(), "{\\rtf1\\ansi 1234}");
    EXPECT_EQ(decoded->childAtIndex(1, false)->name(), "Mail");
    ASSERT_TRUE(decoded->getSelectedSecret());
    EXPECT_EQ(decoded->getSelectedSecret()->name(), "PIN");

    // The page setup, unencrypted behind the tree.
    const std::optional<platform::print::PrintInfo> print =
        platform::print::PrintInfo::fromArchivedData(zlibUncompressed(file->mid(70 + int(cipherSize))));
    ASSERT_TRUE(print);
    // Comparing whole archives covers every setting, also those left at their defaults. The checks
    // that follow name the three changed here.
    EXPECT_EQ(print->archivedData(), contents.printInfo.archivedData());
    EXPECT_EQ(print->leftMargin(), 48);
    EXPECT_EQ(print->topMargin(), 60);
    EXPECT_FALSE(print->isVerticallyCentered());
}

TEST(DocumentFileWrite, HeaderValuesKeepTheirLow16Bits)
{
    struct Row {
        const char *name;
        QRectF frame;
        // Left, top, width and height as they come back from the file. 65543 keeps 7, -65539 keeps
        // -3 and 70000 keeps 4464, the remainders modulo 65536 read as signed numbers.
        qint16 stored[4];
    };
    const Row rows[] = {
        {"plain", QRectF(-200, 150, 640, 480), {-200, 150, 640, 480}},
        {"fractions truncate toward zero", QRectF(-0.9, 10.7, 300.5, 200.99), {0, 10, 300, 200}},
        {"beyond 16 bits wrap", QRectF(65536 + 7, -65536 - 3, 70000, 1), {7, -3, 70000 - 65536, 1}},
        {"beyond 32 bits and NaN give 0", QRectF(1e12, qQNaN(), -1e12, 5), {0, 0, 0, 5}},
    };
    for (const Row &row : rows) {
        DocumentFile::Contents contents;
        contents.tree = bankTree();
        contents.header.frame = row.frame;
        contents.header.splitWidths = {180, 460};
        contents.header.lockSeconds = 70000;
        const std::optional<QByteArray> file = DocumentFile::write(contents, QStringLiteral("pw"));
        ASSERT_TRUE(file) << row.name;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(qint16(be16(*file, 40 + 2 * i)), row.stored[i]) << row.name << " field " << i;
        EXPECT_EQ(be16(*file, 48), 180) << row.name;
        EXPECT_EQ(be16(*file, 50), 460) << row.name;
        EXPECT_EQ(be16(*file, 52), 70000 - 65536) << row.name;
    }
}

TEST(DocumentFileWrite, HeaderOnlyReadGivesTheHeaderValues)
{
    DocumentFile::Contents contents;
    contents.tree = bankTree();
    contents.header.lockSeconds = 70000; // the file keeps the low 16 bits
    const std::optional<QByteArray> file = DocumentFile::write(contents, QStringLiteral("pw"));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->mid(40, 12), QByteArray(12, '\0')); // frame and split widths 0

    const DocumentFile::Read header = DocumentFile::read(*file, std::nullopt, standardCipherDictionary());
    EXPECT_EQ(header.status, ReadStatus::Ok);
    EXPECT_FALSE(header.tree);
    EXPECT_EQ(header.header.version, 336);
    // The frame was never set, yet it is present after reading. This version always has the field,
    // so zeros come back as a stored frame and not as an empty optional.
    EXPECT_TRUE(header.header.frame);
    EXPECT_EQ(header.header.lockSeconds, 70000 - 65536);

    const DocumentFile::Read read =
        DocumentFile::read(*file, QStringLiteral("pw"), standardCipherDictionary());
    EXPECT_EQ(read.status, ReadStatus::Ok);
    ASSERT_TRUE(read.tree);
    // The three are Bank, PIN and Mail.
    EXPECT_EQ(read.tree->recursiveCount(true, false), 3);
}

// Stands in for the source of random bytes and reports failure with -1, as the system call
// getrandom does.
ssize_t failingSource(void *, size_t, unsigned int)
{
    return -1;
}

TEST(DocumentFileWrite, RefusesWithoutTreeOrRandomBytes)
{
    DocumentFile::Contents contents;
    // Contents start without a tree, and writing them must fail instead of making a file that
    // holds none.
    EXPECT_FALSE(DocumentFile::write(contents, QStringLiteral("pw")));
    contents.tree = bankTree();
    {
        // The failing source is in place only until the end of this block. The write after it
        // shows that the same contents are accepted once random bytes can be had.
        ciphertest::ScopedRandomSource source(failingSource);
        EXPECT_FALSE(DocumentFile::write(contents, QStringLiteral("pw")));
    }
    EXPECT_TRUE(DocumentFile::write(contents, QStringLiteral("pw")));
}

// The deepest tree is saved and opens again; one level more is refused before anything is made,
// with a reason, since the reader would refuse the file.
TEST(DocumentFileWrite, SavesWhatItCanReadAndRefusesDeeperTrees)
{
    DocumentFile::Contents contents;
    // Built to exactly the limit, so the pair of writes in this test pins the boundary from both
    // sides.
    contents.tree = qmtest::deepTree(Secret::maxDepth);
    QString why;
    const std::optional<QByteArray> file = DocumentFile::write(contents, QStringLiteral("pw"), &why);
    ASSERT_TRUE(file) << why.toStdString();
    const DocumentFile::Read read =
        DocumentFile::read(*file, QStringLiteral("pw"), standardCipherDictionary());
    ASSERT_EQ(read.status, ReadStatus::Ok);
    EXPECT_EQ(read.tree->height(), Secret::maxDepth);
    EXPECT_EQ(qmtest::deepestOf(read.tree)->name(), "deepest");

    contents.tree = qmtest::deepTree(Secret::maxDepth + 1);
    EXPECT_FALSE(DocumentFile::write(contents, QStringLiteral("pw"), &why));
    // The reason must name the limit, so the number is looked for and not the wording around it.
    EXPECT_TRUE(why.contains(QString::number(Secret::maxDepth))) << why.toStdString();
}

// A tree whose archive spans many deflate blocks and batches: notes of varied words, every
// hundredth entry a folder.
RootSecret::Ptr largeTree(int entries)
{
    auto root = std::make_shared<RootSecret>();
    std::mt19937 rng(5);
    static const char *words[] = {"account", "password", "bank", "card", "pin", "login", "mail", "server"};
    // Starts as the root only to have a value. Since 0 % 100 is 0, the first pass already puts a
    // folder in its place, and no entry lands in the root itself.
    Secret::Ptr folder = root;
    for (int i = 0; i < entries; ++i) {
        // The folder is added besides the entry of that number, not instead of it: 250 entries
        // come in three folders, made at 0, 100 and 200.
        if (i % 100 == 0) {
            folder = std::make_shared<Secret>(true, QStringLiteral("Folder %1").arg(i));
            root->addChild(folder);
        }
        auto entry = std::make_shared<Secret>(false, QStringLiteral("Entry %1").arg(i));
        QByteArray note = "{\\rtf1\\ansi ";
        while (note.size() < 2000)
            note += QByteArray(words[rng() % std::size(words)]) + QByteArray::number(int(rng() % 1000)) + ' ';
        entry->setRTFData(note + '}');
        folder->addChild(entry);
    }
    return root;
}

// Handed on in pieces as it is made, the file is what OpenSSL decrypts into exactly the
// whole-buffer compressor's form of the tree's archive, which zlib inflates to that archive; the
// page setup follows it. A sink that refuses stops the write at once.
TEST(DocumentFileWrite, StreamedFileIsTheWholeBufferFormEncrypted)
{
    const QString password = QStringLiteral("pässword");
    DocumentFile::Contents contents;
    // Some 2 KiB an entry, for two batches of blocks at least, however many threads the pool has.
    const qsizetype batch =
        QThreadPool::globalInstance()->maxThreadCount() * OxelNSDataCompression::parallelBlockSize;
    // The larger of two counts. At 2000 bytes an entry, 2500 entries make 5 MB, and 3 * batch /
    // 2000 entries make three batches. With a batch of 4000000 bytes the second wins with 6000
    // entries.
    contents.tree = largeTree(int(std::max<qsizetype>(2500, 3 * batch / 2000)));
    contents.printInfo.setLeftMargin(48);
    const QByteArray archive = platform::archive::Archiver::archivedDataWithRootObject(contents.tree);
    ASSERT_GT(archive.size(), 2 * batch) << "more than two batches of blocks";
    // The reference is made in one call from the whole archive. The streamed payload must match it
    // byte for byte, which also fixes the level at 9.
    const std::optional<QByteArray> form = OxelNSDataCompression::compressedDataWithData(archive, 9);
    ASSERT_TRUE(form);

    const std::shared_ptr<DocumentFile::Snapshot> snapshot = DocumentFile::snapshot(contents, password);
    ASSERT_TRUE(snapshot);
    QByteArray file;
    int pieces = 0;
    // This sink can only append, so the sizes in the header must already be right when the header
    // is handed on. Nothing can be filled in afterwards.
    ASSERT_TRUE(DocumentFile::write(*snapshot, [&](QByteArrayView piece) {
        file.append(piece.data(), piece.size());
        ++pieces;
        return true;
    }));
    EXPECT_GT(pieces, 3) << "handed on as it is made";
    const quint32 plainSize = be32(file, 26), cipherSize = be32(file, 30), printSize = be32(file, 34);
    EXPECT_EQ(qsizetype(70 + cipherSize + printSize), file.size());
    EXPECT_EQ(plainSize, quint32(form->size()));
    const QByteArray plain = opensslCbc(idBFSH, password, file.mid(54, 16 + int(cipherSize)), false);
    ASSERT_EQ(plain.size(), qsizetype(16 + cipherSize));
    EXPECT_TRUE(plain.mid(16, int(plainSize)) == *form) << "the whole-buffer compressor's bytes";
    EXPECT_TRUE(zlibUncompressed(plain.mid(16, int(plainSize))) == archive);
    EXPECT_EQ(zlibUncompressed(file.mid(70 + int(cipherSize))), contents.printInfo.archivedData());

    // Refuses at the first piece, the second and the last. The last relies on every write of these
    // contents making as many pieces as the complete one above.
    for (const int refuseAt : {1, 2, pieces}) {
        const std::shared_ptr<DocumentFile::Snapshot> again = DocumentFile::snapshot(contents, password);
        ASSERT_TRUE(again);
        int calls = 0;
        QString why;
        EXPECT_FALSE(DocumentFile::write(
            *again, [&](QByteArrayView) { return ++calls < refuseAt; }, &why));
        // Equal counts mean that the writer did not call the sink again after the refusal.
        EXPECT_EQ(calls, refuseAt);
        EXPECT_TRUE(why.isEmpty()) << "the sink's refusal is the sink's to tell";
    }
}

} // namespace
