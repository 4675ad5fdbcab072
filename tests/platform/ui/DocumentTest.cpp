// Interface files make our registered classes and fail cleanly; documents open, save through the
// save policy, keep their most-recently-active order, and close after their checks.
#include "UiTestSupport.h"

#include "platform/ui/Alert.h"
#include "platform/ui/Application.h"
#include "platform/ui/DocumentController.h"
#include "platform/ui/InterfaceLoader.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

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
};

} // namespace

TEST_F(DocumentTest, LoaderMakesRegisteredClassesAndFailsCleanly)
{
    QString error;
    std::unique_ptr<QWidget> root(InterfaceLoader::load(QStringLiteral("TestWindow"), nullptr, &error));
    ASSERT_NE(root, nullptr) << error.toStdString();
    EXPECT_NE(dynamic_cast<uitest::RecordingWindow *>(root.get()), nullptr);
    EXPECT_EQ(root->objectName(), QStringLiteral("TestWindow"));
    QWidget *custom = outlet<QWidget>(root.get(), QStringLiteral("customView"));
    EXPECT_NE(dynamic_cast<uitest::CustomView *>(custom), nullptr);
    EXPECT_NE(outlet<QLabel>(root.get(), QStringLiteral("infoField")), nullptr);
    EXPECT_EQ(outlet<QLabel>(root.get(), QStringLiteral("customView")), nullptr) << "wrong type is no outlet";

    for (const char *name : {"NoSuchInterface", "Broken"}) {
        error.clear();
        EXPECT_EQ(InterfaceLoader::load(QString::fromLatin1(name), nullptr, &error), nullptr) << name;
        EXPECT_FALSE(error.isEmpty()) << name;
    }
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
    EXPECT_EQ(controller.documents().size(), 1);

    // A document class whose interface file is no window is refused as well.
    struct NoWindow : uitest::TextDocument {
        QString windowNibName() const override { return QStringLiteral("NotAWindow"); }
    };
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
    EXPECT_EQ(controller.documents(), (QList<Document *>{c, b, a}));
    EXPECT_NE(a->displayName(), b->displayName());
    controller.noteActivated(a);
    EXPECT_EQ(controller.documents(), (QList<Document *>{a, c, b}));
    c->close();
    EXPECT_EQ(controller.documents(), (QList<Document *>{a, b}));
}

TEST_F(DocumentTest, SaveWritesThroughThePolicyAndAFailureKeepsTheDocumentEdited)
{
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
    document->saveDocument([&](bool ok) { saved = ok; });
    EXPECT_TRUE(saved);
    EXPECT_FALSE(document->isDocumentEdited());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "new");
    struct stat st {
    };
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    QFile backup(platform::files::backupPathFor(path));
    ASSERT_TRUE(backup.open(QIODevice::ReadOnly));
    EXPECT_EQ(backup.readAll(), "old");

    // No data: the save fails, says so on the window, and the document stays edited.
    document->failWrite = true;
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
    Document *clean = controller.openUntitledDocument(true);
    Document *edited = controller.openUntitledDocument(true);
    edited->updateChangeCount(ChangeKind::Done);

    std::optional<bool> result;
    controller.closeAllDocuments([&](bool all) { result = all; });
    // The front document is the edited one: its question is up as a sheet.
    ASSERT_NE(edited->window()->attachedSheet(), nullptr);
    EXPECT_FALSE(result.has_value());
    Window::endSheet(edited->window()->attachedSheet(), Alert::FirstButtonReturn + 1); // Cancel
    EXPECT_EQ(result, false);
    EXPECT_EQ(controller.documents().size(), 2);

    result.reset();
    controller.closeAllDocuments([&](bool all) { result = all; });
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
        QPointer<Window> window = document->window();
        int willClose = 0;
        QObject::connect(window, &Window::willClose, [&] { ++willClose; });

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
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(window.isNull());
    }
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
