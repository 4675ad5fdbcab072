// The services on real documents: the new entry goes into the front document's root with its
// name open for editing, the look-up finds the first entry in tree order, and a locked front
// document is refused whichever other document is open.
#include "app/QuillMarigoldServices.h"

#include "document/QuillMarigoldDocument.h"
#include "document/QuillMarigoldOutlineView.h"
#include "platform/ui/DocumentController.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Window.h"
#include "support/PrivateSettings.h"

#include <QApplication>
#include <QLineEdit>

#include <gtest/gtest.h>

using platform::ui::DocumentController;

namespace
{

// Runs the services against real documents registered with the shared document controller, where
// the service target looks for the front one. A test opens its documents from back to front, calls
// a service with a pasteboard and an error string, then checks the error name and the document
// trees. The controller is shared by all tests, so TearDown closes whatever is still open.
class ServicesOnDocuments : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        platform::ui::Resources::setDirectory(QStringLiteral(QM_SOURCE_DIR "/resources"));
    }
    void TearDown() override
    {
        for (platform::ui::Document *document : DocumentController::shared().documents())
            document->close();
        // Objects released with deleteLater() normally wait for an event loop, which these tests
        // do not run, so the deletions are carried out here.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        platform::ui::Resources::setDirectory({});
    }

    // Opened last is frontmost.
    QuillMarigoldDocument *open(const std::vector<std::pair<QString, bool>> &topLevel)
    {
        // Handed to the shared controller below and closed through it in TearDown; tests keep only
        // a plain pointer.
        auto *document = new QuillMarigoldDocument;
        for (const auto &[name, folder] : topLevel)
            document->rootSecret()->addChild(std::make_shared<Secret>(folder, name));
        // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in
        // a function that returns one.
        EXPECT_TRUE(document->makeWindowControllers());
        DocumentController::shared().addDocument(document);
        document->showWindows();
        document->updateSecret(nullptr, true);
        return document;
    }

    // Declared before services, so it is constructed first and destroyed last.
    qmtest::PrivateSettings m_settings;
    QuillMarigoldServices services{frontDocumentServiceTarget()};
};

} // namespace

TEST_F(ServicesOnDocuments, ANewEntryGoesIntoTheFrontDocumentsRootWithItsNameOpen)
{
    QuillMarigoldDocument *back = open({});
    QuillMarigoldDocument *front = open({{QStringLiteral("Folder"), true}});
    const Secret::Ptr folder = front->rootSecret()->childAtIndex(0, false);
    // Selects the folder so that an entry placed by selection would land inside it; the checks
    // below require the root instead.
    front->selectSecret(folder.get());

    QString errorName;
    services.serviceNewEntry({{servicetypes::string, "from another program"}}, QString(), &errorName);
    EXPECT_TRUE(errorName.isEmpty()) << errorName.toStdString();
    EXPECT_EQ(back->rootSecret()->childCount(false), 0);
    ASSERT_EQ(front->rootSecret()->childCount(false), 2) << "into the root, whatever was selected";
    EXPECT_EQ(folder->childCount(false), 0);
    const Secret::Ptr entry = front->selectedSecret();
    ASSERT_NE(entry, nullptr);
    EXPECT_FALSE(entry->isFolder());
    EXPECT_EQ(entry->name(), platform::ui::localizedString(QStringLiteral("Untitled")));
    EXPECT_TRUE(entry->wasJustCreated());
    EXPECT_NE(front->outlineView()->findChild<QLineEdit *>(), nullptr) << "its name is open for editing";
    EXPECT_TRUE(front->isDocumentEdited());
}

// Three names contain "bank" when case is ignored. "Bank folder" comes first but is a folder, "My
// BANK" inside it is next in tree order, and "zz bank" is last, so "My BANK" must win.
TEST_F(ServicesOnDocuments, LookUpTakesTheFirstEntryInTreeOrderAndNeverAFolder)
{
    QuillMarigoldDocument *front =
        open({{QStringLiteral("Bank folder"), true}, {QStringLiteral("zz bank"), false}});
    const Secret::Ptr folder = front->rootSecret()->childAtIndex(0, false);
    auto inside = std::make_shared<Secret>(false, QStringLiteral("My BANK"));
    folder->addChild(inside);
    front->updateSecret(nullptr, true);

    // A named variable, because the service writes its answer back into the same pasteboard it
    // reads the text from.
    ServicePasteboard pasteboard{{servicetypes::string, "bank"}};
    QString errorName;
    services.serviceReplaceWithContents(pasteboard, QString(), &errorName);
    EXPECT_TRUE(errorName.isEmpty()) << errorName.toStdString();
    EXPECT_TRUE(pasteboard.contains(servicetypes::rtf)) << "the first entry is the one inside the folder";
    // The rich text above shows only that something was found; this shows which entry the name
    // leads to.
    EXPECT_EQ(front->editing().findSecretByName(QStringLiteral("bank"), false), inside);
}

// The back document is unlocked and also has an "Entry", so a service that moved on to it would
// succeed and be noticed.
TEST_F(ServicesOnDocuments, ALockedFrontDocumentIsRefusedWhileAnotherIsUnlocked)
{
    QuillMarigoldDocument *back = open({{QStringLiteral("Entry"), false}});
    QuillMarigoldDocument *front = open({{QStringLiteral("Entry"), false}});
    front->setLocked(true);
    QString errorName;
    services.serviceNewEntry({{servicetypes::string, "x"}}, QString(), &errorName);
    EXPECT_EQ(errorName, serviceerrors::documentLocked);
    ServicePasteboard pasteboard{{servicetypes::string, "Entry"}};
    // Cleared so that the second check cannot pass on the name left by the first call.
    errorName.clear();
    services.serviceReplaceWithContents(pasteboard, QString(), &errorName);
    EXPECT_EQ(errorName, serviceerrors::documentLocked);
    // One child in each document means the refused request added nothing to either.
    EXPECT_EQ(back->rootSecret()->childCount(false), 1);
    EXPECT_EQ(front->rootSecret()->childCount(false), 1);

    // With every document closed the refusal must carry a different name, so callers can tell a
    // locked document from none at all.
    for (platform::ui::Document *document : DocumentController::shared().documents())
        document->close();
    errorName.clear();
    services.serviceNewEntry({{servicetypes::string, "x"}}, QString(), &errorName);
    EXPECT_EQ(errorName, serviceerrors::noDocument);
}
