// Archiving the tree and decoding it by document version, in both byte orders, and refusing
// archives whose structure is not a tree.
#include "platform/archive/Archiver.h"
#include "platform/archive/Foundation.h"
#include "store/QuillMarigoldUnarchiver.h"
#include "store/RootSecret.h"
#include "support/ArchiveBytes.h"
#include "support/DeepTree.h"
#include "support/ParamNames.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

using namespace platform::archive;

namespace
{

using archivetest::bytes;

// Must agree with the quoted bytes in workedExample, where the length appears twice, as the count
// 09 and inside '[9c]'; a longer text means changing both there too.
const QByteArray mailRtf("{\\rtf1 x}");

// A root with the entry "Mail" (nine bytes of RTF, number 0) and the empty expanded folder
// "Bank" (number 200), the entry selected, sort mode given by the last byte group.
std::string workedExample(const std::string &header, const std::string &i200, const std::string &sort)
{
    // The fields follow one another without keys, so their order is the contract: name, note data,
    // RTFD flag, number, expanded flag, children, and for the root also the selection and the sort
    // mode. References go by position: 92 is the first object and 99 is Mail, so an object added
    // ahead of Mail would shift the 99 that selects it.
    return header +
           "84 01 40 84 84 84 0A 'RootSecret' 00 84 84 06 'Secret' 00 84 84 08 'NSObject' 00 85"
           "| 92 85 | 92 85 | 84 01 63 00 | 84 01 49 00 | 96 00"
           "| 92 84 84 84 0E 'NSMutableArray' 00 84 84 07 'NSArray' 00 95 | 84 01 69 02"
           "| 92 84 94 92 84 84 84 08 'NSString' 01 95 84 01 2B 04 'Mail' 86"
           "| 92 84 84 84 06 'NSData' 00 95 9A 09 84 04 '[9c]' '{\\rtf1 x}' 86 | 96 00 97 00 96 00 92 85 86"
           "| 92 84 94 92 84 9B 9C 04 'Bank' 86 | 92 85 | 96 00 97 " +
           i200 + " 96 01 92 84 97 9A 00 86 86 | 86 | 92 99 | 84 01 73 " + sort + " | 86";
}

// The two headers differ in the signature word and in the order of the two bytes after 81. The
// number passed as i200 has to follow the same order: 200 is C8, hence 81 C8 00 after this header
// and 81 00 C8 after the big-endian one.
const std::string littleHeader = "04 0B 'streamtyped' 81 E8 03 ";
const std::string bigHeader = "04 0B 'typedstream' 81 03 E8 ";

RootSecret::Ptr decode(const QByteArray &data, quint16 version, QString *error = nullptr)
{
    QuillMarigoldUnarchiver coder(data, version);
    RootSecret::Ptr root = coder.decodeRootSecret();
    if (error)
        *error = coder.errorString();
    // A null root and the failed state must go together on each decode, so a failure cannot come
    // back as a usable tree, nor a good tree with an error pending.
    EXPECT_EQ(root == nullptr, coder.failed());
    return root;
}

TEST(SecretArchive, WorkedExampleReadsAndWritesByteForByte)
{
    const QByteArray data = bytes(workedExample(littleHeader, "81 C8 00", "FF"));
    QString error;
    const RootSecret::Ptr root = decode(data, 336, &error);
    ASSERT_TRUE(root) << error.toStdString();
    // The stored byte FF comes back as -1, so the sort mode is read with its sign and not as 255.
    EXPECT_EQ(root->getSortMode(), -1);
    ASSERT_EQ(root->childCount(false), 2);
    const Secret::Ptr mail = root->childAtIndex(0, false), bank = root->childAtIndex(1, false);
    // The archived order stands, even where the sort mode would order otherwise.
    EXPECT_EQ(mail->name(), "Mail");
    EXPECT_EQ(mail->RTFData(), mailRtf);
    EXPECT_FALSE(mail->isRTFD());
    EXPECT_FALSE(mail->isFolder());
    EXPECT_EQ(bank->name(), "Bank");
    EXPECT_EQ(bank->getNumber(), 200u);
    EXPECT_TRUE(bank->getExpandedFlag());
    EXPECT_TRUE(bank->isFolder());
    EXPECT_TRUE(bank->RTFData().isNull());
    EXPECT_EQ(root->getSelectedSecret(), mail);
    EXPECT_EQ(mail->parent(), root);
    EXPECT_TRUE(mail->isVisible());

    // Writing the decoded tree again must give the same bytes, which also fixes where the writer
    // spells out a class or string and where it refers back to one. Hex with spaces keeps a
    // mismatch readable.
    EXPECT_EQ(Archiver::archivedDataWithRootObject(root).toHex(' '), data.toHex(' '));

    // Setting the stored mode changes nothing; another mode resorts the whole tree.
    root->setSortMode(-1);
    EXPECT_EQ(root->childAtIndex(0, false), mail);
    root->setSortMode(0);
    // Mode 0 leaves Mail (number 0) ahead of Bank (number 200), so the return to -1 is a change of
    // mode and puts Bank first.
    EXPECT_EQ(root->childAtIndex(0, false), mail);
    root->setSortMode(-1);
    EXPECT_EQ(root->childAtIndex(0, false), bank);
    // Counter after reading: one above the highest number.
    auto next = std::make_shared<Secret>(false, "Next");
    root->addChild(next);
    EXPECT_EQ(next->getNumber(), 201u);
}

TEST(SecretArchive, TreeBuiltInMemoryWritesTheSameBytes)
{
    auto root = std::make_shared<RootSecret>();
    root->setSortMode(1); // descending: Mail before Bank, as in the example
    auto mail = std::make_shared<Secret>(false, "Mail");
    mail->setRTFData(mailRtf);
    ASSERT_TRUE(root->addChild(mail));
    // Mail took number 0. The 199 fillers take 1 to 199, and removing one does not give its number
    // back, so the folder gets 200, the value in the example's bytes.
    for (int i = 1; i < 200; ++i) {
        auto filler = std::make_shared<Secret>();
        root->addChild(filler);
        root->removeChild(filler);
    }
    auto bank = std::make_shared<Secret>(true, "Bank");
    bank->setExpandedFlag(true);
    bank->setJustCreated(true); // not archived
    bank->setSelection({5, 6}); // not archived
    ASSERT_TRUE(root->addChild(bank));
    ASSERT_EQ(bank->getNumber(), 200u);
    root->setSelectedSecret(mail);
    // Equal bytes show that the just-created mark and the selection range leave no trace in the
    // archive. The sort byte is 01 because the mode was set to 1 above.
    EXPECT_EQ(Archiver::archivedDataWithRootObject(root).toHex(' '),
              bytes(workedExample(littleHeader, "81 C8 00", "01")).toHex(' '));
}

TEST(SecretArchive, BigEndianArchiveDecodes)
{
    const RootSecret::Ptr root = decode(bytes(workedExample(bigHeader, "81 00 C8", "01")), 336);
    ASSERT_TRUE(root);
    EXPECT_EQ(root->getSortMode(), 1);
    EXPECT_EQ(root->childAtIndex(1, false)->getNumber(), 200u);
    EXPECT_EQ(root->getSelectedSecret()->name(), "Mail");
}

TEST(SecretArchive, SelectionOutsideTheTreeIsNotArchived)
{
    auto root = std::make_shared<RootSecret>();
    root->addChild(std::make_shared<Secret>(false, "in"));
    auto stray = std::make_shared<Secret>(false, "stray");
    // No folder holds this node, so the archive has nothing the selection could refer to; it comes
    // back null while the tree itself stays whole.
    root->setSelectedSecret(stray);
    const RootSecret::Ptr decoded = decode(Archiver::archivedDataWithRootObject(root), 336);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->getSelectedSecret(), nullptr);
    EXPECT_EQ(decoded->childCount(false), 1);

