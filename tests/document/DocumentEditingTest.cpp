// Tree editing over a stand-in document: the Host calls it makes and in which order, where the
// undo of a delete puts secrets back when their folders have moved on, and a delete on the undo
// stack that outlives the editing that made it.
#include "document/DocumentEditing.h"

#include "support/ParamNames.h"

#include <QUndoStack>

#include <gtest/gtest.h>

#include <map>
#include <string>

using platform::ui::ChangeKind;

namespace
{

// The tree and selection of a document without views; every call that changes what the window
// would show is written down, in order.
class StandInDocument : public platform::ui::Document, public DocumentEditing::Host
{
  public:
    StandInDocument() : m_root(std::make_shared<RootSecret>())
    {
        // By number: the children stay in the order they were put in.
        m_root->setSortMode(0);
    }

    const RootSecret::Ptr &rootSecret() const override { return m_root; }
    bool isLocked() const override { return false; }
    QuillMarigoldOutlineView *outlineView() const override { return nullptr; }
    QuillMarigoldTextView *textView() const override { return nullptr; }
    bool textViewHasFocus() const override { return false; }
    const Secret::Ptr &lastSelectedSecret() const override { return shown; }
    Secret::Ptr selectedSecret() const override
    {
        return selection.size() == 1 ? selection.front() : nullptr;
    }
    std::vector<Secret::Ptr> selectedSecrets() const override { return selection; }
    qint32 numberOfSelectedSecrets() const override { return qint32(selection.size()); }
    Secret::Ptr commonAncestorOfSelectedSecrets() const override { return nullptr; }
    void selectSecret(const Secret *secret) override
    {
        calls.push_back("select " + (secret ? secret->name().toStdString() : std::string("(none)")));
        selection.clear();
        for (Secret::Ptr node = m_root->firstInTree(); secret && node; node = node->nextInTree())
            if (node.get() == secret)
                selection.push_back(node);
    }
    void selectSecrets(const std::vector<Secret::Ptr> &secrets) override
    {
        calls.push_back("select " + std::to_string(secrets.size()));
        selection = secrets;
    }
    void endEditAndDeselect() override
    {
        calls.push_back("deselect");
        selection.clear();
    }
    void storeTextView() override { calls.push_back("store"); }
    void updateSecret(Secret *, bool) override { calls.push_back("reload"); }
    void initExpansions(Secret *) override {}
    void updateChangeCount(ChangeKind kind) override
    {
        if (kind == ChangeKind::Done)
            calls.push_back("changed");
        platform::ui::Document::updateChangeCount(kind);
    }

    Secret::Ptr add(const Secret::Ptr &parent, bool folder, const char *name)
    {
        auto secret = std::make_shared<Secret>(folder, QString::fromLatin1(name));
        (parent ? parent : Secret::Ptr(m_root))->addChild(secret);
        named[name] = secret;
        return secret;
    }

    std::vector<std::string> calls;
    std::vector<Secret::Ptr> selection;
    Secret::Ptr shown;
    std::map<std::string, Secret::Ptr> named;

  private:
    RootSecret::Ptr m_root;
};

std::vector<std::string> childNames(const Secret::Ptr &folder)
{
    std::vector<std::string> names;
    for (const Secret::Ptr &child : folder->childrenEnumerator())
        names.push_back(child->name().toStdString());
    return names;
}

class EditingFixture : public ::testing::Test
{
  protected:
    // root ─ F ─ F1, F2
    //      ─ G ─ G1
    //      ─ E
    void SetUp() override
    {
        const Secret::Ptr f = host.add(nullptr, true, "F");
        host.add(f, false, "F1");
        host.add(f, false, "F2");
        host.add(host.add(nullptr, true, "G"), false, "G1");
        host.add(nullptr, false, "E");
    }

