// The program's start-up with nothing to reopen, as ./run shows it: an untitled document window
// made from the real interface file, rendered offscreen, with its outline, entry text view,
// toolbar and info line on screen.
#include "AppTestSupport.h"

#include "app/AppController.h"
#include "document/QuillMarigoldDocument.h"
#include "document/QuillMarigoldOutlineView.h"
#include "document/QuillMarigoldTextView.h"

#include <QImage>
#include <QLabel>
#include <QMenuBar>
#include <QSet>
#include <QSplitter>
#include <QTest>
#include <QToolBar>

using apptest::AppFixture;

namespace
{

// True when the widget shows inside its window with a size of its own.
void expectOnScreen(QWidget *widget, const char *what)
{
    ASSERT_NE(widget, nullptr) << what;
    EXPECT_TRUE(widget->isVisible()) << what;
    EXPECT_GT(widget->width(), 0) << what;
    EXPECT_GT(widget->height(), 0) << what;
    const QRect inWindow(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size());
    EXPECT_TRUE(widget->window()->rect().contains(inWindow)) << what;
}

int distinctColours(const QImage &image)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3)
            colours.insert(image.pixel(x, y));
    return int(colours.size());
}

} // namespace

using UntitledWindow = AppFixture;

TEST_F(UntitledWindow, StartUpShowsAnUntitledDocumentWithOutlineTextToolbarAndInfoLine)
{
    platform::ui::Resources::setDirectory(QStringLiteral(QM_SOURCE_DIR "/resources"));
    platform::ui::DocumentController::shared().setDocumentFactory([] { return new QuillMarigoldDocument; });
    AppController controller;
    platform::ui::Application::shared().finishLaunching();
    scheduler.advance(0.1);

    ASSERT_EQ(platform::ui::DocumentController::shared().documents().size(), 1);
    auto *document =
        qobject_cast<QuillMarigoldDocument *>(platform::ui::DocumentController::shared().documents().first());
    ASSERT_NE(document, nullptr);
    EXPECT_TRUE(document->documentFileName().isNull());
    QWidget *window = document->window();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_TRUE(window->windowTitle().startsWith("Untitled"));

    expectOnScreen(document->outlineView(), "outline");
    expectOnScreen(document->textView(), "text view");
    expectOnScreen(window->findChild<QToolBar *>(QStringLiteral("toolbar")), "toolbar");
    expectOnScreen(document->infoField(), "info line");
    EXPECT_EQ(document->infoField()->text(), "Entries: 0") << "the set-up's lock display fills the info line";
    EXPECT_NE(window->findChild<QMenuBar *>(), nullptr);

    // The outline and text fill the window down to the info line, which sits at the bottom.
    QWidget *infoBar = document->infoField()->parentWidget();
    const QRect split = document->splitView()->geometry();
    EXPECT_EQ(split.bottom() + 1, infoBar->geometry().top())
        << "nothing between the split view and the info line";
    EXPECT_LE(infoBar->height(), infoBar->sizeHint().height()) << "the info line does not grow";

    const QImage image = window->grab().toImage();
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), window->size() * window->devicePixelRatio());
    EXPECT_GT(distinctColours(image), 2) << "the window renders more than a flat background";
    EXPECT_TRUE(alerts.empty());
    EXPECT_EQ(beeps, 0);
}