    // A nested selection is archived as a reference and comes back as the same node.
    auto sub = std::make_shared<Secret>(true, "sub");
    auto deep = std::make_shared<Secret>(false, "deep");
    root->addChild(sub);
    sub->addChild(deep);
    root->setSelectedSecret(deep);
    const RootSecret::Ptr again = decode(Archiver::archivedDataWithRootObject(root), 336);
    ASSERT_TRUE(again && again->getSelectedSecret());
    EXPECT_EQ(again->getSelectedSecret()->name(), "deep");
    // root() has to climb from the entry through its folder, so this also checks the parent links
    // of nested nodes.
    EXPECT_EQ(again->getSelectedSecret()->root(), again);
}

// Writes the fields that the archive of a given document version held, from the format facts.
class OldSecret : public Object
{
  public:
    OldSecret(quint16 version, bool isRoot) : m_version(version), m_isRoot(isRoot) {}
    // A root names Secret as its superclass, as in the worked example, so the reader meets the
    // same class names as in a real archive. The chains are static because the method returns a
    // reference.
    const ClassChain &classChain() const override
    {
        static const ClassChain secret{{"Secret", 0}, {"NSObject", 0}};
        static const ClassChain root{{"RootSecret", 0}, {"Secret", 0}, {"NSObject", 0}};
        return m_isRoot ? root : secret;
    }
    void encodeWithCoder(Archiver &coder) const override
    {
        coder.encodeObject(name.isNull() ? nullptr : std::make_shared<StringObject>(name));
        coder.encodeObject(std::make_shared<DataObject>(QByteArray("note")));
        // The steps in the stored form are: number, expanded flag and root selection from 272, the
        // root's sort mode from 305, the RTFD flag from 323. The writes must stay in this order,
        // since the stream is read by position.
        if (m_version >= 323)
            coder.encodeInteger('c', rtfd);
        if (m_version >= 272) {
            coder.encodeInteger('I', number);
            coder.encodeInteger('c', expanded);
        }
        // The children slot also tells the two kinds apart: a folder writes an array even when it
        // is empty, an entry writes a null object. Bank in the worked example is a folder by its
        // empty array alone.
        if (isFolder) {
            std::vector<ObjectPtr> elements(children.begin(), children.end());
            coder.encodeObject(std::make_shared<ArrayObject>(elements, true));
        } else {
            coder.encodeObject(nullptr);
        }
        if (m_isRoot && m_version >= 272) {
            // encodeConditionalObject writes a reference only to an object that is archived
            // elsewhere too, and null otherwise. Cases that need a foreign object in this slot set
            // selectedLiterally, which writes it in full.
            if (selectedLiterally)
                coder.encodeObject(selected);
            else
                coder.encodeConditionalObject(selected);
        }
        if (m_isRoot && m_version >= 305)
            coder.encodeInteger('s', sortmode);
    }

