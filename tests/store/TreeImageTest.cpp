// The tree's image for a save: its archive is the tree's own archive, byte for byte, for trees of
// every shape; and a snapshot taken before the tree changes writes the tree as it was, as OpenSSL
// and zlib read the file apart from our reader.
#include "DocumentFileSupport.h"

#include "platform/archive/Archiver.h"
#include "store/DocumentFile.h"
#include "store/TreeImage.h"
#include "support/DeepTree.h"

#include <gtest/gtest.h>

#include <functional>

using namespace doctest;
using platform::archive::Archiver;

namespace
{

// Returns the new node so that calls can be chained: the result takes a note directly, or serves
// as the parent of the next add. The cases below leave number at -1 to append and pass 0 to insert
// in front.
Secret::Ptr add(const Secret::Ptr &parent, bool folder, const QString &name, qint32 number = -1)
{
    auto secret = std::make_shared<Secret>(folder, name);
    parent->addChild(secret, number);
    return secret;
}

// Nested folders, numbers given out of order, notes in both formats, missing names and notes,
// expanded and collapsed folders, an empty folder, and the selection deep inside.
RootSecret::Ptr mixedTree()
{
    // Below the root this gives Bank (Cards (Visa, a nameless entry), PIN), Empty and Mail. The
    // tests look nodes up by these names, so a rename here has to be carried through to them.
    auto root = std::make_shared<RootSecret>();
    root->setSortMode(0);
    const Secret::Ptr bank = add(root, true, QStringLiteral("Bank"));
    bank->setExpandedFlag(true);
    add(bank, false, QStringLiteral("PIN"))->setRTFData("{\\rtf1\\ansi 1234}");
    const Secret::Ptr inner = add(bank, true, QStringLiteral("Cards"), 0);
    inner->setRTFDData("rtfd bytes of the folder's own note");
    const Secret::Ptr visa = add(inner, false, QStringLiteral("Visa"));
    // At 3000 bytes this note alone outweighs the 100-byte piece size used when the archive is
    // handed on in pieces.
    visa->setRTFDData(QByteArray(3000, 'v'));
    add(inner, false, QString());
    add(root, true, QStringLiteral("Empty"));
    add(root, false, QStringLiteral("Mail"), 0)->setRTFData("{\\rtf1 mail}");
    root->setSelectedSecret(visa);
    return root;
}

// One tree shape. The tree is made by a function rather than stored, so building waits until the
// test runs and each run gets a tree it can alter freely.
struct ImageCase {
    const char *name;
    std::function<RootSecret::Ptr()> make;
};

// GoogleTest finds this overload through argument-dependent lookup and prints the case's name in
// messages; without it the struct would be shown as raw bytes.
void PrintTo(const ImageCase &c, std::ostream *os)
{
    *os << c.name;
}

class TreeImageArchive : public testing::TestWithParam<ImageCase>
{
};

TEST_P(TreeImageArchive, IsTheTreesOwnArchive)
{
    const RootSecret::Ptr root = GetParam().make();
    const std::shared_ptr<const TreeImage> image = TreeImage::take(*root);
    // The image is compared with the live tree's archive rather than with stored bytes, so a new
    // shape needs no expected data of its own.
    EXPECT_EQ(Archiver::archivedDataWithRootObject(image->rootObject()),
              Archiver::archivedDataWithRootObject(root));
    EXPECT_EQ(image->height(), root->height());

    // Handed on in pieces as it is written, the archive is the same bytes; a sink that refuses a
    // piece hears nothing more.
    const QByteArray whole = Archiver::archivedDataWithRootObject(root);
    // One byte forces a call for every byte, 100 gives pieces of middling size, and 1 << 20
    // (1048576) lets a smaller archive go out whole. The casts give the braced list a single
    // element type, which the loop needs.
    for (const qsizetype pieceSize : {qsizetype(1), qsizetype(100), qsizetype(1) << 20}) {
        QByteArray pieces;
        int calls = 0;
        EXPECT_TRUE(Archiver::archiveRootObjectTo(
            image->rootObject(),
            [&](QByteArrayView piece) {
                // An empty piece would add nothing to the bytes but would still raise the call
                // count that decides whether the refusal check runs.
                EXPECT_FALSE(piece.isEmpty());
                pieces.append(piece.data(), piece.size());
                ++calls;
                return true;
            },
            platform::archive::ByteOrder::LittleEndian, pieceSize))
            << pieceSize;
        EXPECT_EQ(pieces, whole) << pieceSize;
        // Refusal is tried on the second piece, so an archive that went out in one call has
        // nothing to refuse: the sink would accept it and the archiver would rightly report
        // success.
        if (calls < 2)
            continue;
        int refusedCalls = 0;
        // The first call raises the counter to 1 and returns true; the second raises it to 2 and
        // returns false. A writer that carried on after the refusal would push the count to 3 or
        // more.
        EXPECT_FALSE(Archiver::archiveRootObjectTo(
            image->rootObject(), [&](QByteArrayView) { return ++refusedCalls < 2; },
            platform::archive::ByteOrder::LittleEndian, pieceSize));
        EXPECT_EQ(refusedCalls, 2) << pieceSize;
    }
    root->setSelectedSecret(nullptr); // a root that selects itself would never be freed
}

// Most shapes are mixedTree with one property altered, so a failure points at that property. The
// deep case has maxDepth nodes in a chain below the root: deepTree makes levels - 1 nested folders
// and one entry. The names become part of the test names, so they must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Trees, TreeImageArchive,
    testing::Values(ImageCase{"EmptyRoot", [] { return std::make_shared<RootSecret>(); }},
                    ImageCase{"Mixed", mixedTree},
                    ImageCase{"SortedDescending",
                              [] {
                                  RootSecret::Ptr root = mixedTree();
                                  root->setSortMode(1);
                                  return root;
                              }},
                    ImageCase{"SelectionIsTheRoot",
                              [] {
                                  RootSecret::Ptr root = mixedTree();
                                  root->setSelectedSecret(root);
                                  return root;
                              }},
                    ImageCase{"SelectionOutsideTheTree",
                              [] {
                                  // The selected node is never added as a child, so it can be
                                  // reached through the selection only and not by walking down
                                  // from the root.
                                  RootSecret::Ptr root = mixedTree();
                                  root->setSelectedSecret(
                                      std::make_shared<Secret>(false, QStringLiteral("gone")));
                                  return root;
                              }},
                    ImageCase{"NoSelection",
                              [] {
                                  RootSecret::Ptr root = mixedTree();
                                  root->setSelectedSecret(nullptr);
                                  return root;
                              }},
                    ImageCase{"DeepAtTheBound", [] { return qmtest::deepTree(Secret::maxDepth); }}),
    [](const testing::TestParamInfo<ImageCase> &info) { return std::string(info.param.name); });

