// The tree of secrets: ordinals, sorting, walks, counting, copies and structural refusals.
#include "store/RootSecret.h"
#include "support/DeepTree.h"
#include "support/ParamNames.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace
{

// Returns a named node that is not a folder and belongs to no tree yet. Ownership is shared, so a
// test's local pointer keeps the node alive after its folder drops it.
Secret::Ptr entry(const QString &name)
{
    return std::make_shared<Secret>(false, name);
}

Secret::Ptr folder(const QString &name)
{
    return std::make_shared<Secret>(true, name);
}

// Reads the ordinals in the order in which the folder lists its children, so one comparison checks
// both the sibling order and the numbers. Gaps show up as they are: {0, 2} after the middle of
// three is removed.
std::vector<quint32> numbersOf(const Secret &node)
{
    std::vector<quint32> numbers;
    for (const auto &child : node.childrenEnumerator())
        numbers.push_back(child->getNumber());
    return numbers;
}

// Joins the children's names with commas in sibling order. A null name is written as "-" to tell
// it from an empty one, which adds no characters: "-,,-" is null, empty, null.
std::string namesOf(const Secret &node)
{
    std::string names;
    for (const auto &child : node.childrenEnumerator())
        names += (names.empty() ? "" : ",") +
                 (child->name().isNull() ? std::string("-") : child->name().toStdString());
    return names;
}

TEST(SecretConstruction, InitialState)
{
    const Secret plain;
    EXPECT_FALSE(plain.isFolder());
    EXPECT_TRUE(plain.name().isNull());
    EXPECT_TRUE(plain.isVisible());
    EXPECT_FALSE(plain.wasJustCreated());
    EXPECT_FALSE(plain.getExpandedFlag());
    EXPECT_FALSE(plain.isRTFD());
    EXPECT_TRUE(plain.RTFData().isNull());
    EXPECT_EQ(plain.getSelection(), SecretSelection{});
    EXPECT_EQ(plain.getNumber(), 0u);
    EXPECT_EQ(plain.getSortMode(), 0);

    // A root starts in mode -1, ascending by name, while a plain node reports 0. Tests that need
    // siblings in the order they were added therefore call setSortMode(0) on the root first.
    const RootSecret root;
    EXPECT_TRUE(root.isFolder());
    EXPECT_EQ(root.getSortMode(), -1);
    EXPECT_EQ(root.childCount(false), 0);
}

// Both setters write the same bytes, read back through RTFData(), and differ in the flag they
// leave: setRTFDData turns isRTFD() on and setRTFData turns it off again.
TEST(SecretConstruction, NoteDataSetsTheFlag)
{
    Secret secret;
    secret.setRTFDData("rtfd");
    EXPECT_TRUE(secret.isRTFD());
    secret.setRTFData("rtf");
    EXPECT_FALSE(secret.isRTFD());
    EXPECT_EQ(secret.RTFData(), "rtf");
}

TEST(SecretConstruction, EveryNoteChangeAndEveryNodeHasItsOwnDataRevision)
{
    Secret secret(false, QStringLiteral("e"));
    const quint64 made = secret.dataRevision();
    secret.setRTFData("rtf");
    const quint64 first = secret.dataRevision();
    secret.setRTFData("rtf"); // the same bytes count as a change too
    const quint64 second = secret.dataRevision();
    secret.setRTFDData("rtfd");
    const quint64 third = secret.dataRevision();
    const Secret::Ptr copy = secret.copy();
    const Secret other;
    // The set drops duplicates, so a size of 6 proves that the six revisions differ pairwise. The
    // copy has a revision of its own although its bytes equal the source's, and so has a node
    // whose note was never set.
    const std::set<quint64> all{made, first, second, third, copy->dataRevision(), other.dataRevision()};
    EXPECT_EQ(all.size(), 6u);
    EXPECT_EQ(copy->RTFData(), secret.RTFData());
}

TEST(SecretOrdinals, AppendInsertAndRemove)
{
    auto root = std::make_shared<RootSecret>();
    // Mode 0 lists siblings by ordinal. In the root's initial mode -1 the names would decide the
    // order and hide where an insert really landed.
    root->setSortMode(0);
    auto a = entry("a"), b = entry("b"), c = entry("c");
    ASSERT_TRUE(root->addChild(a));
    ASSERT_TRUE(root->addChild(b));
    ASSERT_TRUE(root->addChild(c));
    EXPECT_EQ(numbersOf(*root), (std::vector<quint32>{0, 1, 2}));

    // Ordinal 1 moves the former 1 and 2 up; the counter grows by one.
    auto d = entry("d");
    ASSERT_TRUE(root->addChild(d, 1));
    EXPECT_EQ(namesOf(*root), "a,d,b,c");
    EXPECT_EQ(numbersOf(*root), (std::vector<quint32>{0, 1, 2, 3}));
    // Ordinal 7 with counter 4 appends with number 4.
    auto e = entry("e");
    ASSERT_TRUE(root->addChild(e, 7));
    EXPECT_EQ(e->getNumber(), 4u);

    // Removal leaves a gap and the counter does not go down.
    ASSERT_TRUE(root->removeChild(d));
    EXPECT_EQ(numbersOf(*root), (std::vector<quint32>{0, 2, 3, 4}));
    EXPECT_EQ(d->parent(), nullptr);
    // A second removal fails because d has already left the folder; the false result leaves the
    // remaining numbers alone.
    EXPECT_FALSE(root->removeChild(d));
    // The counter reached 5 when e took number 4, and removing d did not lower it. So f gets 5
    // although only four children are left, and no number still in use is handed out twice.
    auto f = entry("f");
    ASSERT_TRUE(root->addChild(f));
    EXPECT_EQ(f->getNumber(), 5u);
}

TEST(SecretOrdinals, RemovingTheMiddleOfThree)
{
    auto node = folder("f");
    std::vector<Secret::Ptr> children{entry("0"), entry("1"), entry("2")};
    for (const auto &child : children)
        ASSERT_TRUE(node->addChild(child));
    ASSERT_TRUE(node->removeChild(children[1]));
    EXPECT_EQ(numbersOf(*node), (std::vector<quint32>{0, 2}));
    // Two children remain, numbered 0 and 2. Taking the child count as the next number would give
    // 2 again, a duplicate; the folder's own counter gives 3.
    auto next = entry("3");
    node->addChild(next);
    EXPECT_EQ(next->getNumber(), 3u);
}

TEST(SecretStructure, RefusesWhatWouldCorruptTheTree)
{
    auto root = std::make_shared<RootSecret>();
    auto outer = folder("outer"), inner = folder("inner"), leaf = entry("leaf");
    ASSERT_TRUE(root->addChild(outer));
    ASSERT_TRUE(outer->addChild(inner));
    ASSERT_TRUE(inner->addChild(leaf));

    EXPECT_FALSE(leaf->addChild(entry("x"))); // an entry holds no children
    EXPECT_FALSE(inner->addChild(inner));     // itself
    EXPECT_FALSE(inner->addChild(outer));     // an ancestor: would be a cycle
    EXPECT_FALSE(inner->addChild(root));      // the root
    EXPECT_FALSE(outer->addChild(leaf));      // still in another folder
    EXPECT_FALSE(outer->addChild(nullptr));
    // The refused calls must also leave no trace: outer still holds just inner, and leaf still
    // reports inner as its parent. A node has to be removed from its folder before another one
    // accepts it.
    EXPECT_EQ(outer->childCount(false), 1);
    EXPECT_EQ(leaf->parent(), inner);
    EXPECT_FALSE(outer->removeChild(leaf)); // not its child
}

// One case of the sorting test: the mode set on the root and the sibling order expected from it,
// written in the form that namesOf returns.
struct SortRow {
    qint32 mode;
    const char *order;
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// SortRow. Without it a failing parameter would be printed as raw bytes.
void PrintTo(const SortRow &c, std::ostream *os)
{
    *os << "mode " << c.mode;
}

// The instantiated tests run as the suite Modes/SecretSorting. The plain TESTs named SecretSorting
// form a separate suite without this fixture, which is why the two kinds can share the name.
class SecretSorting : public testing::TestWithParam<SortRow>
{
};

TEST_P(SecretSorting, OrdersSiblingsByTheModeInForce)
{
    auto root = std::make_shared<RootSecret>();
    root->setSortMode(0);
    // b is a folder: folders and entries sort together.
    auto b = folder("b"), upperA = entry("A"), lowerA = entry("a");
    root->addChild(b);
    root->addChild(upperA);
    root->addChild(lowerA);
    // The mode changes after the children are in place, so this checks that setSortMode reorders
    // existing siblings and not just later inserts.
    root->setSortMode(GetParam().mode);
    EXPECT_EQ(namesOf(*root), GetParam().order);
}

// The numbers are b 0, A 1 and a 2. A and a differ only in case and stand in number order when
// ascending; descending reverses that pair too, giving "b,a,A". Modes 0 and 2 both keep the number
// order, and 65535 sorts like -1.
INSTANTIATE_TEST_SUITE_P(Modes, SecretSorting,
                         testing::Values(SortRow{-1, "A,a,b"}, SortRow{1, "b,a,A"}, SortRow{0, "b,A,a"},
                                         SortRow{2, "b,A,a"}, SortRow{65535, "A,a,b"}),
                         qmtest::PrintedName());

// The mode in force comes from the root above a folder. With no root the folder reports 0 and
// keeps "z,a", and even an explicit resort does not move the names.
TEST(SecretSorting, UnattachedFolderSortsByNumber)
{
    auto loose = folder("loose");
    loose->addChild(entry("z"));
    loose->addChild(entry("a"));
    EXPECT_EQ(loose->getSortMode(), 0);
    EXPECT_EQ(namesOf(*loose), "z,a");
    loose->resort(true);
    EXPECT_EQ(namesOf(*loose), "z,a");
}

TEST(SecretSorting, RenameResortsTheParentOnly)
{
    auto root = std::make_shared<RootSecret>();
    auto sub = folder("m");
    root->addChild(sub);
    auto x = entry("x");
    root->addChild(x);
    // q is added before p, yet sub lists "p,q": a nested folder follows the mode of its root.
    // Renaming x to a then has to move it ahead of m without any explicit resort.
    sub->addChild(entry("q"));
    sub->addChild(entry("p"));
    EXPECT_EQ(namesOf(*root), "m,x");
    EXPECT_EQ(namesOf(*sub), "p,q");
    x->setName("a");
    EXPECT_EQ(namesOf(*root), "a,m");
}

// A node without a name sorts as if its name were empty, from either side of the comparison,
// so that the order is a proper ordering and sorting gives one answer.
TEST(SecretSorting, MissingNamesCompareConsistently)
{
    auto root = std::make_shared<RootSecret>();
    root->setSortMode(0);
    const std::vector<Secret::Ptr> nodes{entry("b"), std::make_shared<Secret>(), entry(""), entry("a"),
                                         std::make_shared<Secret>(true)};
    for (const auto &node : nodes)
        root->addChild(node);
    // Each pair is compared in both directions, since a sort whose comparison contradicts itself
    // has no defined result. The pairs also include a node with itself, where equalling its own
    // negative forces the result to be 0.
    for (const auto &left : nodes)
        for (const auto &right : nodes) {
            EXPECT_EQ(left->compareAscendingWith(*right), -right->compareAscendingWith(*left));
            EXPECT_EQ(left->compareDescendingWith(*right), -left->compareAscendingWith(*right));
        }
    root->setSortMode(-1);
    // The null, empty and null names tie and fall back to their numbers 1, 2 and 4; a and b
    // follow. The folder among them gets no special place.
    EXPECT_EQ(namesOf(*root), "-,,-,a,b");
    const Secret unnamed;
    EXPECT_EQ(unnamed.compareAscendingWith(*entry("x")), -1);
}

// The sort by name folds each name once; Qt's comparison ignoring case is the oracle, unit by unit
// over the whole basic plane and for whole names with letters of many scripts, surrogates included.
TEST(SecretSorting, FoldedNamesOrderAsTheCaseInsensitiveComparison)
{
    // QString::compare promises only the sign of its result, not its size, so both sides are
    // reduced to -1, 0 or 1 before they are compared.
    const auto sign = [](int c) { return c < 0 ? -1 : (c > 0 ? 1 : 0); };
    // The counter is wider than the units it runs through: a char16_t would wrap from 0xFFFF to 0
    // and the loop would never end.
    for (char32_t unit = 0; unit < 0x10000; ++unit) {
        const QChar c{char16_t(unit)};
        // Half of a surrogate pair is not a character by itself, so lone halves are skipped here.
        // Whole pairs are covered by the names built further down.
        if (c.isSurrogate())
            continue;
        const char16_t folded = Secret::foldedForSort(char16_t(unit));
        // Each unit meets three fixed letters and the direct neighbours of itself and of its
        // folded form, where a fold that is off by one would change the order. The casts wrap at
        // the ends of the range: 0 - 1 becomes 0xFFFF.
        for (const char16_t other :
             {char16_t(0x41), char16_t(0x61), char16_t(0xE9), char16_t(unit - 1), char16_t(unit + 1),
              char16_t(folded - 1), folded, char16_t(folded + 1)}) {
            if (QChar(other).isSurrogate())
                continue;
            const int expected =
                sign(QString::compare(QString(c), QString(QChar(other)), Qt::CaseInsensitive));
            const int folds = sign(int(folded) - int(Secret::foldedForSort(other)));
            ASSERT_EQ(folds, expected) << std::hex << unsigned(unit) << " " << unsigned(other);
        }
    }

    // Upper and lower case forms stand side by side so that names often tie under folding; the
    // three sigmas, for example, fold alike. U+10400 and U+10428 are a case pair outside the basic
    // plane, each stored as two units.
    const std::vector<QString> letters = {QStringLiteral("a"),
                                          QStringLiteral("A"),
                                          QStringLiteral("b"),
                                          QStringLiteral("\u00e9"),
                                          QStringLiteral("\u00c9"),
                                          QStringLiteral("\u00df"),
                                          QStringLiteral("\u1e9e"),
                                          QStringLiteral("\u03a3"),
                                          QStringLiteral("\u03c3"),
                                          QStringLiteral("\u03c2"),
                                          QStringLiteral("\u0130"),
                                          QStringLiteral("i"),
                                          QStringLiteral("I"),
                                          QStringLiteral("\u0131"),
                                          QString::fromUcs4(U"\U00010400"),
                                          QString::fromUcs4(U"\U00010428"),
                                          QStringLiteral("z"),
                                          QStringLiteral(" ")};
    // A fixed seed makes every run build the same names, so a failure at some index can be
    // reproduced.
    std::uint32_t seed = 7;
    // The multiplication wraps modulo 2^32, which is well defined for unsigned values. The shift
    // drops the low bits, which repeat after very few steps in such a generator and would spoil
    // the small remainders taken below.
    const auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
    for (const qint32 mode : {-1, 1}) {
        auto root = std::make_shared<RootSecret>();
        root->setSortMode(0);
        for (int i = 0; i < 400; ++i) {
            QString name;
            // The length is drawn once and lies between 0 and 3, so null names and repeated names
            // are frequent among the 400 children.
            for (std::uint32_t n = next() % 4; n > 0; --n)
                name += letters[next() % letters.size()];
            root->addChild(std::make_shared<Secret>(false, name));
        }
        root->setSortMode(mode);
        const std::vector<Secret::Ptr> sorted = root->childrenEnumerator();
        // Neighbours must compare strictly below 0, not merely equal: even children with the same
        // name have a definite order, because their numbers differ.
        for (std::size_t i = 1; i < sorted.size(); ++i)
            ASSERT_LT(mode == -1 ? sorted[i - 1]->compareAscendingWith(*sorted[i])
                                 : sorted[i - 1]->compareDescendingWith(*sorted[i]),
                      0)
                << i;
    }
}

TEST(SecretWalks, TreeOrder)
{
    auto root = std::make_shared<RootSecret>();
    root->setSortMode(0);
    auto empty = folder("empty"), f = folder("f"), f1 = entry("f1"), g = folder("g"), g1 = entry("g1"),
         last = entry("last");
    root->addChild(empty);
    root->addChild(f);
    f->addChild(f1);
    f->addChild(g);
    g->addChild(g1);
    root->addChild(last);

    EXPECT_EQ(root->firstInTree(), empty);
    EXPECT_EQ(f->firstInTree(), f1);
    EXPECT_EQ(last->firstInTree(), last);

    std::vector<Secret::Ptr> forward;
    // The walk starts behind the root, so the root is not in the list. Each folder comes before
    // its children, and after g1, the last node of f, the walk climbs out to last and then ends
    // with null.
    for (Secret::Ptr node = root->nextInTree(); node; node = node->nextInTree())
        forward.push_back(node);
    EXPECT_EQ(forward, (std::vector<Secret::Ptr>{empty, f, f1, g, g1, last}));

    std::vector<Secret::Ptr> backward;
    // The backward walk is the exact reverse but goes one step further: it reaches the root before
    // it returns null.
    for (Secret::Ptr node = last; node; node = node->prevInTree())
        backward.push_back(node);
    EXPECT_EQ(backward, (std::vector<Secret::Ptr>{last, g1, g, f1, f, empty, root}));
    EXPECT_EQ(empty->prevInTree(), root);

    // Unlike the tree walks, next and prev stay among siblings: from f they lead to last and
    // empty, skipping everything inside f. At either end, and for a root, the result is null.
    EXPECT_EQ(f->next(), last);
    EXPECT_EQ(f->prev(), empty);
    EXPECT_EQ(empty->prev(), nullptr);
    EXPECT_EQ(last->next(), nullptr);
    EXPECT_EQ(root->next(), nullptr);
    EXPECT_EQ(g1->root(), root);
    EXPECT_EQ(root->root(), root);
    EXPECT_EQ(g->index(), 1);
    EXPECT_EQ(root->index(), -1);

    // isDescendantOf is strict, so a node is not its own descendant; isSelfOrDescendantOf adds
    // that case. Both accept null and answer false.
    EXPECT_TRUE(g1->isDescendantOf(f.get()));
    EXPECT_FALSE(g1->isDescendantOf(g1.get()));
    EXPECT_TRUE(g1->isSelfOrDescendantOf(g1.get()));
    EXPECT_FALSE(f->isDescendantOf(g.get()));
    EXPECT_FALSE(f->isDescendantOf(nullptr));
    EXPECT_FALSE(f->isSelfOrDescendantOf(nullptr));
}

class SecretInsertInPlace : public testing::TestWithParam<qint32>
{
};

// Each insert places its child by binary search; a full resort after it, the oracle, must find
// nothing to move. Names of several cases and scripts (surrogates among them), ordinals given and
// appended, renames and removals in between.
TEST_P(SecretInsertInPlace, EveryInsertStandsWhereAResortPutsIt)
{
    const std::vector<QString> pieces = {QStringLiteral("a"),
                                         QStringLiteral("A"),
                                         QStringLiteral("b"),
                                         QStringLiteral("\u00e9"),
                                         QStringLiteral("\u00c9"),
                                         QStringLiteral("\u03c3"),
                                         QStringLiteral("\u03a3"),
                                         QString::fromUcs4(U"\U00010400"),
                                         QString::fromUcs4(U"\U00010428"),
                                         QStringLiteral(" ")};
    std::uint32_t seed = 11;
    const auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
    auto root = std::make_shared<RootSecret>();
    root->setSortMode(GetParam());
    auto box = folder("box");
    root->addChild(box);
    // Compares nodes by address, not by name: many names repeat, and a swap of two equal names
    // would otherwise go unnoticed.
    const auto orderOf = [](const Secret &node) {
        std::vector<const Secret *> order;
        for (const auto &child : node.childrenEnumerator())
            order.push_back(child.get());
        return order;
    };
    for (int i = 0; i < 300; ++i) {
        QString name;
        for (std::uint32_t n = next() % 3; n > 0; --n)
            name += pieces[next() % pieces.size()];
        auto child = (i % 7 == 0) ? folder(name) : entry(name);
        // About a third of the inserts ask for an ordinal from 0 to one above the child count,
        // which covers the front, the middle and beyond the end. The others pass -1, which
        // appends.
        const qint32 number = next() % 3 == 0 ? qint32(next() % (box->childCount(false) + 2)) : -1;
        ASSERT_TRUE(box->addChild(child, number));
        // The rename and the removal come after the insert, so the folder holds at least one child
        // and the remainder never divides by zero. Removals also leave gaps in the numbers for
        // later inserts to cope with.
        if (i % 50 == 25)
            box->childAtIndex(qint32(next() % box->childCount(false)), false)
                ->setName(QStringLiteral("renamed"));
        if (i % 40 == 39)
            box->removeChild(box->childAtIndex(qint32(next() % box->childCount(false)), false));
        // The order has to be recorded before resort runs, as resort would repair a misplaced
        // child. Checking in every round ties a mismatch to the step that caused it.
        const std::vector<const Secret *> inserted = orderOf(*box);
        box->resort(false);
        ASSERT_EQ(orderOf(*box), inserted) << "after insert " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, SecretInsertInPlace, testing::Values(-1, 1, 0, 7),
                         [](const testing::TestParamInfo<qint32> &info) {
                             // Test names may hold only letters, digits and underscores, so -1
                             // cannot be used as it is. The number appended to Unsorted keeps
                             // modes 0 and 7 from getting the same name.
                             return info.param == -1  ? std::string("Ascending")
                                    : info.param == 1 ? std::string("Descending")
                                                      : "Unsorted" + std::to_string(info.param);
                         });

// A folder whose order was never settled in the mode in force (a copy moved under a root sorted
// by name) is sorted whole at its next insert.
TEST(SecretInsertInPlace, AFolderOfUnknownOrderIsSortedWhole)
{
    auto byNumber = std::make_shared<RootSecret>();
    byNumber->setSortMode(0);
    auto original = folder("f");
    byNumber->addChild(original);
    original->addChild(entry("z"));
    original->addChild(entry("a"));
    ASSERT_EQ(namesOf(*original), "z,a");

    auto byName = std::make_shared<RootSecret>();
    // The copy carries the order "z,a" over from the root in mode 0. A binary search relies on
    // sorted siblings, so placing m in this list would leave z before a; the whole folder has to
    // be sorted to get "a,m,z".
    const Secret::Ptr copied = original->copy();
    byName->addChild(copied);
    copied->addChild(entry("m"));
    EXPECT_EQ(namesOf(*copied), "a,m,z");
}

TEST(SecretCounting, VisibleOnlyAndFolders)
{
    auto root = std::make_shared<RootSecret>();
    root->setSortMode(0);
    auto hidden = folder("hidden"), shown = folder("shown"), e1 = entry("e1"), e2 = entry("e2"),
         e3 = entry("e3"), emptyFolder = folder("empty");
    root->addChild(hidden);
    hidden->addChild(e1); // visible, but below a hidden folder
    root->addChild(shown);
    shown->addChild(e2);
    shown->addChild(emptyFolder);
    root->addChild(e3);
    hidden->setVisible(false);

    // The first argument also counts folders, the second restricts the count to visible nodes. Of
    // three folders and three entries, 6 is everything, 3 the entries, 4 the visible nodes and 2
    // the visible entries. e1 is itself visible but drops out because its folder is hidden.
    EXPECT_EQ(root->recursiveCount(true, false), 6);
    EXPECT_EQ(root->recursiveCount(false, false), 3);
    EXPECT_EQ(root->recursiveCount(true, true), 4);
    EXPECT_EQ(root->recursiveCount(false, true), 2);
    // The pair holds all entries below the node and then the visible ones; folders are not
    // counted, and neither is the node itself, so an entry gives {0, 0}.
    EXPECT_EQ(root->entryCounts(), (Secret::EntryCounts{3, 2}));
    EXPECT_EQ(shown->entryCounts(), (Secret::EntryCounts{1, 1}));
    EXPECT_EQ(e3->entryCounts(), (Secret::EntryCounts{0, 0}));
    EXPECT_EQ(emptyFolder->recursiveCount(false, false), 0);
    EXPECT_EQ(e3->recursiveCount(true, false), 0);

    EXPECT_EQ(root->childCount(false), 3);
    EXPECT_EQ(root->childCount(true), 2);
    // With visible children only, positions are counted among those: shown is at 0 although hidden
    // stands before it. An index outside the range, negative ones included, gives null.
    EXPECT_EQ(root->childAtIndex(0, true), shown);
    EXPECT_EQ(root->childAtIndex(1, true), e3);
    EXPECT_EQ(root->childAtIndex(2, true), nullptr);
    EXPECT_EQ(root->childAtIndex(-1, true), nullptr);
    EXPECT_EQ(root->childAtIndex(0, false), hidden);
    EXPECT_EQ(root->childAtIndex(3, false), nullptr);
    EXPECT_EQ(root->childAtIndex(-1, false), nullptr);
    EXPECT_EQ(e3->childAtIndex(0, false), nullptr);
}

TEST(SecretCopy, DeepCopyOfARootIsAPlainFolder)
{
    auto root = std::make_shared<RootSecret>();
    root->setSortMode(0);
    auto sub = folder("sub");
    root->addChild(sub);
    auto note = entry("note");
    note->setRTFDData("bytes");
    note->setSelection({3, 4});
    // These settings differ from a new node's state so that the copy can be seen to reset them: it
    // is visible, not just created and without an undo parent. Name, bytes, selection, number and
    // the expanded flag are carried over.
    note->setJustCreated(true);
    note->setVisible(false);
    note->setUndoParent(root);
    sub->addChild(note);
    sub->setExpandedFlag(true);
    root->setSelectedSecret(note);

    const Secret::Ptr copy = root->copy();
    EXPECT_EQ(dynamic_cast<RootSecret *>(copy.get()), nullptr);
    EXPECT_EQ(copy->classChain().front().name, "Secret");
    EXPECT_TRUE(copy->isFolder());
    EXPECT_EQ(copy->parent(), nullptr);
    ASSERT_EQ(copy->childCount(false), 1);
    const Secret::Ptr subCopy = copy->childAtIndex(0, false);
    EXPECT_NE(subCopy, sub);
    EXPECT_EQ(subCopy->parent(), copy);
    EXPECT_TRUE(subCopy->getExpandedFlag());
    const Secret::Ptr noteCopy = subCopy->childAtIndex(0, false);
    EXPECT_EQ(noteCopy->name(), "note");
    EXPECT_EQ(noteCopy->RTFData(), "bytes");
    EXPECT_TRUE(noteCopy->isRTFD());
    EXPECT_EQ(noteCopy->getSelection(), (SecretSelection{3, 4}));
    EXPECT_EQ(noteCopy->getNumber(), note->getNumber());
    EXPECT_TRUE(noteCopy->isVisible());
    EXPECT_FALSE(noteCopy->wasJustCreated());
    EXPECT_EQ(noteCopy->getUndoParent(), nullptr);
    EXPECT_FALSE(noteCopy->isFolder());

    // The copy keeps the counter: the next child continues after the original's numbers.
    auto extra = entry("extra");
    subCopy->addChild(extra);
    EXPECT_EQ(extra->getNumber(), 1u);
    // An undo parent is an owning pointer, so root, sub and note hold one another in a ring.
    // Clearing it lets the tree be freed when the test ends.
    note->setUndoParent(nullptr);
}

TEST(SecretLifetime, ChildrenOutlivingTheirFolderForgetIt)
{
    Secret::Ptr survivor = entry("survivor");
    {
        auto gone = folder("gone");
        gone->addChild(survivor);
    }
    // The link to the parent does not keep the folder alive. Once the folder is gone the survivor
    // must report no parent instead of a dangling one, and it becomes its own root with index -1.
    EXPECT_EQ(survivor->parent(), nullptr);
    EXPECT_EQ(survivor->root(), survivor);
    EXPECT_EQ(survivor->index(), -1);
}

// Delete and undo: a node leaves its folder remembering it, and comes back into that folder. Back
// in place it needs no undo parent, and holding one would make the folder and the node own each
// other, so that the tree and its notes were never freed.
TEST(SecretLifetime, ANodeBackInAFolderNoLongerHoldsItsUndoParent)
{
    // Weak pointers watch the two nodes without owning them, so expired() tells whether the tree
    // really let go of them.
    std::weak_ptr<Secret> folderAlive;
    std::weak_ptr<Secret> noteAlive;
    {
        auto root = std::make_shared<RootSecret>();
        auto holder = folder("holder");
        auto note = entry("note");
        root->addChild(holder);
        holder->addChild(note);
        folderAlive = holder;
        noteAlive = note;

        // The parent has to be remembered before the removal, because removeChild clears it and
        // parent() would then give null.
        note->setUndoParent(note->parent());
        ASSERT_TRUE(holder->removeChild(note));
        EXPECT_EQ(note->getUndoParent(), holder);
        ASSERT_TRUE(note->getUndoParent()->addChild(note));
        EXPECT_EQ(note->getUndoParent(), nullptr);
        EXPECT_EQ(note->parent(), holder);
    }
    EXPECT_TRUE(folderAlive.expired());
    EXPECT_TRUE(noteAlive.expired());

    // A folder that only the node's undo parent keeps alive takes the node back without being freed
    // while it does so.
    auto note = entry("note");
    {
        auto orphan = folder("orphan");
        folderAlive = orphan;
        note->setUndoParent(orphan);
    }
    ASSERT_FALSE(folderAlive.expired());
    // Taking the node back clears its undo parent, the folder's last lasting owner, while addChild
    // is running on that folder. The call must still finish and return true; afterwards the folder
    // is gone and the note has no parent.
    EXPECT_TRUE(note->getUndoParent()->addChild(note));
    EXPECT_TRUE(folderAlive.expired());
    EXPECT_EQ(note->parent(), nullptr);
}

} // namespace

// Depth and height count levels; a folder has room for a subtree when the subtree's deepest
// level stays within the bound.
TEST(SecretDepth, LevelsAndRoomAtTheBound)
{
    const RootSecret::Ptr root = qmtest::deepTree(Secret::maxDepth);
    const Secret::Ptr deepest = qmtest::deepestOf(root);
    const Secret::Ptr lowestFolder = deepest->parent();
    EXPECT_EQ(root->depth(), 0);
    EXPECT_EQ(root->height(), Secret::maxDepth);
    EXPECT_EQ(deepest->depth(), Secret::maxDepth);
    EXPECT_EQ(deepest->height(), 0);
    EXPECT_EQ(lowestFolder->height(), 1);

    auto twoLevels = folder("two");
    twoLevels->addChild(entry("below"));
    // One question to hasRoomFor: may child be placed under into? Nothing is attached, so rows can
    // share nodes and use ones that already have a parent, or a root.
    struct Row {
        const char *what;
        Secret::Ptr into;
        Secret::Ptr child;
        bool room;
    };
    // There is room when the depth of into, plus 1, plus the height of child is at most maxDepth.
    // The lowest folder is at maxDepth - 1, so a child of height 0 just fits and twoLevels, of
    // height 1, is one level too many. The chain below the root has height maxDepth - 1 and fits
    // under a new root; the whole tree, one level taller, does not fit under a folder.
    const Row rows[] = {
        {"an entry beside the deepest", lowestFolder, entry("x"), true},
        {"an empty folder beside the deepest", lowestFolder, folder("x"), true},
        {"a folder holding an entry there", lowestFolder, twoLevels, false},
        {"that folder one level up", lowestFolder->parent(), twoLevels, true},
        {"the deep chain under a new root", std::make_shared<RootSecret>(), root->childAtIndex(0, false),
         true},
        {"the deep chain one level lower", folder("f"), root, false},
    };
    for (const Row &row : rows)
        EXPECT_EQ(row.into->hasRoomFor(*row.child), row.room) << row.what;
}