    QString name;
    // The defaults differ from what the reader supplies for an absent field: true against a
    // decoded false for both flags, and sort mode 1 against -1. A field read in the wrong version
    // therefore shows in the comparison.
    bool rtfd = true;
    qint64 number = 0;
    bool expanded = true;
    bool isFolder = false;
    std::vector<ObjectPtr> children;
    ObjectPtr selected;
    bool selectedLiterally = false;
    qint16 sortmode = 1;

  private:
    quint16 m_version;
    bool m_isRoot;
};

std::shared_ptr<OldSecret> oldTree(quint16 version)
{
    // The root holds zz (4) and sub (9); sub holds the entries 5 and 9, the second one selected.
    // The stored numbers are not positions, so the two ways of numbering cannot be confused, and
    // zz before sub would change places under an ascending sort.
    auto root = std::make_shared<OldSecret>(version, true);
    root->isFolder = true;
    auto sub = std::make_shared<OldSecret>(version, false);
    sub->name = "sub";
    sub->isFolder = true;
    sub->number = 9;
    for (const qint64 number : {5, 9}) {
        auto leaf = std::make_shared<OldSecret>(version, false);
        leaf->name = QString::number(number);
        leaf->number = number;
        sub->children.push_back(leaf);
    }
    auto first = std::make_shared<OldSecret>(version, false);
    first->name = "zz";
    first->number = 4;
    root->children = {first, sub};
    root->selected = sub->children[1];
    return root;
}