    StandInDocument host;
    DocumentEditing editing{host, host};
};

TEST_F(EditingFixture, InsertionDeselectsBeforeItAddsAndAFailedOneTouchesNothingElse)
{
    const Secret::Ptr folder = host.named["F"];
    auto entry = std::make_shared<Secret>(false, QStringLiteral("new"));
    ASSERT_TRUE(editing.insertEntry(entry, folder, true, 0));
    EXPECT_EQ(host.calls, (std::vector<std::string>{"deselect", "reload", "select new", "changed"}));
    EXPECT_EQ(childNames(folder), (std::vector<std::string>{"new", "F1", "F2"}));
    EXPECT_TRUE(entry->wasJustCreated());
    EXPECT_TRUE(host.isDocumentEdited());

    // A secret already in a folder (a folder into itself too), or none: refused, nothing counted or
    // selected.
    host.calls.clear();
    EXPECT_FALSE(editing.insertEntry(host.named["E"], folder, false, -1));
    EXPECT_FALSE(editing.insertEntry(folder, folder, false, -1));
    EXPECT_FALSE(editing.insertEntry(nullptr, folder, false, -1));
    EXPECT_EQ(host.calls, (std::vector<std::string>{"deselect", "deselect", "deselect"}));
    EXPECT_EQ(childNames(host.rootSecret()), (std::vector<std::string>{"F", "G", "E"}));
}

// The undo of a delete, after the former folder of a deleted secret went its own way.
struct UndoCase {
    const char *name;
    std::vector<const char *> deleted;
    // What happens to folder F between the delete and its undo.
    enum { Stays, DeletedLater, RemovedOutsideTheUndo } folderF;
    std::vector<std::string> rootAfterUndo;
    std::vector<std::string> folderFAfterUndo;
};

void PrintTo(const UndoCase &c, std::ostream *os)
{
    *os << c.name;
}

class EditingUndo : public EditingFixture, public ::testing::WithParamInterface<UndoCase>
{
};

TEST_P(EditingUndo, PutsSecretsBackInTheirFolderOrElseAtTheRoot)
{
    const UndoCase &c = GetParam();
    const Secret::Ptr folder = host.named["F"];
    std::vector<Secret::Ptr> deleted;
    for (const char *name : c.deleted)
        deleted.push_back(host.named[name]);
    editing.doDelete(deleted);
    if (c.folderF == UndoCase::DeletedLater)
        editing.doDelete({folder});
    else if (c.folderF == UndoCase::RemovedOutsideTheUndo)
        host.rootSecret()->removeChild(folder);

    // The later delete is undone first, as the stack has it.
    QUndoStack &stack = *host.undoStack();
    while (stack.canUndo())
        stack.undo();
    EXPECT_EQ(childNames(host.rootSecret()), c.rootAfterUndo);
    EXPECT_EQ(childNames(folder), c.folderFAfterUndo);
    EXPECT_EQ(host.selection, deleted);

    // A redo removes them again, wherever the undo put them.
    stack.redo();
    for (const Secret::Ptr &secret : deleted)
        EXPECT_EQ(secret->parent(), nullptr) << secret->name().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Folders, EditingUndo,
                         ::testing::Values(UndoCase{"entry back at the end of its folder",
                                                    {"F1"},
                                                    UndoCase::Stays,
                                                    {"F", "G", "E"},
                                                    {"F2", "F1"}},
                                           UndoCase{"folder deleted later comes back first",
                                                    {"F1"},
                                                    UndoCase::DeletedLater,
                                                    {"G", "E", "F"},
                                                    {"F2", "F1"}},
                                           UndoCase{"folder gone by another road: the root takes the entry",
                                                    {"F1"},
                                                    UndoCase::RemovedOutsideTheUndo,
                                                    {"G", "E", "F1"},
                                                    {"F2"}},
                                           UndoCase{"folder deleted with its entry takes it back",
                                                    {"F1", "F"},
                                                    UndoCase::Stays,
                                                    {"G", "E", "F"},
                                                    {"F2", "F1"}}),
                         qmtest::PrintedName());

TEST_F(EditingFixture, ADeleteOnTheStackOutlivingItsEditingDoesNothing)
{
    auto own = std::make_unique<DocumentEditing>(host, host);
    own->doDelete({host.named["E"]});
    own.reset();
    host.calls.clear();
    host.undoStack()->undo();
    host.undoStack()->redo();
    EXPECT_TRUE(host.calls.empty());
    EXPECT_EQ(host.named["E"]->parent(), nullptr);
}

} // namespace
