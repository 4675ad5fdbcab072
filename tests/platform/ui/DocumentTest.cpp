// Interface files make our registered classes and fail cleanly; documents open, save through the
// save policy, keep their most-recently-active order, and close after their checks.
#include "UiTestSupport.h"

#include "platform/plist/Preferences.h"
#include "platform/ui/RecentlyUsed.h"
#include "support/PrivateSettings.h"

#include "platform/ui/Alert.h"
#include "platform/ui/Application.h"
#include "platform/ui/DocumentController.h"
#include "platform/ui/InterfaceLoader.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>

using namespace platform::ui;

namespace
{

class DocumentTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        Resources::setDirectory(uitest::resourceDir());
        InterfaceLoader::registerClass<uitest::RecordingWindow>(QStringLiteral("TestDocumentWindow"));
        InterfaceLoader::registerClass<uitest::CustomView>(QStringLiteral("TestCustomView"));
        DocumentController::shared().setDocumentFactory([] { return new uitest::TextDocument; });
        DocumentController::shared().setDefaultType(QStringLiteral("test"));
    }
    void TearDown() override
    {
        for (Document *document : DocumentController::shared().documents())
            document->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Alert::setAnswererForTesting({});
    }
    QString writeFile(const QString &name, const QByteArray &data)
    {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
        return file.fileName();
    }
    QTemporaryDir dir;
    qmtest::PrivateSettings settings;
};

} // namespace

TEST_F(DocumentTest, LoaderMakesRegisteredClassesAndFailsCleanly)
{
    QString error;
    // Loaded without a parent, so nothing else deletes the root; the unique_ptr owns it and its
    // children.
    std::unique_ptr<QWidget> root(InterfaceLoader::load(QStringLiteral("TestWindow"), nullptr, &error));
    ASSERT_NE(root, nullptr) << error.toStdString();
    EXPECT_NE(dynamic_cast<uitest::RecordingWindow *>(root.get()), nullptr);
    EXPECT_EQ(root->objectName(), QStringLiteral("TestWindow"));
    QWidget *custom = outlet<QWidget>(root.get(), QStringLiteral("customView"));
    EXPECT_NE(dynamic_cast<uitest::CustomView *>(custom), nullptr);
    EXPECT_NE(outlet<QLabel>(root.get(), QStringLiteral("infoField")), nullptr);
    // An outlet is found by name and type together: customView exists, but asking for it as a
    // QLabel gives null and not a wrongly cast pointer.
    EXPECT_EQ(outlet<QLabel>(root.get(), QStringLiteral("customView")), nullptr) << "wrong type is no outlet";

    for (const char *name : {"NoSuchInterface", "Broken"}) {
        // Cleared on each turn, so the message of the first name cannot pass for that of the
        // second.
        error.clear();
        EXPECT_EQ(InterfaceLoader::load(QString::fromLatin1(name), nullptr, &error), nullptr) << name;
        EXPECT_FALSE(error.isEmpty()) << name;
    }
}

// Qt's loader would load every widget plugin of the library paths' "designer" folders; ours loads
// none and leaves the paths as they were.
TEST_F(DocumentTest, LoaderLoadsNoWidgetPlugins)
{
    const QStringList paths = QCoreApplication::libraryPaths();
    QString error;
    std::unique_ptr<QWidget> root(InterfaceLoader::load(QStringLiteral("TestWindow"), nullptr, &error));
    ASSERT_NE(root, nullptr) << error.toStdString();
    EXPECT_EQ(QCoreApplication::libraryPaths(), paths);
    QFile maps(QStringLiteral("/proc/self/maps"));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    EXPECT_FALSE(maps.readAll().contains("/designer/")) << "a widget plugin was loaded";
}

