/*
 * Shows the about window and moves its credits by a chain of short delayed calls. The shared
 * controller loads the window once and puts the version into its label; showing the window starts
 * the chain, each step scrolls and schedules the next, and the window's Hide event, caught by an
 * event filter, cancels it. The controller owns the window and is deleted when the application is
 * about to quit.
 */
#include "app/QuillMarigoldAboutBox.h"

#include "app/CoolScrollView.h"
#include "platform/ui/InterfaceLoader.h"
#include "platform/ui/Resources.h"
#include "platform/ui/WindowPlacement.h"
#include "store/BundleInfo.h"
#include "store/oxel/Log.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>

namespace
{

QuillMarigoldAboutBox *g_shared = nullptr;

} // namespace

QuillMarigoldAboutBox *QuillMarigoldAboutBox::sharedInstance()
{
    if (g_shared)
        return g_shared;
    auto *box = new QuillMarigoldAboutBox;
    if (!box->loadWindow()) {
        delete box;
        oxel::logMessage("Failed to load QuillMarigoldAboutBox.nib");
        platform::ui::beep();
        return nullptr;
    }
    // Stored only after a successful load, so a failed one leaves nothing behind and the next
    // request starts afresh.
    g_shared = box;
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, box, [] { destroySharedInstance(); });
    return g_shared;
}

void QuillMarigoldAboutBox::destroySharedInstance()
{
    // The destructor clears the shared pointer, so a second call deletes null and does nothing.
    delete g_shared;
}

QuillMarigoldAboutBox::~QuillMarigoldAboutBox()
{
    platform::ui::cancelDelayedCall(scrollTimer);
    delete m_window.data();
    if (g_shared == this)
        g_shared = nullptr;
}

// "Version %@" with "2.1" gives "Version 2.1"; a format without the mark comes back unchanged.
QString QuillMarigoldAboutBox::versionLine(const QString &format, const QString &version)
{
    QString line = format;
    const qsizetype at = line.indexOf(QStringLiteral("%@"));
    if (at >= 0)
        line.replace(at, 2, version);
    return line;
}

bool QuillMarigoldAboutBox::loadWindow()
{
    // Registered before loading, so that the loader can create this class where the interface
    // names it.
    platform::ui::InterfaceLoader::registerClass<CoolScrollView>(QStringLiteral("CoolScrollView"));
    QWidget *root = platform::ui::InterfaceLoader::load(QStringLiteral("QuillMarigoldAboutBox"));
    m_versionTextField = platform::ui::outlet<QLabel>(root, QStringLiteral("versionTextField"));
    m_coolScrollView = platform::ui::outlet<CoolScrollView>(root, QStringLiteral("coolScrollView"));
    if (!root || !root->isWindow() || !m_versionTextField || !m_coolScrollView) {
        delete root;
        // Both pointed into the window just deleted.
        m_versionTextField = nullptr;
        m_coolScrollView = nullptr;
        return false;
    }
    m_window = root;
    if (auto *icon = platform::ui::outlet<QLabel>(root, QStringLiteral("applicationIcon")))
        icon->setPixmap(platform::ui::imageNamed(QStringLiteral("QuillMarigold")).pixmap(icon->size()));
    root->installEventFilter(this);
    m_coolScrollView->awakeFromNib();
    awakeFromNib();
    return true;
}

void QuillMarigoldAboutBox::awakeFromNib()
{
    // The label's own text is the format. This works once per window, as the mark is gone
    // afterwards.
    m_versionTextField->setText(versionLine(m_versionTextField->text(), bundleShortVersionString()));
}

QWidget *QuillMarigoldAboutBox::window() const
{
    return m_window;
}

void QuillMarigoldAboutBox::showAboutBox()
{
    if (!m_window)
        return;
    // Only a hidden window is centred and rewound; one already showing keeps its place and its
    // credits' position.
    if (!m_window->isVisible()) {
        m_window->setContextMenuPolicy(Qt::NoContextMenu);
        platform::ui::centreOnScreen(m_window);
        resetScroll();
    }
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
    // A second chain beside a pending one would double the speed.
    if (!isScrolling())
        scheduleScroll();
}

void QuillMarigoldAboutBox::resetScroll()
{
    m_coolScrollView->resetScroll();
}

void QuillMarigoldAboutBox::scrollCredits(QObject *)
{
    m_coolScrollView->scroll();
}

void QuillMarigoldAboutBox::scheduleScroll()
{
    // A repeating timer: each step schedules the next while the window shows.
    scrollTimer = platform::ui::performAfterDelay(this, kScrollInterval, [this] {
        // This call has fired, so its id is dropped before the next one is stored.
        scrollTimer = 0;
        scrollCredits(this);
        if (m_window && m_window->isVisible())
            scheduleScroll();
    });
}

void QuillMarigoldAboutBox::windowWillClose()
{
    platform::ui::cancelDelayedCall(scrollTimer);
    scrollTimer = 0;
}

bool QuillMarigoldAboutBox::eventFilter(QObject *watched, QEvent *event)
{
    // Closed by its title bar or Escape, or hidden otherwise: the credits stop.
    if (watched == m_window && event->type() == QEvent::Hide)
        windowWillClose();
    // The event is only observed; the window still handles it.
    return QObject::eventFilter(watched, event);
}