// Taken, then the tree changes every way it can; the file written afterwards holds the tree of
// the moment the snapshot was taken.
TEST(TreeImageSnapshot, WritesTheTreeAsItWasWhenTaken)
{
    // The non-ASCII letter matters: the writer and opensslCbc must turn the password into the same
    // bytes, or the decrypted data will not match.
    const QString password = QStringLiteral("pässword");
    DocumentFile::Contents contents;
    contents.tree = mixedTree();
    // The expected bytes have to be archived here, before the first change, because the same tree
    // object is altered in place below.
    const QByteArray asItWas = Archiver::archivedDataWithRootObject(contents.tree);
    const std::shared_ptr<DocumentFile::Snapshot> snapshot = DocumentFile::snapshot(contents, password);
    ASSERT_TRUE(snapshot);

    const RootSecret::Ptr &root = contents.tree;
    // Looks at direct children only, so the path Bank, Cards, Visa is walked one folder at a time,
    // with a check after each step.
    const auto named = [](const Secret::Ptr &folder, const char *name) {
        for (const Secret::Ptr &child : folder->childrenEnumerator())
            if (child->name() == QLatin1String(name))
                return child;
        // Written as an explicit Secret::Ptr because the lambda's return type is deduced and both
        // returns must agree; a bare nullptr would not compile.
        return Secret::Ptr();
    };
    const Secret::Ptr bank = named(root, "Bank");
    ASSERT_TRUE(bank);
    const Secret::Ptr cards = named(bank, "Cards");
    ASSERT_TRUE(cards);
    const Secret::Ptr visa = named(cards, "Visa");
    ASSERT_TRUE(visa);
    visa->setRTFData("{\\rtf1 changed}");
    visa->setName(QStringLiteral("Renamed"));
    bank->setExpandedFlag(false);
    add(cards, false, QStringLiteral("New"), 0);
    // The local pointer keeps the folder and what is in it alive between its removal here and its
    // return under the root.
    bank->removeChild(cards);
    root->addChild(cards);
    root->removeChild(named(root, "Mail"));
    root->setSelectedSecret(bank);
    root->setSortMode(-1);
    // Guards the test itself: if the changes left the archive the same, the final comparison would
    // pass even for a snapshot that followed the live tree.
    ASSERT_NE(Archiver::archivedDataWithRootObject(root), asItWas);

    const std::optional<QByteArray> file = DocumentFile::write(*snapshot);
    ASSERT_TRUE(file);
    // Both lengths come from the file's header. With a cipherSize of 1000, the next line takes
    // 1016 bytes starting at offset 54, and the decrypted result must be 1016 bytes long as well.
    const quint32 plainSize = be32(*file, 26), cipherSize = be32(*file, 30);
    const QByteArray plain = opensslCbc(idBFSH, password, file->mid(54, 16 + int(cipherSize)), false);
    ASSERT_EQ(plain.size(), qsizetype(16 + cipherSize));
    // The first 16 decrypted bytes are skipped and only plainSize bytes are passed on, so whatever
    // fills the rest up to cipherSize never reaches zlib.
    EXPECT_EQ(zlibUncompressed(plain.mid(16, int(plainSize))), asItWas);
}

} // namespace