TEST_F(DocumentTest, OpensFilesOnceAndRefusesWhatCannotBeRead)
{
    DocumentController &controller = DocumentController::shared();
    const QString good = writeFile(QStringLiteral("good.txt"), "hello");
    const QString bad = writeFile(QStringLiteral("bad.txt"), "bad content");
    QString error;
    Document *document = controller.openDocument(good, true, &error);
    ASSERT_NE(document, nullptr) << error.toStdString();
    EXPECT_EQ(static_cast<uitest::TextDocument *>(document)->text, "hello");
    EXPECT_EQ(document->fileName(), good);
    EXPECT_EQ(document->displayName(), QStringLiteral("good.txt"));
    ASSERT_NE(document->window(), nullptr);
    EXPECT_TRUE(document->window()->isVisible());
    EXPECT_EQ(controller.openDocument(good, true), document) << "an open file is not opened twice";

    EXPECT_EQ(controller.openDocument(bad, true, &error), nullptr);
    EXPECT_EQ(controller.openDocument(dir.filePath(QStringLiteral("missing")), true, &error), nullptr);
    EXPECT_FALSE(error.isEmpty());
    // A refused file must leave no half-made document in the list: after one good open and two
    // failed ones the count is still 1.
    EXPECT_EQ(controller.documents().size(), 1);

    // A document class whose interface file is no window is refused as well.
    struct NoWindow : uitest::TextDocument {
        QString windowNibName() const override { return QStringLiteral("NotAWindow"); }
    };
    // The factory does make a document here; it is refused only when its interface turns out to be
    // no window, so the list must stay as it was.
    controller.setDocumentFactory([] { return new NoWindow; });
    EXPECT_EQ(controller.openUntitledDocument(true, &error), nullptr);
    EXPECT_EQ(controller.documents().size(), 1);
}

TEST_F(DocumentTest, OrderFollowsActivationFrontFirst)
{
    DocumentController &controller = DocumentController::shared();
    EXPECT_EQ(controller.currentDocument(), nullptr);
    Document *a = controller.openUntitledDocument(true);
    Document *b = controller.openUntitledDocument(true);
    Document *c = controller.openUntitledDocument(true);
    ASSERT_TRUE(a && b && c);
    // A newly opened document goes to the front, so opening a, b, c lists c, b, a. Activating a
    // then moves it alone and leaves the others in their order: a, c, b. Closing c takes it out
    // and gives a, b.
    EXPECT_EQ(controller.documents(), (QList<Document *>{c, b, a}));
    EXPECT_NE(a->displayName(), b->displayName());
    controller.noteActivated(a);
    EXPECT_EQ(controller.documents(), (QList<Document *>{a, c, b}));
    c->close();
    EXPECT_EQ(controller.documents(), (QList<Document *>{a, b}));
}

TEST_F(DocumentTest, SaveWritesThroughThePolicyAndAFailureKeepsTheDocumentEdited)
{
    // The document itself chooses how its file is written: these overrides ask for owner-only
    // permissions and for a backup, and the checks below look for both on disk.
    struct PrivateDocument : uitest::TextDocument {
        platform::files::SaveOptions fileAttributesToWrite(const QString &, const QString &,
                                                           SaveOperation) override
        {
            platform::files::SaveOptions options;
            options.posixPermissions = 0600;
            return options;
        }
        bool keepBackupFile() const override { return true; }
    };
    DocumentController::shared().setDocumentFactory([] { return new PrivateDocument; });
    const QString path = writeFile(QStringLiteral("doc.txt"), "old");
    auto *document =
        static_cast<uitest::TextDocument *>(DocumentController::shared().openDocument(path, true));
    ASSERT_NE(document, nullptr);
    document->text = "new";
    document->updateChangeCount(ChangeKind::Done);
    EXPECT_TRUE(document->isDocumentEdited());

    bool saved = false;
    // For this document the handler has run by the time saveDocument returns, so the local can be
    // read at once without an event loop.
    document->saveDocument([&](bool ok) { saved = ok; });
    EXPECT_TRUE(saved);
    EXPECT_FALSE(document->isDocumentEdited());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "new");
    // The word struct is needed, because stat is also the name of the function called below.
    struct stat st {
    };
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    // st_mode also holds the file type. The mask keeps the nine permission bits, so a regular
    // file's 0100600 becomes 0600.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    QFile backup(platform::files::backupPathFor(path));
    ASSERT_TRUE(backup.open(QIODevice::ReadOnly));
    // The backup holds the content from before this save, not a second copy of the new text.
    EXPECT_EQ(backup.readAll(), "old");

    // No data: the save fails, says so on the window, and the document stays edited.
    document->failWrite = true;
    // The save above cleared the edited state, so a new change is counted first; the failed save
    // must then leave it standing.
    document->updateChangeCount(ChangeKind::Done);
    document->saveDocument([&](bool ok) { saved = ok; });
    EXPECT_FALSE(saved);
    EXPECT_TRUE(document->isDocumentEdited());
    ASSERT_NE(document->window()->attachedSheet(), nullptr) << "the error is shown";
    Window::endSheet(document->window()->attachedSheet(), Alert::FirstButtonReturn);
}