// The rows stand on both sides of each step, 271/272, 304/305 and 322/323, so a threshold moved by
// one version fails a row.
struct VersionRow {
    quint16 version;
    bool numbered;   // numbers and expanded state stored
    bool selection;  // the root's selected secret stored
    qint32 sortMode; // as decoded
    bool rtfd;       // the flag as decoded
};

void PrintTo(const VersionRow &c, std::ostream *os)
{
    *os << "version " << c.version;
}

class SecretDecodingByVersion : public testing::TestWithParam<VersionRow>
{
};

TEST_P(SecretDecodingByVersion, ReadsTheFieldsOfItsVersion)
{
    const VersionRow &row = GetParam();
    // The version goes in twice, to the writer for the choice of fields and to the reader for what
    // to expect. The archive does not tell it, as the class versions stay 0 throughout.
    const RootSecret::Ptr root =
        decode(Archiver::archivedDataWithRootObject(oldTree(row.version)), row.version);
    ASSERT_TRUE(root);
    EXPECT_EQ(root->getSortMode(), row.sortMode);
    ASSERT_EQ(root->childCount(false), 2);
    const Secret::Ptr first = root->childAtIndex(0, false), sub = root->childAtIndex(1, false);
    EXPECT_EQ(first->name(), "zz"); // stored order, not resorted
    ASSERT_EQ(sub->childCount(false), 2);
    const Secret::Ptr five = sub->childAtIndex(0, false), nine = sub->childAtIndex(1, false);
    EXPECT_EQ(five->isRTFD(), row.rtfd);
    EXPECT_EQ(sub->getExpandedFlag(), row.numbered);
    EXPECT_EQ(five->RTFData(), "note");
    EXPECT_TRUE(five->isVisible());
    if (row.numbered) {
        EXPECT_EQ(first->getNumber(), 4u);
        EXPECT_EQ(five->getNumber(), 5u);
        EXPECT_EQ(nine->getNumber(), 9u);
    } else {
        // Before 272 no numbers are stored and each folder numbers its children by position: zz
        // and sub get 0 and 1, and the count starts again at 0 inside sub.
        EXPECT_EQ(first->getNumber(), 0u);
        EXPECT_EQ(sub->getNumber(), 1u);
        EXPECT_EQ(five->getNumber(), 0u);
        EXPECT_EQ(nine->getNumber(), 1u);
    }
    EXPECT_EQ(root->getSelectedSecret(), row.selection ? nine : nullptr);
    // The counter: one above the highest number, or the child count for the oldest form.
    auto added = std::make_shared<Secret>();
    sub->addChild(added);
    EXPECT_EQ(added->getNumber(), row.numbered ? 10u : 2u);
}

INSTANTIATE_TEST_SUITE_P(
    Versions, SecretDecodingByVersion,
    testing::Values(VersionRow{271, false, false, -1, false}, VersionRow{272, true, true, -1, false},
                    VersionRow{304, true, true, -1, false}, VersionRow{305, true, true, 1, false},
                    VersionRow{322, true, true, 1, false}, VersionRow{323, true, true, 1, true},
                    VersionRow{336, true, true, 1, true}),
    qmtest::PrintedName());

