// The file reader against files built here from the header layout of each version, and against a
// table of short, foreign and damaged files.
#include "DocumentFileSupport.h"

#include "platform/print/PrintInfo.h"
#include "store/DocumentFile.h"
#include "support/ParamNames.h"

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <limits>
#include <random>

using namespace doctest;

namespace
{

// Common base of the fixtures here. It holds no state, so every test builds its own bytes and
// reads them back without depending on what another test left behind.
class ReaderTest : public testing::Test
{
};

// Reads with the standard ciphers. An empty optional asks for the header alone, so a test can tell
// "no password given" from "a wrong password". WithoutRegistryOnlyNoneFilesRead calls
// DocumentFile::read itself, because it needs an empty dictionary.
DocumentFile::Read readFile(const QByteArray &file, const std::optional<QString> &password)
{
    return DocumentFile::read(file, password, standardCipherDictionary());
}

// Writes the descendants of a node depth first as name#number, with a folder's children in braces.
// The node's own name is left out, so a root holding Bank (7) with PIN (3) inside, then Mail (2),
// gives "Bank#7{PIN#3} Mail#2".
QString treeSummary(const Secret::Ptr &node)
{
    QString out;
    for (const Secret::Ptr &child : node->childrenEnumerator()) {
        // The space goes before every child but the first at its level. Each recursive call starts
        // with an empty string, so no space follows an opening brace.
        if (!out.isEmpty())
            out += ' ';
        out += child->name() + '#' + QString::number(child->getNumber());
        if (child->isFolder())
            out += '{' + treeSummary(child) + '}';
    }
    return out;
}

// Gives the archive of a page setup before any compression. The top margin is the one value set
// here, and the tests look for it again after reading.
QByteArray printArchive(double topMargin)
{
    platform::print::PrintInfo info;
    info.setTopMargin(topMargin);
    return info.archivedData();
}

// --- files of each version, for each cipher

struct VersionRow {
    quint16 version;
    uint32_t cipherId;
    // The low bits carry the key length in bits: 0x11C0 ends in 0x1C0, which is 448, and 0x1100
    // ends in 0x100, which is 256. The NONE rows use 0.
    uint32_t attributes;
};

// Spells the id with its highest byte first, the order in which a big-endian file stores it.
// 0x42465348 becomes "BFSH".
std::string cipherName(uint32_t cipherId)
{
    return {char(cipherId >> 24), char(cipherId >> 16), char(cipherId >> 8), char(cipherId)};
}

// GoogleTest finds this overload through the type's namespace, so it must stay beside VersionRow.
// PipelinedRead also uses the text as the name of the document.
void PrintTo(const VersionRow &row, std::ostream *os)
{
    *os << "version " << row.version << ' ' << cipherName(row.cipherId);
}

// The versions lie on both sides of the changes in the format that the test checks: 272 brings
// frame, split widths, numbers and selection, 304 the page setup and 306 the lock seconds. Each
// version appears once for each of the three ciphers.
const VersionRow versionRows[] = {
    VersionRow{271, idBFSH, 0x11C0}, VersionRow{272, idBFSH, 0x11C0}, VersionRow{304, idBFSH, 0x11C0},
    VersionRow{306, idBFSH, 0x11C0}, VersionRow{324, idBFSH, 0x11C0}, VersionRow{271, idRIJN, 0x1100},
    VersionRow{272, idRIJN, 0x1100}, VersionRow{304, idRIJN, 0x1100}, VersionRow{306, idRIJN, 0x1100},
    VersionRow{324, idRIJN, 0x1100}, VersionRow{271, idNONE, 0},      VersionRow{272, idNONE, 0},
    VersionRow{304, idNONE, 0},      VersionRow{306, idNONE, 0},      VersionRow{324, idNONE, 0}};

// A file of the row's version and cipher with the small tree of that version and a page setup.
FileSpec versionedSpec(const VersionRow &row)
{
    FileSpec spec;
    spec.version = row.version;
    spec.cipherId = row.cipherId;
    spec.attributes = row.attributes;
    // The tree's own encoding depends on the version too, so it must be built for the same version
    // as the header.
    spec.tree = versionedTree(row.version);
    // Every version is given a page setup, even those before 304, for which the test expects none
    // to come back.
    spec.print = printArchive(33);
    return spec;
}

class VersionedFile : public ReaderTest, public testing::WithParamInterface<VersionRow>
{
};

// Reads one file twice, first without and then with the password, and derives each expectation
// from the row's version. A new row needs no expected values of its own as long as the thresholds
// 272, 304 and 306 still describe the format.
TEST_P(VersionedFile, ReadsHeaderTreeAndPageSetupOfItsVersion)
{
    const VersionRow &row = GetParam();
    const FileSpec spec = versionedSpec(row);
    const QByteArray file = buildFile(spec);

    // The header alone first, as the open road does.
    const DocumentFile::Read header = readFile(file, std::nullopt);
    EXPECT_EQ(header.status, ReadStatus::Ok);
    // The file does hold a tree, and from 304 a page setup, but a read without a password must
    // return neither.
    EXPECT_FALSE(header.tree);
    EXPECT_FALSE(header.printInfo);
    EXPECT_EQ(header.header.version, row.version);
    EXPECT_EQ(header.header.frame.has_value(), row.version >= 272);
    if (row.version >= 272) {
        // The row sets none of these numbers, they are the ones a FileSpec comes with. The
        // negative x shows that the 16-bit field is read as signed: -200 is stored as 0xFF38,
        // which would be 65336 if read unsigned.
        EXPECT_EQ(header.header.frame, QRectF(-200, 150, 640, 480));
        EXPECT_EQ(header.header.splitWidths, (DocumentFile::SplitWidths{180, 460}));
    }
    // For a version without the field, value_or turns the empty optional into 0. The next check
    // then tells an empty optional from a stored 0.
    EXPECT_EQ(header.header.lockSeconds.value_or(0), row.version >= 306 ? 300 : 0);
    EXPECT_EQ(header.header.lockSeconds.has_value(), row.version >= 306);

    const DocumentFile::Read read = readFile(file, spec.password);
    ASSERT_EQ(read.status, ReadStatus::Ok);
    const RootSecret::Ptr root = read.tree;
    ASSERT_TRUE(root);
    // Before 272 the children are numbered in stored order.
    EXPECT_EQ(treeSummary(root), row.version >= 272 ? "Bank#7{PIN#3} Mail#2" : "Bank#0{PIN#0} Mail#1");
    // This must be an ASSERT, since the block below dereferences the selection and would crash on
    // a null one.
    ASSERT_EQ(root->getSelectedSecret() != nullptr, row.version >= 272);
    if (row.version >= 272) {
        EXPECT_EQ(root->getSelectedSecret()->name(), "PIN");
    }
    // The page setup travels from version 304 on (uncompressed until the flags appear).
    ASSERT_EQ(read.printInfo.has_value(), row.version >= 304);
    if (row.version >= 304) {
        EXPECT_EQ(read.printInfo->topMargin(), 33);
    }
}

INSTANTIATE_TEST_SUITE_P(Versions, VersionedFile, testing::ValuesIn(versionRows), qmtest::PrintedName());

// --- short, foreign and damaged files

QByteArray v336(const std::function<void(FileSpec &)> &change = {})
{
    // Builds a version 336 file for the password "secret". The change runs last, so it can replace
    // any field, the tree and page setup included. A row that changes only the version keeps the
    // 336 tree, which does no harm where the read ends before the tree is decoded.
    FileSpec spec;
    spec.tree = versionedTree(336);
    spec.print = printArchive(33);
    if (change)
        change(spec);
    return buildFile(spec);
}

// Overwrites four bytes in place, highest byte first. The offset must leave four bytes within the
// file, because nothing here checks it. The header offsets used below are 26 for the plain size,
// 30 for the cipher size and 34 for the page setup's size.
void put32(QByteArray &file, int offset, quint32 value)
{
    qToBigEndian(value, file.data() + offset);
}

// One damaged or unusual file and the answer expected for it. PipelinedRead runs through the same
// rows, so a row added here is also compared between staged and inline reads.
struct DamageRow {
    const char *name;
    // A function rather than the bytes, so that a file is built when a test asks for it and not
    // while the table is being initialized.
    std::function<QByteArray()> file;
    bool withPassword;
    ReadStatus expected;
    quint16 docVersion;      // 0: not looked at
    bool headerFieldsStored; // frame, split widths and lock seconds were stored
};

void PrintTo(const DamageRow &row, std::ostream *os)
{
    *os << row.name;
}

const DamageRow damageRows[] = {
    {"45_bytes", [] { return v336().left(45); }, false, ReadStatus::TooShort, 0, false},
    {"46_bytes_foreign_magic",
     [] {
         // At 46 bytes the magic is judged. The row above, one byte shorter, must answer TooShort
         // before that.
         QByteArray f = v336().left(46);
         f[0] = '#';
         return f;
     },
     false, ReadStatus::BadMagic, 0, false},
    {"version_337", [] { return v336([](FileSpec &s) { s.version = 337; }); }, false,
     ReadStatus::NewerVersion, 337, false},
    {"version_336_of_69_bytes", [] { return v336().left(69); }, false, ReadStatus::TooShort, 336, true},
    {"version_306_of_67_bytes", [] { return v336([](FileSpec &s) { s.version = 306; }).left(67); }, false,
     ReadStatus::TooShort, 306, true},
    {"version_272_of_57_bytes", [] { return v336([](FileSpec &s) { s.version = 272; }).left(57); }, false,
     ReadStatus::TooShort, 272, false},
    {"header_only_without_password", [] { return v336().left(70); }, false, ReadStatus::Ok, 336, true},
    {"70_bytes_with_plain_size", [] { return v336().left(70); }, true, ReadStatus::TooShort, 336, true},
    {"70_bytes_plain_size_0",
     [] {
         QByteArray f = v336().left(70);
         // With both sizes 0 the 70 bytes hold everything the header promises, so the length no
         // longer decides the answer. An empty payload is then refused as DecryptFailed.
         put32(f, 26, 0);
         put32(f, 30, 0);
         return f;
     },
     true, ReadStatus::DecryptFailed, 336, true},
    {"payload_cut_short", [] { return v336().left(100); }, true, ReadStatus::TooShort, 336, true},
    {"unknown_cipher_id", [] { return v336([](FileSpec &s) { s.cipherId = 0x58585858; }); }, true,
     ReadStatus::NoCipher, 336, true},
    {"RIJN_refuses_attributes",
     [] {
         return v336([](FileSpec &s) {
             // The cipher id itself is known here. Attributes the cipher does not accept give the
             // same answer as an id nobody knows.
             s.cipherId = idRIJN;
             s.attributes = 0x1064; // 100-bit key
         });
     },
     true, ReadStatus::NoCipher, 336, true},
    {"stored_cipher_size_disagrees",
     [] {
         QByteArray f = v336();
         // The page setup follows the tree payload, so eight bytes more still end within the file.
         // That is why the answer is DecryptFailed and not TooShort.
         put32(f, 30, qFromBigEndian<quint32>(f.constData() + 30) + 8);
         return f;
     },
     true, ReadStatus::DecryptFailed, 336, true},
    // Sizes beyond the signed 32-bit range never reach the cipher.
    {"plain_size_2_pow_31",
     [] {
         QByteArray f = v336();
         // As a signed 32-bit number 0x80000000 is -2147483648, which would pass a test of the
         // form "size greater than what is left". Both sizes get the value, so that they agree and
         // only the range can decide.
         put32(f, 26, 0x80000000u);
         put32(f, 30, 0x80000000u);
         return f;
     },
     true, ReadStatus::TooShort, 336, true},
    {"plain_size_max_version_272",
     [] {
         QByteArray f = v336([](FileSpec &s) { s.version = 272; });
         // Rounding this size up to blocks of 8 in 32 bits would wrap: 0xFFFFFFFF + 7 is 6, and 6
         // / 8 * 8 is 0, a payload that seems to fit.
         put32(f, 26, 0xFFFFFFFFu);
         return f;
     },
     true, ReadStatus::TooShort, 272, true},
    {"NONE_plain_size_past_the_end",
     [] {
         QByteArray f = v336([](FileSpec &s) { s.cipherId = idNONE; });
         // The payload begins at offset 70, so a size equal to the whole file reaches 70 bytes
         // past its end.
         put32(f, 26, quint32(f.size()));
         return f;
     },
     true, ReadStatus::TooShort, 336, true},
    {"wrong_password", [] { return v336([](FileSpec &s) { s.password = QStringLiteral("other"); }); }, true,
     ReadStatus::WrongPassword, 336, true},
    {"check_block_not_mirrored",
     [] { return v336([](FileSpec &s) { s.plainCheck = QByteArray("0123456789abcdef"); }); }, true,
     ReadStatus::WrongPassword, 336, true},
    {"version_16_known_plaintext_unknown", [] { return v336([](FileSpec &s) { s.version = 16; }); }, true,
     ReadStatus::WrongPassword, 16, false},
    {"NONE_uncompressed",
     [] {
         return v336([](FileSpec &s) {
             s.cipherId = idNONE;
             s.compressed = false;
         });
     },
     true, ReadStatus::Ok, 336, true},
    {"tree_stream_damaged",
     [] {
         FileSpec s;
         s.cipherId = idNONE;
         s.tree = versionedTree(336);
         s.print = printArchive(33);
         QByteArray f = buildFile(s);
         // With NONE the payload lies in the file as it is. It starts at 70 with a four-byte
         // length, then the zlib stream with its two-byte header, so offset 10 is in the data
         // behind both.
         f[70 + 10] = char(f[70 + 10] ^ 0x55); // inside the deflate stream
         return f;
     },
     true, ReadStatus::DecompressFailed, 336, true},
    {"stated_length_larger_than_stream",
     [] {
         FileSpec s;
         s.cipherId = idNONE;
         s.tree = versionedTree(336);
         QByteArray f = buildFile(s);
         // The first four payload bytes state the inflated length. One byte more than the stream
         // yields must be an error, not a tree with a short end.
         put32(f, 70, quint32(s.tree.size() + 1));
         return f;
     },
     true, ReadStatus::DecompressFailed, 336, true},
    {"tree_not_an_archive", [] { return v336([](FileSpec &s) { s.tree = QByteArray(300, 'x'); }); }, true,
     ReadStatus::UnarchiveFailed, 336, true},
    {"tree_is_a_string",
     [] {
         return v336([](FileSpec &s) {
             // A well-formed archive whose root object is of the wrong class. Decrypting and
             // inflating succeed, and only the decoding of the tree can refuse it.
             s.tree = platform::archive::Archiver::archivedDataWithRootObject(
                 std::make_shared<platform::archive::StringObject>(QStringLiteral("root")));
         });
     },
     true, ReadStatus::UnarchiveFailed, 336, true},
    {"tree_is_a_plain_secret",
     [] {
         return v336([](FileSpec &s) {
             // The false makes this an ordinary secret instead of a root. It decodes as an object
             // but must not be taken for a document's tree.
             s.tree = platform::archive::Archiver::archivedDataWithRootObject(
                 std::make_shared<VersionedNode>(336, false, QStringLiteral("loose")));
         });
     },
     true, ReadStatus::UnarchiveFailed, 336, true},
    {"tree_truncated",
     [] {
         return v336([](FileSpec &s) {
             s.tree = versionedTree(336);
             // The archive is cut before it is compressed, so the stream is intact and its stated
             // length correct. The failure must come from the archive's own end.
             s.tree.chop(5);
         });
     },
     true, ReadStatus::UnarchiveFailed, 336, true},
    {"version_15_has_no_check",
     [] {
         return v336([](FileSpec &s) {
             // The row for version 16 expects its check block to be refused, while this one
             // expects Ok with sixteen q in that place. As the read goes on to the tree, the tree
             // must be in the form of version 15 as well.
             s.version = 15;
             s.tree = versionedTree(15);
             s.plainCheck = QByteArray(16, 'q');
         });
     },
     true, ReadStatus::Ok, 15, false},
};

class DamagedFile : public ReaderTest, public testing::WithParamInterface<DamageRow>
{
};

// Checks the status and also what may accompany it: a tree only after success with a password, a
// page setup only with a tree, and the header fields that were read before the failure.
TEST_P(DamagedFile, AnswersItsResultAndGivesNoTreeOnFailure)
{
    const DamageRow &row = GetParam();
    const DocumentFile::Read read = readFile(
        row.file(), row.withPassword ? std::optional<QString>(QStringLiteral("secret")) : std::nullopt);
    EXPECT_EQ(read.status, row.expected);
    // Ok alone does not promise a tree. The row header_only_without_password succeeds and has
    // none.
    EXPECT_EQ(read.tree != nullptr, row.expected == ReadStatus::Ok && row.withPassword);
    if (!read.tree) {
        EXPECT_FALSE(read.printInfo);
    }
    // The rows with 0 fail before a version is taken from the file, so there is nothing to
    // compare.
    if (row.docVersion) {
        EXPECT_EQ(read.header.version, row.docVersion);
    }
    EXPECT_EQ(read.header.frame.has_value(), row.headerFieldsStored);
    if (row.headerFieldsStored) {
        EXPECT_EQ(read.header.frame, QRectF(-200, 150, 640, 480));
        EXPECT_EQ(read.header.splitWidths, (DocumentFile::SplitWidths{180, 460}));
        // A version 272 row stores frame and split widths but no lock seconds. The empty optional
        // then counts as 0 here, where 306 and later give 300.
        EXPECT_EQ(read.header.lockSeconds.value_or(0), row.docVersion >= 306 ? 300 : 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, DamagedFile, testing::ValuesIn(damageRows),
                         [](const testing::TestParamInfo<DamageRow> &info) {
                             // The row's name becomes part of the test's name. GoogleTest accepts
                             // only letters, digits and underscores there, and each name may occur
                             // once.
                             return std::string(info.param.name);
                         });

TEST_F(ReaderTest, WrongPasswordGivesNoTreeAndTheRightOneReads)
{
    const QByteArray file = v336();
    // Differs from the right password only in the case of its first letter. The same bytes are
    // read both times, so the password alone makes the difference.
    const DocumentFile::Read wrong = readFile(file, QStringLiteral("Secret"));
    EXPECT_EQ(wrong.status, ReadStatus::WrongPassword);
    EXPECT_FALSE(wrong.tree);
    EXPECT_FALSE(wrong.printInfo);
    const DocumentFile::Read right = readFile(file, QStringLiteral("secret"));
    EXPECT_EQ(right.status, ReadStatus::Ok);
    ASSERT_TRUE(right.tree);
    EXPECT_EQ(treeSummary(right.tree), "Bank#7{PIN#3} Mail#2");
}

TEST_F(ReaderTest, NoneFileOpensWithAnyPassword)
{
    const QByteArray file = v336([](FileSpec &s) {
        // NONE leaves the payload unencrypted, so a password other than the one in the spec cannot
        // spoil it.
        s.cipherId = idNONE;
        s.plainCheck = QByteArray(16, '\xEE');
    });
    const DocumentFile::Read read = readFile(file, QStringLiteral("anything at all"));
    EXPECT_EQ(read.status, ReadStatus::Ok);
    ASSERT_TRUE(read.tree);
    EXPECT_EQ(treeSummary(read.tree), "Bank#7{PIN#3} Mail#2");
}

// The tree of versionedTree with the root's selected-secret field referring back to the root.
QByteArray treeSelectingItsRoot()
{
    auto root = std::make_shared<VersionedNode>(336, true);
    root->isFolder = true;
    auto mail = std::make_shared<VersionedNode>(336, false, QStringLiteral("Mail"));
    mail->number = 2;
    root->children = {mail};
    // Points at the root without owning it, through a deleter that does nothing. A plain copy of
    // root would make the node own itself, and it would never be freed.
    root->selected = std::shared_ptr<VersionedNode>(root.get(), [](VersionedNode *) {});
    return platform::archive::Archiver::archivedDataWithRootObject(root);
}

TEST_F(ReaderTest, ASelectionOfTheRootItselfOpensWithNothingSelected)
{
    const QByteArray file = v336([](FileSpec &s) { s.tree = treeSelectingItsRoot(); });
    const DocumentFile::Read read = readFile(file, QStringLiteral("secret"));
    EXPECT_EQ(read.status, ReadStatus::Ok);
    ASSERT_TRUE(read.tree);
    EXPECT_EQ(treeSummary(read.tree), "Mail#2");
    // A root cannot be its own selection. The reader drops the reference and still opens the
    // document, instead of failing or handing out a tree that points to itself.
    EXPECT_EQ(read.tree->getSelectedSecret(), nullptr);
    EXPECT_TRUE(read.printInfo) << "the page setup behind the tree is read as well";
}

// A change to the page setup of an otherwise good file. It gets the offset at which the page setup
// begins, since that moves with the size of the encrypted tree.
struct PrintDamageRow {
    const char *name;
    std::function<void(QByteArray &file, quint32 printOffset)> damage;
};

TEST_F(ReaderTest, DamagedPrintPayloadIsIgnored)
{
    // In every row the tree payload stays as it was, so the document must open. The wrapping size
    // is the subtle one: an offset plus 0xFFFFFFFF in 32 bits is the offset minus 1, an end that
    // seems to lie within the file.
    const PrintDamageRow rows[] = {
        {"stream damaged", [](QByteArray &f, quint32 at) { f[at + 8] = char(f[at + 8] ^ 0x5A); }},
        {"runs past the end", [](QByteArray &f, quint32) { f.chop(1); }},
        {"stated size past the end",
         [](QByteArray &f, quint32) { put32(f, 34, qFromBigEndian<quint32>(f.constData() + 34) + 1); }},
        {"size wraps past 2^32", [](QByteArray &f, quint32) { put32(f, 34, 0xFFFFFFFFu); }},
        {"not a page setup",
         [](QByteArray &f, quint32 at) {
             const QByteArray other = zlibCompressed(platform::archive::Archiver::archivedDataWithRootObject(
                 std::make_shared<platform::archive::StringObject>(QStringLiteral("A4"))));
             // Replaces everything from the page setup on and then states the new size. Both the
             // stream and its length are right, and only the kind of object inside is wrong.
             f = f.left(at) + other;
             put32(f, 34, quint32(other.size()));
         }},
    };
    for (const PrintDamageRow &row : rows) {
        // Each row damages a file of its own, since the changes are made in place and would
        // otherwise add up.
        QByteArray file = v336();
        // The page setup starts right behind the tree payload: the 70 bytes of the header plus the
        // cipher size stored at 30.
        const quint32 printOffset = 70 + qFromBigEndian<quint32>(file.constData() + 30);
        row.damage(file, printOffset);
        const DocumentFile::Read read = readFile(file, QStringLiteral("secret"));
        EXPECT_EQ(read.status, ReadStatus::Ok) << row.name;
        ASSERT_TRUE(read.tree) << row.name;
        EXPECT_EQ(treeSummary(read.tree), "Bank#7{PIN#3} Mail#2") << row.name;
        EXPECT_FALSE(read.printInfo) << row.name;
    }
}

// The page setup is outside the encryption: one larger than a page setup can be is ignored,
// stored whole or compressed, and the document opens with the default one.
TEST_F(ReaderTest, PageSetupPastTheBoundIsIgnored)
{
    // The rows come in pairs on the two sides of the bound. At two bytes a character, 30000
    // characters make about 60000 bytes, which is read, and 70000 make about 140000, which is not.
    struct Row {
        const char *what;
        qsizetype paperNameLength;
        bool compressed;
        bool read;
    };
    const Row rows[] = {
        {"compressed, just within", 30000, true, true},
        {"compressed, inflating past the bound", 70000, true, false},
        {"stored, just within", 30000, false, true},
        {"stored, past the bound", 70000, false, false},
    };
    for (const Row &row : rows) {
        platform::print::PrintInfo info;
        // Each character is two bytes in the archive.
        info.setPaperName(QString(row.paperNameLength, QChar(0x00E9)));
        const QByteArray file = v336([&](FileSpec &s) {
            s.print = info.archivedData();
            s.compressed = row.compressed;
        });
        const DocumentFile::Read read = readFile(file, QStringLiteral("secret"));
        EXPECT_EQ(read.status, ReadStatus::Ok) << row.what;
        ASSERT_TRUE(read.tree) << row.what;
        EXPECT_EQ(treeSummary(read.tree), "Bank#7{PIN#3} Mail#2") << row.what;
        EXPECT_EQ(read.printInfo.has_value(), row.read) << row.what;
        if (read.printInfo) {
            EXPECT_EQ(read.printInfo->paperName(), info.paperName()) << row.what;
        }
    }
}

TEST_F(ReaderTest, WithoutRegistryOnlyNoneFilesRead)
{
    const QString password = QStringLiteral("secret");
    // The same password and an empty dictionary in both calls. A file that needs a cipher answers
    // NoCipher, while NONE is handled without looking one up.
    EXPECT_EQ(DocumentFile::read(v336(), password, {}).status, ReadStatus::NoCipher);
    EXPECT_EQ(DocumentFile::read(v336([](FileSpec &s) { s.cipherId = idNONE; }), password, {}).status,
              ReadStatus::Ok);
}

// --- documents far larger than the pieces the reader decrypts, inflates and decodes at a time

// Notes of random bytes (so that the compressed payload stays large too), of sizes around and far
// beyond the reader's pieces, in folders of varied size.
std::shared_ptr<RootSecret> largeTree()
{
    auto root = std::make_shared<RootSecret>();
    // mt19937 yields the same sequence for the same seed everywhere, so a failure can be repeated.
    std::mt19937 rng(5);
    // Three sizes lie around 64 KiB, and 200003 spans several pieces of that size. The index runs
    // on across folders, so the pattern falls differently in each.
    const int noteSizes[] = {1, 700, 4000, 65535, 65536, 65537, 200003, 0};
    int made = 0;
    for (int f = 0; f < 6; ++f) {
        auto folder = std::make_shared<Secret>(true, QStringLiteral("Folder %1").arg(f));
        root->addChild(folder);
        // Folders hold 5, 12, 19, 26, 33 and 40 entries, 135 in all. With the sizes above, that is
        // close to 7 MB of notes.
        for (int e = 0; e < 5 + 7 * f; ++e) {
            auto entry = std::make_shared<Secret>(false, QStringLiteral("Entry %1").arg(made));
            // The random 0 to 49 bytes shift where the following notes begin, so that piece
            // boundaries fall at varied places in the archive.
            QByteArray note(noteSizes[made % std::size(noteSizes)] + int(rng() % 50), '\0');
            for (char &c : note)
                c = char(rng());
            entry->setRTFData(note);
            folder->addChild(entry);
            ++made;
        }
    }
    return root;
}

// Every name and note of the tree, in order.
QByteArray treeContent(const Secret::Ptr &node)
{
    QByteArray out;
    for (const Secret::Ptr &child : node->childrenEnumerator()) {
        // A zero byte ends the name and another the note, so a byte that slid from one into the
        // other changes the result.
        out += child->name().toUtf8() + '\0' + child->RTFData() + '\0';
        if (child->isFolder())
            out += '{' + treeContent(child) + '}';
    }
    return out;
}

struct LargeRow {
    uint32_t cipherId;
    uint32_t attributes;
    bool compressed;
};

void PrintTo(const LargeRow &c, std::ostream *os)
{
    *os << cipherName(c.cipherId) << (c.compressed ? " compressed" : " stored");
}

const LargeRow largeRows[] = {LargeRow{idBFSH, 0x11C0, true}, LargeRow{idBFSH, 0x11C0, false},
                              LargeRow{idRIJN, 0x1100, true}, LargeRow{idRIJN, 0x1100, false},
                              LargeRow{idNONE, 0, true},      LargeRow{idNONE, 0, false}};

class LargeFile : public ReaderTest, public testing::WithParamInterface<LargeRow>
{
};

// Builds the tree once as objects and once as a file, and compares what is read with the objects,
// not with another read.
TEST_P(LargeFile, ReadsEveryNoteAcrossThePieces)
{
    const std::shared_ptr<RootSecret> tree = largeTree();
    FileSpec spec;
    spec.cipherId = GetParam().cipherId;
    spec.attributes = GetParam().attributes;
    spec.compressed = GetParam().compressed;
    spec.tree = platform::archive::Archiver::archivedDataWithRootObject(tree);
    spec.print = printArchive(33);
    // Guards the test itself. Below 1310720 bytes the tree might fit into a few pieces, and the
    // seams between them would hardly be tried.
    ASSERT_GT(spec.tree.size(), 20 * 65536);
    const QByteArray file = buildFile(spec);

    const DocumentFile::Read read = readFile(file, spec.password);
    ASSERT_EQ(read.status, ReadStatus::Ok);
    ASSERT_TRUE(read.tree);
    EXPECT_EQ(treeContent(read.tree), treeContent(tree));
    ASSERT_TRUE(read.printInfo);
    EXPECT_EQ(read.printInfo->topMargin(), 33);

    // Damage late in a compressed payload is still found, after most of the tree decoded, and
    // gives no tree. (In an uncompressed one it would only change a note's bytes.)
    if (!spec.compressed)
        return;
    QByteArray broken = file;
    // The cipher size, not the plain size, gives the end of the payload in the file. The page
    // setup behind it stays as it was.
    const qsizetype payloadEnd = 70 + qsizetype(qFromBigEndian<quint32>(file.constData() + 30));
    // Forty bytes from the end lies ahead of zlib's closing four-byte checksum, so nearly all of
    // the tree has been inflated by the time the damage can be noticed. In a CBC file the change
    // also reaches the block after it.
    broken[payloadEnd - 40] = char(broken[payloadEnd - 40] ^ 0x21);
    const DocumentFile::Read damaged = readFile(broken, spec.password);
    EXPECT_EQ(damaged.status, ReadStatus::DecompressFailed);
    EXPECT_FALSE(damaged.tree);
}

INSTANTIATE_TEST_SUITE_P(Ciphers, LargeFile, testing::ValuesIn(largeRows), qmtest::PrintedName());

// --- the read's stages on threads of their own

struct PipelineRow {
    const char *name;
    // The first two values are the size of a chunk and the number of chunks in a ring. The last is
    // 0 in the rows below and the largest qint64 in inline_, and that is what separates a staged
    // read from an inline one here.
    DocumentFile::ReadPipeline shape;
};

void PrintTo(const PipelineRow &row, std::ostream *os)
{
    *os << row.name;
}

// Chunks that cut the header, the check block, every block of the ciphers and the archive's
// groups, and rings of the fewest chunks, so that the stages keep waiting for one another.
const PipelineRow pipelineRows[] = {
    {"16_byte_chunks_two_in_a_ring", {16, 2, 0}},
    {"48_byte_chunks_three_in_a_ring", {48, 3, 0}},
    {"4_KiB_chunks", {4096, 8, 0}},
    {"default_chunks", {DocumentFile::ReadPipeline{}.chunkSize, DocumentFile::ReadPipeline{}.chunks, 0}},
};

class PipelinedRead : public ReaderTest, public testing::WithParamInterface<PipelineRow>
{
  protected:
    // The override is static and would outlive the test. Resetting it here also covers an ASSERT
    // that leaves the test body early.
    void TearDown() override { DocumentFile::setReadPipelineForTesting(std::nullopt); }
};

QByteArray reArchived(const DocumentFile::Read &read)
{
    // A read without a tree gives an empty array, so two failed reads compare equal and need no
    // case of their own.
    return read.tree ? platform::archive::Archiver::archivedDataWithRootObject(read.tree) : QByteArray();
}

// Every document the tests above build, each read with its stages on threads and inline: the same
// result, the same tree to the byte when archived again, the same page setup.
TEST_P(PipelinedRead, ReadsEveryDocumentAsTheInlineReadDoes)
{
    struct Document {
        std::string name;
        QByteArray file;
        std::optional<QString> password;
    };
    std::vector<Document> documents;
    for (const VersionRow &row : versionRows) {
        const FileSpec spec = versionedSpec(row);
        documents.push_back({testing::PrintToString(row), buildFile(spec), spec.password});
    }
    for (const DamageRow &row : damageRows)
        documents.push_back(
            {row.name, row.file(),
             row.withPassword ? std::optional<QString>(QStringLiteral("secret")) : std::nullopt});
    // One tree serves all six large files, because only the cipher and the compression differ
    // between them.
    const std::shared_ptr<RootSecret> tree = largeTree();
    for (const LargeRow &row : largeRows) {
        FileSpec spec;
        spec.cipherId = row.cipherId;
        spec.attributes = row.attributes;
        spec.compressed = row.compressed;
        spec.tree = platform::archive::Archiver::archivedDataWithRootObject(tree);
        spec.print = printArchive(33);
        // The prefix matters: the loop below picks out the large files by it. Under another name
        // they would also be read in chunks of 16 and 48 bytes.
        documents.push_back({"large " + testing::PrintToString(row), buildFile(spec), spec.password});
    }

    const DocumentFile::ReadPipeline inline_{4096, 1, std::numeric_limits<qint64>::max()};
    for (const Document &document : documents) {
        SCOPED_TRACE(document.name);
        // The large files only at chunk sizes that finish in reasonable time.
        if (document.name.starts_with("large") && GetParam().shape.chunkSize < 4096)
            continue;
        // The override must be set before each of the two reads, since it stays in force until it
        // is replaced. The inline read is the reference, and whether it is right is for the tests
        // above to show.
        DocumentFile::setReadPipelineForTesting(inline_);
        const DocumentFile::Read alone = readFile(document.file, document.password);
        DocumentFile::setReadPipelineForTesting(GetParam().shape);
        const DocumentFile::Read staged = readFile(document.file, document.password);
        EXPECT_EQ(staged.status, alone.status);
        EXPECT_EQ(staged.header.version, alone.header.version);
        EXPECT_EQ(staged.tree != nullptr, alone.tree != nullptr);
        // Compared with == inside EXPECT_TRUE, which keeps archives of several megabytes out of a
        // failure message.
        EXPECT_TRUE(reArchived(staged) == reArchived(alone));
        // An ASSERT, because the block below dereferences both values. If it fails, the remaining
        // documents of this shape are not read.
        ASSERT_EQ(staged.printInfo.has_value(), alone.printInfo.has_value());
        if (staged.printInfo) {
            EXPECT_EQ(staged.printInfo->archivedData(), alone.printInfo->archivedData());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, PipelinedRead, testing::ValuesIn(pipelineRows), qmtest::PrintedName());

} // namespace