TEST_F(DocumentTest, ClosingAnEditedDocumentAsksAndCancelKeepsItOpen)
{
    DocumentController &controller = DocumentController::shared();
    // The order of opening matters: the edited document is opened last, so it is at the front and
    // is asked about before the clean one is reached.
    Document *clean = controller.openUntitledDocument(true);
    Document *edited = controller.openUntitledDocument(true);
    edited->updateChangeCount(ChangeKind::Done);

    // Empty means not yet told, which a plain bool could not tell apart from a refusal while the
    // sheet is still up.
    std::optional<bool> result;
    controller.closeAllDocuments([&](bool all) { result = all; });
    // The front document is the edited one: its question is up as a sheet.
    ASSERT_NE(edited->window()->attachedSheet(), nullptr);
    EXPECT_FALSE(result.has_value());
    // Buttons are numbered from FirstButtonReturn, so the second is +1 and the third +2. Cancel
    // ends the whole run with false, and the clean document behind stays open too.
    Window::endSheet(edited->window()->attachedSheet(), Alert::FirstButtonReturn + 1); // Cancel
    EXPECT_EQ(result, false);
    EXPECT_EQ(controller.documents().size(), 2);

    // Emptied so that the false of the cancelled run cannot be taken for an answer of the next
    // one.
    result.reset();
    controller.closeAllDocuments([&](bool all) { result = all; });
    // With this answer the edited document closes and the run goes on by itself: the clean one
    // closes without a question, and only then is true told.
    Window::endSheet(edited->window()->attachedSheet(), Alert::FirstButtonReturn + 2); // Don't Save
    EXPECT_EQ(result, true);
    EXPECT_TRUE(controller.documents().isEmpty());
    EXPECT_TRUE(clean->isClosed());
}

// The user closing a window (its close button, the window manager): a clean document goes at once,
// an edited one after its question; either way the window is hidden and tells that it closes, once.
TEST_F(DocumentTest, ClosingTheWindowClosesItsDocumentAndTellsOnce)
{
    struct Row {
        const char *name;
        bool edited;
    };
    const Row rows[] = {{"clean", false}, {"edited, don't save", true}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Document *document = DocumentController::shared().openUntitledDocument(true);
        ASSERT_NE(document, nullptr);
        if (row.edited)
            document->updateChangeCount(ChangeKind::Done);
        // A QPointer turns null when its object is destroyed, which the last check of the loop
        // relies on; a plain pointer would be left dangling.
        QPointer<Window> window = document->window();
        int willClose = 0;
        // The handler holds a reference to a local of this turn. The window is destroyed before
        // the turn ends, and the connection goes with it.
        QObject::connect(window, &Window::willClose, [&] { ++willClose; });

        // For an edited document close() only puts the question up and returns false; the window
        // goes once the sheet is answered. A clean one is closed when the call returns.
        const bool closedAtOnce = window->close();
        if (row.edited) {
            EXPECT_FALSE(closedAtOnce);
            ASSERT_NE(window->attachedSheet(), nullptr);
            Window::endSheet(window->attachedSheet(), Alert::FirstButtonReturn + 2);
        } else {
            EXPECT_TRUE(closedAtOnce);
        }
        EXPECT_TRUE(document->isClosed());
        EXPECT_FALSE(window->isVisible());
        EXPECT_EQ(willClose, 1);
        EXPECT_FALSE(DocumentController::shared().documents().contains(document));
        // Until this pass the closed document and its window still exist, which is why they can be
        // asked about above.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(window.isNull());
    }
}