// A name that begins with U+FEFF keeps it, whatever version and byte order wrote the archive.
TEST(SecretArchive, NameBeginningWithU_FEFFReadsBackExactly)
{
    // A text decoder can take a leading U+FEFF for a byte-order mark and drop it, which would
    // change the name without an error.
    const QString name = QString(QChar(0xFEFF)) + QStringLiteral("zz");
    for (const quint16 version : {271, 272, 305, 323, 336}) {
        for (const ByteOrder order : {ByteOrder::LittleEndian, ByteOrder::BigEndian}) {
            SCOPED_TRACE(testing::Message()
                         << "version " << version << (order == ByteOrder::BigEndian ? " big" : " little"));
            auto tree = oldTree(version);
            static_cast<OldSecret &>(*tree->children[0]).name = name;
            const RootSecret::Ptr root = decode(Archiver::archivedDataWithRootObject(tree, order), version);
            ASSERT_TRUE(root);
            EXPECT_EQ(root->childAtIndex(0, false)->name(), name);
        }
    }
}

TEST(SecretArchive, EveryTruncationFailsCleanly)
{
    const QByteArray data = bytes(workedExample(littleHeader, "81 C8 00", "FF"));
    // Lengths run from 0 to one byte short of the whole. The last prefix lacks just the closing
    // mark of the root, so even an archive with all its fields present is refused when it ends
    // early.
    for (qsizetype length = 0; length < data.size(); ++length) {
        SCOPED_TRACE(length);
        EXPECT_EQ(decode(data.left(length), 336), nullptr);
    }
}

// damage changes a fresh version 336 tree before it is archived, and reason is a piece of the
// error text, so a row passes only when the refusal has the expected cause.
struct HostileTreeRow {
    const char *what;
    std::function<void(OldSecret &root)> damage;
    const char *reason;
};

void PrintTo(const HostileTreeRow &c, std::ostream *os)
{
    *os << c.what;
}

class HostileTree : public testing::TestWithParam<HostileTreeRow>
{
};

// The damaged layouts may own themselves; take them apart so that only the product is checked
// for leaks.
void dismantle(OldSecret &node, std::set<OldSecret *> &seen)
{
    // Ends the recursion for a folder that contains itself and for a node reached twice.
    if (!seen.insert(&node).second)
        return;
    for (const ObjectPtr &child : node.children)
        if (auto *old = dynamic_cast<OldSecret *>(child.get()))
            dismantle(*old, seen);
    // Cleared after the loop, while the parent's list still holds this node; dropping a
    // self-reference here therefore does not destroy the node in use.
    node.children.clear();
}

TEST_P(HostileTree, IsRefused)
{
    auto root = oldTree(336);
    GetParam().damage(*root);
    QString error;
    EXPECT_EQ(decode(Archiver::archivedDataWithRootObject(root), 336, &error), nullptr);
    EXPECT_TRUE(error.contains(QString::fromLatin1(GetParam().reason))) << error.toStdString();
    std::set<OldSecret *> seen;
    dismantle(*root, seen);
}

// Rows start from oldTree, where child 0 is zz and child 1 is sub. The number row stores
// 0xFFFFFFFF, the highest 32-bit value; a counter one above it would wrap to 0.
const HostileTreeRow hostileTreeRows[] = {
    {"a string among the children",
     [](OldSecret &root) { root.children.push_back(std::make_shared<StringObject>("x")); }, "class NSString"},
    {"a root among the children",
     [](OldSecret &root) { root.children.push_back(std::make_shared<OldSecret>(336, true)); },
     "class RootSecret"},
    {"the same node twice", [](OldSecret &root) { root.children.push_back(root.children[0]); },
     "more than one folder"},
    {"a node in two folders",
     [](OldSecret &root) {
         auto &sub = static_cast<OldSecret &>(*root.children[1]);
         root.children.push_back(sub.children[0]);
     },
     "more than one folder"},
    {"a folder inside itself",
     [](OldSecret &root) {
         auto &sub = static_cast<OldSecret &>(*root.children[1]);
         sub.children.push_back(root.children[1]);
     },
     "cycle"},
    {"a selection that is not a secret",
     [](OldSecret &root) {
         root.selected = std::make_shared<StringObject>("x");
         // Without this the string would be written as null, being nowhere else in the tree, and
         // the row would test an empty selection instead.
         root.selectedLiterally = true;
     },
     "class NSString"},
    {"a number that leaves no room for the counter",
     [](OldSecret &root) { static_cast<OldSecret &>(*root.children[0]).number = 0xFFFFFFFF; }, "no room"},
    {"data among the children",
     [](OldSecret &root) { root.children.push_back(std::make_shared<DataObject>(QByteArray("x"))); },
     "class NSData"},
    {"an unknown class",
     [](OldSecret &root) {
         auto &sub = static_cast<OldSecret &>(*root.children[1]);
         auto stranger = std::make_shared<GenericObject>(
             std::make_shared<const ClassChain>(ClassChain{{"Stranger", 0}, {"NSObject", 0}}));
         sub.children.push_back(stranger);
     },
     "class Stranger"},
};