namespace
{

// The node named `name` anywhere below the root, or null.
Secret::Ptr find(const RootSecret::Ptr &root, const char *name)
{
    // The walk starts at the node after the root, so the root itself is never a match. Where a
    // name occurs twice, the first in tree order is returned.
    for (Secret::Ptr node = root->nextInTree(); node; node = node->nextInTree())
        if (node->name() == QLatin1String(name))
            return node;
    return nullptr;
}

// One edit, made in place on the tree it is given. The expected result is taken from the tree
// afterwards, so a case holds no expected bytes.
struct ChangeCase {
    const char *name;
    std::function<void(const RootSecret::Ptr &)> change;
};

// The test parameter is a tuple, which GoogleTest prints element by element, so this overload
// serves there too.
void PrintTo(const ChangeCase &c, std::ostream *os)
{
    *os << c.name;
}

// The tree as made, or as read back from its file (whose nodes have their images made as they are
// read).
enum class Source { Made, Read };

class TreeImageAfterChange : public testing::TestWithParam<std::tuple<ChangeCase, Source>>
{
  protected:
    // A failed write or read gives a null tree instead of a failed assertion, since ASSERT macros
    // work only in functions returning void. The test checks the result before using it.
    static RootSecret::Ptr tree(Source source)
    {
        RootSecret::Ptr made = mixedTree();
        if (source == Source::Made)
            return made;
        DocumentFile::Contents contents;
        contents.tree = made;
        const std::optional<QByteArray> file = DocumentFile::write(contents, QStringLiteral("pw"));
        // Cleared only after the write, because contents.tree is this same tree and the file
        // should carry the selection.
        made->setSelectedSecret(nullptr);
        if (!file)
            return nullptr;
        DocumentFile::Read read = DocumentFile::read(*file, QStringLiteral("pw"), standardCipherDictionary());
        return read.tree;
    }
};

// A snapshot taken before the change still archives the tree as it was; the next one archives
// the tree as it is now, as the tree's own archive does, however little the change remade.
TEST_P(TreeImageAfterChange, EarlierSnapshotKeepsTheOldTreeAndTheNextShowsTheChange)
{
    const auto &[change, source] = GetParam();
    const RootSecret::Ptr root = tree(source);
    ASSERT_TRUE(root);
    const QByteArray before = Archiver::archivedDataWithRootObject(root);
    const std::shared_ptr<const TreeImage> earlier = TreeImage::take(*root);
    // Settles the starting point: the check of the earlier image after the change means something
    // only if that image matched the tree to begin with.
    ASSERT_EQ(Archiver::archivedDataWithRootObject(earlier->rootObject()), before);

    change.change(root);
    const QByteArray after = Archiver::archivedDataWithRootObject(root);
    const std::shared_ptr<const TreeImage> later = TreeImage::take(*root);
    EXPECT_EQ(Archiver::archivedDataWithRootObject(later->rootObject()), after);
    EXPECT_EQ(later->height(), root->height());
    // Checked after the later image has been taken, so this covers both the change itself and the
    // making of a new image while the old one is still held.
    EXPECT_EQ(Archiver::archivedDataWithRootObject(earlier->rootObject()), before);
    // And once more with nothing changed between: the images kept are the tree's.
    EXPECT_EQ(Archiver::archivedDataWithRootObject(TreeImage::take(*root)->rootObject()), after);
    root->setSelectedSecret(nullptr);
}

// Each name given to find must exist in mixedTree when the case runs, as the result is used at
// once.
const ChangeCase changeCases[] = {
    {"RenameInPlace",
     [](const RootSecret::Ptr &root) { find(root, "Visa")->setName(QStringLiteral("Visa 2")); }},
    {"RenameThatMovesItByName",
     [](const RootSecret::Ptr &root) {
         // Sorting by name comes first so that the rename changes the order: Mail sorts after Bank
         // and Empty, Aardvark before both.
         root->setSortMode(-1);
         find(root, "Mail")->setName(QStringLiteral("Aardvark"));
     }},
    {"NoteDeepInside", [](const RootSecret::Ptr &root) { find(root, "Visa")->setRTFData("{\\rtf1 new}"); }},
    {"NoteAsRTFD", [](const RootSecret::Ptr &root) { find(root, "PIN")->setRTFDData("rtfd"); }},
    {"FolderNote", [](const RootSecret::Ptr &root) { find(root, "Cards")->setRTFData({}); }},
    {"Collapsed", [](const RootSecret::Ptr &root) { find(root, "Bank")->setExpandedFlag(false); }},
    {"Expanded", [](const RootSecret::Ptr &root) { find(root, "Cards")->setExpandedFlag(true); }},
    {"AppendedDeepInside",
     [](const RootSecret::Ptr &root) { add(find(root, "Cards"), false, QStringLiteral("Amex")); }},
    {"InsertedFirstRenumbersTheSiblings",
     [](const RootSecret::Ptr &root) { add(find(root, "Bank"), false, QStringLiteral("First"), 0); }},
    {"FolderAddedToAnEmptyOne",
     [](const RootSecret::Ptr &root) {
         // The inner add returns the new folder Sub, which becomes the parent of x, so a folder
         // without children gains two levels at once.
         add(add(find(root, "Empty"), true, QStringLiteral("Sub")), false, QStringLiteral("x"));
     }},
    {"EntryRemoved",
     [](const RootSecret::Ptr &root) { find(root, "Cards")->removeChild(find(root, "Visa")); }},
    {"FolderRemoved",
     [](const RootSecret::Ptr &root) { find(root, "Bank")->removeChild(find(root, "Cards")); }},
    {"FolderMovedUp",
     [](const RootSecret::Ptr &root) {
         // Held before the removal, since afterwards find could no longer reach the folder from
         // the root.
         const Secret::Ptr cards = find(root, "Cards");
         find(root, "Bank")->removeChild(cards);
         root->addChild(cards);
     }},
    {"EntryMovedIntoAnotherFolder",
     [](const RootSecret::Ptr &root) {
         const Secret::Ptr mail = find(root, "Mail");
         root->removeChild(mail);
         find(root, "Cards")->addChild(mail, 0);
     }},
    {"RemovedAndPutBackAsAnUndoDoes",
     [](const RootSecret::Ptr &root) {
         const Secret::Ptr bank = find(root, "Bank");
         const Secret::Ptr pin = find(root, "PIN");
         // The number is read while the entry is still in its folder, so that it can be put back
         // under the same one.
         const qint32 number = qint32(pin->getNumber());
         bank->removeChild(pin);
         // Renamed while outside the tree, so the next image has to pick up the new name when the
         // node comes back.
         pin->setName(QStringLiteral("changed while out"));
         bank->addChild(pin, number);
     }},
    {"CopyPasted",
     [](const RootSecret::Ptr &root) { find(root, "Empty")->addChild(find(root, "Bank")->copy()); }},
    {"SortedDescending", [](const RootSecret::Ptr &root) { root->setSortMode(1); }},
    {"SortedByNameThenByNumberAgain",
     [](const RootSecret::Ptr &root) {
         // The mode ends where it began, but the children have been put in order twice in between;
         // the next image must still agree with the tree.
         root->setSortMode(-1);
         root->setSortMode(0);
     }},
    {"SelectionMoved", [](const RootSecret::Ptr &root) { root->setSelectedSecret(find(root, "Mail")); }},
    {"SelectionRemovedFromTheTree",
     [](const RootSecret::Ptr &root) {
         const Secret::Ptr cards = find(root, "Cards");
         // Puts the selection on the very folder that is removed, whereas the FolderRemoved case
         // starts with it on Visa, deeper inside.
         root->setSelectedSecret(cards);
         find(root, "Bank")->removeChild(cards);
     }},
};

INSTANTIATE_TEST_SUITE_P(Changes, TreeImageAfterChange,
                         testing::Combine(testing::ValuesIn(changeCases),
                                          testing::Values(Source::Made, Source::Read)),
                         [](const testing::TestParamInfo<std::tuple<ChangeCase, Source>> &info) {
                             // The suffix keeps names unique across the two sources: the Collapsed
                             // case runs as Collapsed_Made and Collapsed_Read.
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) == Source::Made ? "_Made" : "_Read");
                         });

} // namespace

// Read from a file of every version, the tree's image (made as it is read, and numbered afterwards
// where the version stored no numbers) is the tree's own archive, as the current version writes it.
TEST(TreeImageOfARead, IsTheTreesArchiveForFilesOfEveryVersion)
{
    // The casts give all elements the one type that a braced list in a range-based loop requires.
    for (const quint16 version : {quint16(200), quint16(271), quint16(272), quint16(305), quint16(323),
                                  DocumentHeader::currentVersion}) {
        FileSpec spec;
        spec.version = version;
        spec.tree = versionedTree(version);
        // The comparison below uses the tree that was read, not spec.tree, so it does not depend
        // on how much of a tree an older version can store.
        const DocumentFile::Read read =
            DocumentFile::read(buildFile(spec), spec.password, standardCipherDictionary());
        // A tree that cannot be read ends the whole test, later versions included; the streamed
        // number tells which version it was.
        ASSERT_TRUE(read.tree) << version;
        EXPECT_EQ(Archiver::archivedDataWithRootObject(TreeImage::take(*read.tree)->rootObject()),
                  Archiver::archivedDataWithRootObject(read.tree))
            << version;
        read.tree->setSelectedSecret(nullptr);
    }
}