namespace
{

// Another program's hand on the file, each as such programs write: in place, through a replacing
// rename, only touching it, or taking it away.
enum class Elsewhere {
    Nothing,
    InPlace,
    InPlaceSameSize,
    Replaced,
    ReplacedSameBytes,
    Touched,
    Appended,
    Removed
};

void setModified(const QString &path, std::int64_t seconds)
{
    const struct timespec times[2] = {{static_cast<time_t>(seconds), 0}, {static_cast<time_t>(seconds), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

void writeElsewhere(const QString &path, Elsewhere how, const QByteArray &bytes)
{
    // A time of its own: a write in the same clock tick as the save before it is not what is tested.
    constexpr std::int64_t otherTime = 1000000000;
    switch (how) {
    case Elsewhere::Nothing:
        return;
    case Elsewhere::InPlace:
    case Elsewhere::InPlaceSameSize:
    case Elsewhere::Appended: {
        QFile file(path);
        ASSERT_TRUE(file.open(how == Elsewhere::Appended ? QIODevice::Append : QIODevice::ReadWrite));
        file.write(bytes);
        file.close();
        setModified(path, otherTime);
        return;
    }
    case Elsewhere::Replaced:
    case Elsewhere::ReplacedSameBytes: {
        QFile current(path);
        ASSERT_TRUE(current.open(QIODevice::ReadOnly));
        const QByteArray same = current.readAll();
        QFile other(path + QStringLiteral(".other"));
        ASSERT_TRUE(other.open(QIODevice::WriteOnly));
        other.write(how == Elsewhere::Replaced ? bytes : same);
        other.close();
        ASSERT_EQ(
            ::rename(QFile::encodeName(other.fileName()).constData(), QFile::encodeName(path).constData()),
            0);
        return;
    }
    case Elsewhere::Touched:
        setModified(path, otherTime);
        return;
    case Elsewhere::Removed:
        ASSERT_TRUE(QFile::remove(path));
        return;
    }
}

QByteArray contentsOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
}

} // namespace

// Whether a save finds the file written elsewhere since the document read it: what another program
// did decides, never the document's own atomic replace (a new inode at every save).
TEST_F(DocumentTest, ASaveOfAFileWrittenElsewhereAsksAndOnlyThen)
{
    const struct {
        const char *name;
        Elsewhere how;
        bool asks;
    } rows[] = {
        {"untouched", Elsewhere::Nothing, false},
        {"rewritten in place", Elsewhere::InPlace, true},
        {"rewritten in place, same size", Elsewhere::InPlaceSameSize, true},
        {"replaced through a rename", Elsewhere::Replaced, true},
        {"replaced with the same bytes", Elsewhere::ReplacedSameBytes, false},
        {"touched only", Elsewhere::Touched, false},
        {"appended to", Elsewhere::Appended, true},
        {"removed", Elsewhere::Removed, false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const QString path = writeFile(QStringLiteral("doc.txt"), "v1");
        auto *document =
            static_cast<uitest::TextDocument *>(DocumentController::shared().openDocument(path, true));
        ASSERT_NE(document, nullptr);
        // One save of its own first: from then on the file is what the document wrote.
        document->text = "v2";
        document->updateChangeCount(ChangeKind::Done);
        bool saved = false;
        document->saveDocument([&](bool ok) { saved = ok; });
        ASSERT_TRUE(saved);
        EXPECT_FALSE(document->fileChangedOnDisk()) << "its own replace is no change";

        const QByteArray other =
            row.how == Elsewhere::InPlaceSameSize ? QByteArray("XY") : QByteArray("theirs");
        writeElsewhere(path, row.how, other);
        EXPECT_EQ(document->fileChangedOnDisk(), row.asks);
        const QByteArray onDisk = contentsOf(path);

        document->text = "v3";
        document->updateChangeCount(ChangeKind::Done);
        std::optional<bool> outcome;
        document->saveDocument([&](bool ok) { outcome = ok; });
        QDialog *question = document->window()->attachedSheet();
        if (!row.asks) {
            EXPECT_EQ(question, nullptr);
            EXPECT_EQ(outcome, true);
            EXPECT_EQ(contentsOf(path), "v3");
        } else {
            ASSERT_NE(question, nullptr);
            EXPECT_FALSE(outcome.has_value()) << "the save waits for the answer";
            EXPECT_EQ(contentsOf(path), onDisk) << "nothing written before the answer";
            Window::endSheet(question, Alert::FirstButtonReturn + 2); // Cancel
            EXPECT_EQ(outcome, false);
            EXPECT_TRUE(document->isDocumentEdited());
        }
        document->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QFile::remove(path);
    }
}

// The three answers: Save Anyway writes and makes the written file the one to compare with next;
// Revert shows the file on disk and leaves it alone; Cancel changes nothing. Each ends the save as
// not made but Save Anyway's.
TEST_F(DocumentTest, TheChangedFileQuestionsAnswers)
{
    const struct {
        const char *name;
        int button;
        bool saved;
        QByteArray fileAfter, textAfter;
        bool editedAfter;
    } rows[] = {
        {"Save Anyway", 0, true, "mine", "mine", false},
        {"Revert", 1, false, "theirs", "theirs", false},
        {"Cancel", 2, false, "theirs", "mine", true},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const QString path = writeFile(QStringLiteral("doc.txt"), "read");
        auto *document =
            static_cast<uitest::TextDocument *>(DocumentController::shared().openDocument(path, true));
        ASSERT_NE(document, nullptr);
        writeElsewhere(path, Elsewhere::Replaced, "theirs");
        document->text = "mine";
        document->updateChangeCount(ChangeKind::Done);
        std::optional<bool> outcome;
        document->saveDocument([&](bool ok) { outcome = ok; });
        QDialog *question = document->window()->attachedSheet();
        ASSERT_NE(question, nullptr);
        // A second save asked meanwhile waits behind the question, and is not asked about twice
        // once the answer wrote the file.
        std::optional<bool> second;
        document->saveDocument([&](bool ok) { second = ok; });
        EXPECT_FALSE(second.has_value());
        Window::endSheet(question, Alert::FirstButtonReturn + row.button);
        EXPECT_EQ(outcome, row.saved);
        EXPECT_EQ(contentsOf(path), row.fileAfter);
        EXPECT_EQ(document->text, row.textAfter);
        if (row.saved) {
            EXPECT_EQ(second, true) << "the file is the document's own again";
            EXPECT_EQ(document->window()->attachedSheet(), nullptr);
        } else if (QDialog *again = document->window()->attachedSheet()) {
            Window::endSheet(again, Alert::FirstButtonReturn + 2);
        }
        EXPECT_EQ(document->isDocumentEdited(), row.editedAfter);
        EXPECT_FALSE(document->fileChangedOnDisk() && row.button != 2)
            << "after a save or a revert the file is the one the document knows";
        document->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QFile::remove(path);
    }
}

// A file read again (the open road reads it for its header, then with the password) compares
// with the bytes of the last read: those under the same stamp, those of the new read after a
// write elsewhere moved it.
TEST_F(DocumentTest, AFileReadAgainComparesWithTheBytesOfTheLastRead)
{
    const struct {
        const char *name;
        Elsewhere before;
        QByteArray readAgain; // the file's bytes at the second read
    } rows[] = {
        {"the same file", Elsewhere::Nothing, "read"},
        {"rewritten in place", Elsewhere::InPlace, "theirs"},
        {"rewritten in place, same size", Elsewhere::InPlaceSameSize, "XYad"},
        {"replaced through a rename", Elsewhere::Replaced, "theirs"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const QString path = writeFile(QStringLiteral("doc.txt"), "read");
        auto *document =
            static_cast<uitest::TextDocument *>(DocumentController::shared().openDocument(path, true));
        ASSERT_NE(document, nullptr);
        writeElsewhere(path, row.before, row.before == Elsewhere::InPlaceSameSize ? "XY" : "theirs");
        ASSERT_EQ(contentsOf(path), row.readAgain);
        document->revertToFileOnDisk();
        EXPECT_EQ(document->text, row.readAgain);
        EXPECT_FALSE(document->fileChangedOnDisk());
        // Only a stamp that moved makes the bytes count: the same bytes through a rename are no
        // change, others are.
        writeElsewhere(path, Elsewhere::ReplacedSameBytes, {});
        EXPECT_FALSE(document->fileChangedOnDisk()) << "the bytes of the second read";
        writeElsewhere(path, Elsewhere::Replaced, "other");
        EXPECT_TRUE(document->fileChangedOnDisk());
        document->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QFile::remove(path);
    }
}

// A save under another name (Save As, a copy) is the user's choice of a file and asks nothing here;
// the document's own file is not compared with what was saved elsewhere.
TEST_F(DocumentTest, SavingToAnotherPathDoesNotAskAboutTheDocumentsFile)
{
    const QString path = writeFile(QStringLiteral("doc.txt"), "read");
    auto *document =
        static_cast<uitest::TextDocument *>(DocumentController::shared().openDocument(path, true));
    ASSERT_NE(document, nullptr);
    writeElsewhere(path, Elsewhere::Replaced, "theirs");
    const QString copy = dir.filePath(QStringLiteral("copy.txt"));
    bool saved = false;
    document->saveToFile(copy, QStringLiteral("test"), SaveOperation::SaveTo, [&](bool ok) { saved = ok; });
    EXPECT_TRUE(saved);
    EXPECT_EQ(document->window()->attachedSheet(), nullptr);
    EXPECT_TRUE(document->fileChangedOnDisk()) << "a copy elsewhere is not the document's file";
    const QString other = dir.filePath(QStringLiteral("other.txt"));
    document->saveToFile(other, QStringLiteral("test"), SaveOperation::SaveAs, [&](bool ok) { saved = ok; });
    EXPECT_TRUE(saved);
    EXPECT_EQ(document->fileName(), other);
    EXPECT_FALSE(document->fileChangedOnDisk());
}

// The recent documents: front first, each once, at most ten, kept in the settings file; Save As
// adds the new file. The desktop's list hears of every one, as its XBEL entries.
TEST_F(DocumentTest, OpenedDocumentsAreRecentHereAndOnTheDesktop)
{
    DocumentController &controller = DocumentController::shared();
    const QString list = dir.filePath(QStringLiteral("data/recently-used.xbel"));
    controller.setRecentlyUsedListPath(list);
    controller.setRecentlyUsedMimeType(QStringLiteral("application/x-test"));
    controller.clearRecentDocuments();
    QStringList expected;
    for (int i = 0; i < 12; ++i) {
        const QString path = writeFile(QStringLiteral("doc %1").arg(i), "text");
        Document *document = controller.openDocument(path, true);
        ASSERT_NE(document, nullptr);
        document->close();
        expected.prepend(path);
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_NE(controller.openDocument(expected.at(5), true), nullptr);
    expected.move(5, 0);
    EXPECT_EQ(controller.recentDocuments(), expected.mid(0, 10));
    // Read back from the file: the list outlives the program.
    platform::plist::preferencesReset();
    EXPECT_EQ(controller.recentDocuments(), expected.mid(0, 10));

    Document *document = controller.currentDocument();
    const QString renamed = dir.filePath(QStringLiteral("renamed"));
    document->saveToFile(renamed, QStringLiteral("test"), SaveOperation::SaveAs);
    EXPECT_EQ(controller.recentDocuments().value(0), renamed);
    const QString copy = dir.filePath(QStringLiteral("copy"));
    document->saveToFile(copy, QStringLiteral("test"), SaveOperation::SaveTo);
    EXPECT_FALSE(controller.recentDocuments().contains(copy)) << "a copy is not the document";

    // The desktop's list, read as the XBEL it is.
    QFile xbel(list);
    ASSERT_TRUE(xbel.open(QIODevice::ReadOnly));
    QXmlStreamReader reader(&xbel);
    QStringList hrefs;
    QStringList types;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && reader.name() == QLatin1String("bookmark"))
            hrefs.append(reader.attributes().value(QLatin1String("href")).toString());
        if (reader.isStartElement() && reader.name() == QLatin1String("mime-type"))
            types.append(reader.attributes().value(QLatin1String("type")).toString());
    }
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    EXPECT_EQ(hrefs.size(), 13) << "the desktop keeps its own length";
    EXPECT_TRUE(hrefs.contains(
        QUrl::fromLocalFile(dir.filePath(QStringLiteral("doc 3"))).toString(QUrl::FullyEncoded)));
    EXPECT_TRUE(hrefs.contains(QUrl::fromLocalFile(renamed).toString()));
    EXPECT_EQ(types.size(), hrefs.size());
    EXPECT_EQ(types.count(QStringLiteral("application/x-test")), types.size());

    controller.clearRecentDocuments();
    EXPECT_TRUE(controller.recentDocuments().isEmpty());
    controller.setRecentlyUsedListPath({});
}

// A desktop list that cannot be read is not replaced by one of a single entry.
TEST_F(DocumentTest, AnUnreadableRecentlyUsedListIsLeftAlone)
{
    const QString list = writeFile(QStringLiteral("recently-used.xbel"), "<xbel><bookmark");
    const QString path = writeFile(QStringLiteral("doc"), "text");
    EXPECT_FALSE(addToRecentlyUsed(list, path, QStringLiteral("text/plain"), QStringLiteral("t"),
                                   QStringLiteral("t %u")));
    QFile file(list);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "<xbel><bookmark");
}

TEST_F(DocumentTest, TheOpenPanelOffersEveryFileBesideTheProgramsType)
{
    DocumentController &controller = DocumentController::shared();
    const QString before = controller.fileFilter();
    controller.setFileFilter(QStringLiteral("Notes (*.notes)"));
    EXPECT_EQ(controller.openPanelFilter().split(QStringLiteral(";;")),
              (QStringList{"Notes (*.notes)", "All files (*)"}));
    controller.setFileFilter(before);
}

// The save panel opens in the user's documents folder (or home) at first, never in the folder the
// program was started from; then where the last save went; a document with a file in its own.
TEST_F(DocumentTest, TheSavePanelOpensInDocumentsThenWhereTheLastSaveWent)
{
    QTemporaryDir home;
    const QByteArray oldHome = qgetenv("HOME"), oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral(".config"))));
    const QString documents = home.filePath(QStringLiteral("Documents"));
    const QString elsewhere = dir.filePath(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkpath(elsewhere));

    // Opens an untitled document's save panel, answers it with a name in `folder` (or cancels it),
    // and tells where it opened.
    const auto savePanel = [](Document *document, const QString &folder) {
        QString opened;
        QString chosen = QStringLiteral("<none>");
        document->runSavePanel([&chosen](const QString &path) { chosen = path; });
        auto *panel = qobject_cast<QFileDialog *>(document->window()->attachedSheet());
        EXPECT_NE(panel, nullptr);
        if (!panel)
            return opened;
        opened = panel->directory().absolutePath();
        if (folder.isEmpty()) {
            Window::endSheet(panel, QDialog::Rejected);
        } else {
            panel->setDirectory(folder);
            panel->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))
                ->setText(QStringLiteral("notes.test"));
            Window::endSheet(panel, QDialog::Accepted);
            EXPECT_EQ(chosen, QDir(folder).filePath(QStringLiteral("notes.test")));
        }
        return opened;
    };
    Document *document = DocumentController::shared().openUntitledDocument(true);
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(savePanel(document, {}), QDir(home.path()).absolutePath()) << "no documents folder: home";
    ASSERT_TRUE(QDir().mkpath(documents));
    EXPECT_EQ(savePanel(document, {}), documents) << "a cancelled panel is no folder used";
    EXPECT_EQ(savePanel(document, elsewhere), documents);
    Document *next = DocumentController::shared().openUntitledDocument(true);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(savePanel(next, {}), elsewhere) << "the folder the last save went to";

    const QString file = writeFile(QStringLiteral("saved.test"), "hello");
    Document *saved = DocumentController::shared().openDocument(file, true, nullptr);
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(savePanel(saved, {}), QDir(dir.path()).absolutePath()) << "a document's own folder";

    qputenv("HOME", oldHome);
    if (oldConfig.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", oldConfig);
}