INSTANTIATE_TEST_SUITE_P(Rows, HostileTree, testing::ValuesIn(hostileTreeRows), qmtest::PrintedName());

// A stored selection that is not one of the tree's secrets is no selection: the tree, whole, opens
// with nothing selected.
struct StraySelectionRow {
    const char *what;
    std::function<void(OldSecret &root)> select;
};

void PrintTo(const StraySelectionRow &c, std::ostream *os)
{
    *os << c.what;
}

class StraySelection : public testing::TestWithParam<StraySelectionRow>
{
};

TEST_P(StraySelection, OpensTheTreeWithNothingSelected)
{
    auto stored = oldTree(336);
    GetParam().select(*stored);
    for (const ByteOrder order : {ByteOrder::LittleEndian, ByteOrder::BigEndian}) {
        SCOPED_TRACE(order == ByteOrder::BigEndian ? "big" : "little");
        QString error;
        const RootSecret::Ptr root = decode(Archiver::archivedDataWithRootObject(stored, order), 336, &error);
        ASSERT_TRUE(root) << error.toStdString();
        EXPECT_EQ(root->getSelectedSecret(), nullptr);
        ASSERT_EQ(root->childCount(false), 2);
        EXPECT_EQ(root->childAtIndex(0, false)->name(), "zz");
        EXPECT_EQ(root->childAtIndex(1, false)->childCount(false), 2);
        EXPECT_EQ(root->getSortMode(), 1) << "the fields after the selection are read too";
    }
    stored->selected.reset();
}

// The self-selecting row uses a deleter that does nothing, since an owning pointer to the root
// inside the root would keep it alive for good. It needs no literal flag: the root is archived, so
// a conditional reference to it is written. The other two rows set the flag because their objects
// occur nowhere else.
const StraySelectionRow straySelectionRows[] = {
    {"the root selecting itself",
     [](OldSecret &root) { root.selected = std::shared_ptr<OldSecret>(&root, [](OldSecret *) {}); }},
    {"a selection written in full outside the tree",
     [](OldSecret &root) {
         root.selected = std::make_shared<OldSecret>(336, false);
         root.selectedLiterally = true;
     }},
    {"a folder outside the tree holding an entry",
     [](OldSecret &root) {
         // This selection brings a subtree of its own, and the reader has to get past all of it to
         // find the sort mode that follows.
         auto folder = std::make_shared<OldSecret>(336, false);
         folder->isFolder = true;
         folder->children.push_back(std::make_shared<OldSecret>(336, false));
         root.selected = folder;
         root.selectedLiterally = true;
     }},
};

INSTANTIATE_TEST_SUITE_P(Rows, StraySelection, testing::ValuesIn(straySelectionRows), qmtest::PrintedName());

// The worked example's selection, byte for byte, changed to a reference to the first object of
// the archive: the root itself.
TEST(SecretArchive, ASelectionReferringToTheRootIsNoSelection)
{
    std::string example = workedExample(littleHeader, "81 C8 00", "FF");
    const std::string mailSelected = "| 92 99 |";
    const size_t at = example.find(mailSelected);
    // A miss stops the test here, where replace at npos would throw. The bars belong to the search
    // text, so regrouping the example also ends here.
    ASSERT_NE(at, std::string::npos);
    example.replace(at, mailSelected.size(), "| 92 92 |");
    QString error;
    const RootSecret::Ptr root = decode(bytes(example), 336, &error);
    ASSERT_TRUE(root) << error.toStdString();
    EXPECT_EQ(root->getSelectedSecret(), nullptr);
    ASSERT_EQ(root->childCount(false), 2);
    EXPECT_EQ(root->childAtIndex(0, false)->RTFData(), mailRtf);
}

