// Collecting secrets in tree order: the stop at the end of a subtree, duplicates, hidden nodes,
// counts, the common ancestor and the enumeration position.
#include "store/SecretEnumerator.h"
#include "store/RootSecret.h"
#include "support/ParamNames.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace
{

// root
//   A/      a1, A2/ (a21, a22)
//   B/      b1
//   c
struct Tree {
    // Kept apart from byName: add() records only the nodes it creates, so operator[] answers the
    // name "root" from this member.
    std::shared_ptr<RootSecret> root = std::make_shared<RootSecret>();
    // Names have to be unique across the whole tree, since a second node of the same name would
    // replace the first one here.
    std::map<std::string, Secret::Ptr> byName;

    // Builds from the top down. A folder has to be in byName before its children are added:
    // byName["A"] on a missing key would insert a null parent, and add() calls straight through
    // that pointer.
    Tree()
    {
        // Set before any child goes in. The walks expected below list siblings in the order of
        // these add calls, such as a1 before A2.
        root->setSortMode(0);
        add(root, "A", true);
        add(byName["A"], "a1", false);
        add(byName["A"], "A2", true);
        add(byName["A2"], "a21", false);
        add(byName["A2"], "a22", false);
        add(root, "B", true);
        add(byName["B"], "b1", false);
        add(root, "c", false);
    }

    void add(const Secret::Ptr &parent, const std::string &name, bool isFolder)
    {
        auto node = std::make_shared<Secret>(isFolder, QString::fromStdString(name));
        EXPECT_TRUE(parent->addChild(node));
        byName[name] = node;
    }

    // Uses at(), so a misspelt name throws and ends the test instead of handing a null node to the
    // enumerator.
    Secret::Ptr operator[](const std::string &name) const
    {
        return name == "root" ? Secret::Ptr(root) : byName.at(name);
    }
};

std::string namesOf(const SecretEnumerator &enumerator)
{
    std::string names;
    if (!enumerator.secretArray())
        return "<none>";
    for (const auto &secret : *enumerator.secretArray())
        names += (names.empty() ? "" : ",") +
                 (secret->name().isNull() ? std::string("root") : secret->name().toStdString());
    return names;
}

// One addSecretsFrom call and its outcome. The counts cover what was collected, so an inclusive
// start counts too: "A", recursive and inclusive, gives the entries a1, a21, a22 (3) and the
// folders A, A2 (2).
struct CollectCase {
    const char *start;
    bool recursive;
    bool inclusive;
    const char *expected;
    qint64 entries;
    qint64 folders;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of CollectCase. Start and both flags together differ from row to row; the first prints as "A
// recursive inclusive".
void PrintTo(const CollectCase &c, std::ostream *os)
{
    *os << c.start << (c.recursive ? " recursive" : " flat") << (c.inclusive ? " inclusive" : " exclusive");
}

class SecretEnumeratorCollect : public ::testing::TestWithParam<CollectCase>
{
};

TEST_P(SecretEnumeratorCollect, StopsAtTheEndOfTheSubtree)
{
    const CollectCase &c = GetParam();
    Tree tree;
    SecretEnumerator enumerator;
    // The fourth argument restricts the result to visible nodes, the fifth lets folders into it.
    // Here neither leaves anything out, so only the range of the walk is tested.
    enumerator.addSecretsFrom(tree[c.start], c.recursive, c.inclusive, false, true);
    EXPECT_EQ(namesOf(enumerator), c.expected);
    EXPECT_EQ(enumerator.entryCount(), c.entries);
    EXPECT_EQ(enumerator.folderCount(), c.folders);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SecretEnumeratorCollect,
    ::testing::Values(
        // The next sibling of the start is where the walk stops.
        CollectCase{"A", true, true, "A,a1,A2,a21,a22", 3, 2},
        // Without a next sibling, the next sibling of the nearest ancestor that has one.
        CollectCase{"A2", true, true, "A2,a21,a22", 2, 1}, CollectCase{"a22", true, true, "a22", 1, 0},
        CollectCase{"B", true, true, "B,b1", 1, 1},
        // Nothing follows the root: the walk runs to the end of the tree.
        CollectCase{"root", true, false, "A,a1,A2,a21,a22,B,b1,c", 5, 3},
        CollectCase{"root", true, true, "root,A,a1,A2,a21,a22,B,b1,c", 5, 4},
        CollectCase{"A", true, false, "a1,A2,a21,a22", 3, 1}, CollectCase{"A", false, true, "A", 0, 1},
        CollectCase{"A", false, false, "", 0, 0}, CollectCase{"c", true, true, "c", 1, 0}),
    qmtest::PrintedName());

TEST(SecretEnumerator, SecretsReachedTwiceStandOnceAtTheirFirstPlace)
{
    Tree tree;
    SecretEnumerator enumerator;
    // Collects A2, a21 and a22. The third add below then meets a21 again and changes neither its
    // place nor the counts.
    enumerator.addSecretsFrom(tree["A2"], true, true, false, true);
    enumerator.addSecretsFrom(tree["c"], false, true, false, true);
    enumerator.addSecretsFrom(tree["a21"], false, true, false, true);
    EXPECT_EQ(namesOf(enumerator), "A2,a21,a22,c");
    EXPECT_EQ(enumerator.entryCount(), 3);
    EXPECT_EQ(enumerator.folderCount(), 1);

    // This walk passes all eight nodes below the root, but A2, a21, a22 and c are already held.
    // Only A, a1, B and b1 are appended, which raises the entries from 3 to 5 and the folders from
    // 1 to 3.
    enumerator.addSecretsFrom(tree["root"], true, false, false, true);
    EXPECT_EQ(namesOf(enumerator), "A2,a21,a22,c,A,a1,B,b1");
    EXPECT_EQ(enumerator.entryCount(), 5);
    EXPECT_EQ(enumerator.folderCount(), 3);
}

TEST(SecretEnumerator, HiddenFoldersAreSkippedButTheirVisibleDescendantsKept)
{
    Tree tree;
    tree["A2"]->setVisible(false);
    tree["b1"]->setVisible(false);
    SecretEnumerator visibleOnly;
    visibleOnly.addSecretsFrom(tree["root"], true, false, true, true);
    // Hiding a folder does not hide its subtree: a21 and a22 stay although A2 is gone. B stays
    // too, although its only child is hidden.
    EXPECT_EQ(namesOf(visibleOnly), "A,a1,a21,a22,B,c");
    EXPECT_EQ(visibleOnly.entryCount(), 4);
    EXPECT_EQ(visibleOnly.folderCount(), 2);

    // A hidden start is tested like any other node.
    SecretEnumerator fromHidden;
    fromHidden.addSecretsFrom(tree["A2"], true, true, true, true);
    EXPECT_EQ(namesOf(fromHidden), "a21,a22");
}

TEST(SecretEnumerator, WithoutFoldersCountsEntriesOnly)
{
    Tree tree;
    SecretEnumerator enumerator;
    // Folders are still walked through, only not collected. The start is a folder as well, so the
    // inclusive flag adds nothing here.
    enumerator.addSecretsFrom(tree["root"], true, true, false, false);
    EXPECT_EQ(namesOf(enumerator), "a1,a21,a22,b1,c");
    EXPECT_EQ(enumerator.entryCount(), 5);
    EXPECT_EQ(enumerator.folderCount(), 0);
}

struct AncestorCase {
    std::vector<const char *> added;
    const char *ancestor;
};

TEST(SecretEnumerator, CommonAncestor)
{
    const AncestorCase cases[] = {
        {{"a21", "a22"}, "A2"},       // two entries in one folder
        {{"a1"}, "a1"},               // one entry: itself
        {{"A2", "a22"}, "A2"},        // a folder and one of its entries
        {{"a22", "A2"}, "A2"},        // the same the other way round
        {{"a21", "a1"}, "A"},         // cousins meet higher up
        {{"a21", "b1", "c"}, "root"}, // across the top folders
        {{"root", "a1"}, "root"},
    };
    for (const AncestorCase &c : cases) {
        // An enumerator gathers over all its adds, so each row needs a fresh one.
        Tree tree;
        SecretEnumerator enumerator;
        for (const char *name : c.added)
            enumerator.addSecretsFrom(tree[name], false, true, false, true);
        // Compares pointers, so the result has to be the node of this tree and not just one of the
        // same name.
        EXPECT_EQ(enumerator.commonAncestor(), tree[c.ancestor]) << "expected " << c.ancestor;
    }
}

TEST(SecretEnumerator, SecretsOfSeparateTreesHaveNoCommonAncestor)
{
    Tree first, second;
    SecretEnumerator enumerator;
    enumerator.addSecretsFrom(first["a21"], false, true, false, true);
    enumerator.addSecretsFrom(second["b1"], false, true, false, true);
    EXPECT_EQ(enumerator.commonAncestor(), nullptr);
    // It stays without one, and nothing else is disturbed.
    enumerator.addSecretsFrom(first["a22"], false, true, false, true);
    // a22 shares A2 with a21, but b1 of the other tree is still in the collection, so no common
    // ancestor can come back.
    EXPECT_EQ(enumerator.commonAncestor(), nullptr);
    EXPECT_EQ(namesOf(enumerator), "a21,b1,a22");

    // A node with neither parent nor siblings: the recursive walk has to end by itself, and the
    // node is its own common ancestor.
    auto loose = std::make_shared<Secret>(false, "loose");
    SecretEnumerator single;
    single.addSecretsFrom(loose, true, true, false, true);
    EXPECT_EQ(single.commonAncestor(), loose);
}

TEST(SecretEnumerator, NothingCollectedYet)
{
    SecretEnumerator enumerator;
    EXPECT_EQ(enumerator.secretArray(), nullptr);
    EXPECT_EQ(enumerator.nextObject(), nullptr);
    EXPECT_EQ(enumerator.commonAncestor(), nullptr);

    // An add that collects nothing still makes the (empty) array.
    Tree tree;
    // Flat and exclusive on a folder selects no node at all.
    enumerator.addSecretsFrom(tree["A"], false, false, false, true);
    ASSERT_NE(enumerator.secretArray(), nullptr);
    EXPECT_TRUE(enumerator.secretArray()->empty());
    EXPECT_EQ(enumerator.commonAncestor(), nullptr);
}

TEST(SecretEnumerator, NextObjectWalksInOrderAndEveryAddStartsAgain)
{
    Tree tree;
    SecretEnumerator enumerator;
    enumerator.addSecretsFrom(tree["A2"], true, true, false, true);
    EXPECT_EQ(enumerator.nextObject(), tree["A2"]);
    EXPECT_EQ(enumerator.nextObject(), tree["a21"]);

    // The position stood before a22. The add moves it back to the front, so the walk below begins
    // with A2 again.
    enumerator.addSecretsFrom(tree["c"], false, true, false, true);
    std::vector<Secret::Ptr> walked;
    while (Secret::Ptr secret = enumerator.nextObject())
        walked.push_back(secret);
    EXPECT_EQ(walked, (std::vector<Secret::Ptr>{tree["A2"], tree["a21"], tree["a22"], tree["c"]}));
    // Once past the end it stays there; a further call gives null and does not wrap round to the
    // first secret.
    EXPECT_EQ(enumerator.nextObject(), nullptr);
}

TEST(SecretEnumerator, KeepsItsSecretsAliveAfterTheTreeIsGone)
{
    SecretEnumerator enumerator;
    {
        Tree tree;
        enumerator.addSecretsFrom(tree["A2"], true, true, false, true);
    }
    // Tree's own pointers are gone by now, so the three nodes live only through the enumerator.
    // The common ancestor read next is A2, itself one of the collected nodes.
    ASSERT_EQ(enumerator.secretArray()->size(), 3u);
    EXPECT_EQ(enumerator.commonAncestor()->name(), "A2");
    EXPECT_EQ(enumerator.nextObject()->name(), "A2");
}

// A deep chain (deeper than any document holds) and a wide folder, collected twice.
TEST(SecretEnumerator, DeepAndWideTrees)
{
    auto top = std::make_shared<Secret>(true, "top");
    // Always the deepest folder so far. Each round hangs a new folder below it, and after the loop
    // it is the one that takes the 2000 entries.
    Secret::Ptr folder = top;
    for (int i = 0; i < 1500; ++i) {
        auto child = std::make_shared<Secret>(true, QString::number(i));
        ASSERT_TRUE(folder->addChild(child));
        folder = child;
    }
    for (int i = 0; i < 2000; ++i)
        ASSERT_TRUE(folder->addChild(std::make_shared<Secret>(false)));
    SecretEnumerator enumerator;
    enumerator.addSecretsFrom(top, true, true, false, true);
    enumerator.addSecretsFrom(top, true, true, false, true);
    // The 1500 folders of the chain and top itself. The second add finds only known nodes, so the
    // array holds 1501 + 2000 = 3501 secrets and not twice that.
    EXPECT_EQ(enumerator.folderCount(), 1501);
    EXPECT_EQ(enumerator.entryCount(), 2000);
    EXPECT_EQ(enumerator.secretArray()->size(), 3501u);
    EXPECT_EQ(enumerator.commonAncestor(), top);
    EXPECT_EQ(enumerator.secretArray()->back(), folder->childAtIndex(1999, false));
}

} // namespace