// A sheet's end handler that runs an alert (a file that could not be opened after its password, an
// export with nothing to write) may see a quit, a signal or a close take the document and its
// window away inside the alert's loop: the end of the sheet touches nothing of them afterwards.
TEST_F(DocumentTest, WindowTakenAwayInsideTheSheetHandlersAlertIsNotTouchedAfterIt)
{
    const struct {
        const char *name;
        void (*takeAway)(Document *);
    } rows[] = {
        {"document closed", [](Document *d) { d->close(); }},
        {"a quit closes every document", [](Document *) { Application::shared().terminate(); }},
    };
    int quits = 0;
    Application::shared().setQuitHandlerForTesting([&] { ++quits; });
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        Document *document = DocumentController::shared().openUntitledDocument(true);
        ASSERT_NE(document, nullptr);
        QPointer<Window> window = document->window();
        auto *sheet = new QDialog(window);
        int endedSignals = 0;
        QObject::connect(window, &Window::didEndSheet, [&] { ++endedSignals; });
        int answer = 0;
        ASSERT_TRUE(window->beginSheet(sheet, [&, document, takeAway = row.takeAway](int) {
            Alert alert;
            alert.messageText = QStringLiteral("The document could not be opened.");
            alert.addButton(QStringLiteral("Abort"));
            QTimer::singleShot(0, [document, takeAway] {
                takeAway(document);
                // The alert's loop takes what was deleted later before the alert is answered.
                QTimer::singleShot(0, [] {
                    for (QWidget *top : QApplication::topLevelWidgets())
                        if (top->objectName() == QLatin1String("alert") && top->isVisible())
                            if (auto *button = top->findChild<QPushButton *>(QStringLiteral("button0")))
                                button->click();
                });
            });
            answer = alert.runModal();
            EXPECT_TRUE(window.isNull()) << "the window went inside the alert's loop";
        }));
        Window::endSheet(sheet, 1);
        EXPECT_EQ(answer, Alert::FirstButtonReturn);
        EXPECT_EQ(endedSignals, 0) << "a window that went tells nothing";
        EXPECT_FALSE(DocumentController::shared().documents().contains(document));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_EQ(quits, 1);
    Application::shared().setQuitHandlerForTesting({});
}