TEST(SecretArchive, RootMustBeARootSecret)
{
    auto secret = std::make_shared<Secret>(true, "folder");
    QString error;
    // Secret is a known class and a legal node inside a tree; it is refused for standing at the
    // top.
    EXPECT_EQ(decode(Archiver::archivedDataWithRootObject(secret), 336, &error), nullptr);
    EXPECT_TRUE(error.contains("class Secret"));

    // A plain unarchiver cannot decode a tree: it has no document version.
    Unarchiver plain(Archiver::archivedDataWithRootObject(std::make_shared<RootSecret>()),
                     QuillMarigoldUnarchiver::registry());
    EXPECT_EQ(plain.decodeObject(), nullptr);
    EXPECT_TRUE(plain.failed());
}

TEST(SecretArchive, ReadsBackWhatItWrites)
{
    auto root = std::make_shared<RootSecret>();
    root->setSortMode(0);
    auto sub = std::make_shared<Secret>(true, "Sub");
    auto rtfd = std::make_shared<Secret>(false, QString::fromUtf8("Grüße ✓"));
    // The length is given because the bytes hold a zero: 4 + 1 + 5 = 10. Without it the array
    // would end after the first four.
    rtfd->setRTFDData(QByteArray("rtfd\0bytes", 10));
    auto unnamed = std::make_shared<Secret>();
    // Null and empty are different states: this entry has empty note data and a null name, and
    // each must return as it was.
    unnamed->setRTFData(QByteArray(""));
    root->addChild(sub);
    sub->addChild(rtfd);
    root->addChild(unnamed);
    const RootSecret::Ptr back = decode(Archiver::archivedDataWithRootObject(root), 336);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->getSortMode(), 0);
    const Secret::Ptr rtfdBack = back->childAtIndex(0, false)->childAtIndex(0, false);
    EXPECT_EQ(rtfdBack->name(), QString::fromUtf8("Grüße ✓"));
    EXPECT_TRUE(rtfdBack->isRTFD());
    EXPECT_EQ(rtfdBack->RTFData(), QByteArray("rtfd\0bytes", 10));
    const Secret::Ptr unnamedBack = back->childAtIndex(1, false);
    EXPECT_TRUE(unnamedBack->name().isNull());
    EXPECT_FALSE(unnamedBack->RTFData().isNull());
    EXPECT_TRUE(unnamedBack->RTFData().isEmpty());
}

} // namespace

// The deepest tree a folder can take is read back whole; one level more is beyond the reader, so
// the bound leaves nothing that could be written but not read.
TEST(SecretArchive, DeepestTreeReadsBackAndOneLevelMoreIsRefused)
{
    for (const ByteOrder order : {ByteOrder::LittleEndian, ByteOrder::BigEndian}) {
        const RootSecret::Ptr back =
            decode(Archiver::archivedDataWithRootObject(qmtest::deepTree(Secret::maxDepth), order), 336);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->height(), Secret::maxDepth);
        const Secret::Ptr deepest = qmtest::deepestOf(back);
        EXPECT_EQ(deepest->name(), "deepest");
        EXPECT_EQ(deepest->RTFData(), "{\\rtf1 deep}");

        QString error;
        // The tree one level too deep is still written; it is the reader that refuses it, with a
        // message of its own.
        EXPECT_EQ(decode(Archiver::archivedDataWithRootObject(qmtest::deepTree(Secret::maxDepth + 1), order),
                         336, &error),
                  nullptr);
        EXPECT_TRUE(error.contains("nested too deeply")) << error.toStdString();
    }
}
