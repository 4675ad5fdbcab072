/*
 * Loads a window from an interface file, puts the version into its label and moves its credits on
 * step by step with a timer that re-arms itself. showAboutBox starts the chain of steps, and the
 * window's Hide event, seen by the event filter, ends it. The label and scroll view pointers are
 * set only by a successful load, so code that uses them relies on loadWindow having returned true.
 * The timer id is the shared state: zero means that no step is waiting.
 */
#include "app/QuillMarigoldAboutBox.h"

#include "app/CoolScrollView.h"
#include "base/BundleInfo.h"
#include "base/Log.h"
#include "platform/ui/InterfaceLoader.h"
#include "platform/ui/Resources.h"
#include "platform/ui/SharedPanel.h"
#include "platform/ui/WindowPlacement.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>

namespace
{

using Shared = platform::ui::SharedPanel<QuillMarigoldAboutBox>;

} // namespace

QuillMarigoldAboutBox *QuillMarigoldAboutBox::sharedInstance()
{
    return Shared::instance(&QuillMarigoldAboutBox::loadWindow,
                            [] { oxel::logMessage("Failed to load QuillMarigoldAboutBox.nib"); });
}

void QuillMarigoldAboutBox::destroySharedInstance()
{
    Shared::destroy();
}

QuillMarigoldAboutBox::~QuillMarigoldAboutBox()
{
    // The waiting call captures this object, so it must not fire after the destructor.
    platform::ui::cancelDelayedCall(m_scrollTimer);
}

QString QuillMarigoldAboutBox::versionLine(const QString &format, const QString &version)
{
    QString line = format;
    // For the format "Version %@" and the version "1.2", at is 8 and the two characters there
    // become "1.2"; without a "%@" the format comes back unchanged.
    const qsizetype at = line.indexOf(QStringLiteral("%@"));
    if (at >= 0)
        line.replace(at, 2, version);
    return line;
}

bool QuillMarigoldAboutBox::loadWindow()
{
    platform::ui::InterfaceLoader::registerClass<CoolScrollView>(QStringLiteral("CoolScrollView"));
    std::unique_ptr<QWidget> loaded(
        platform::ui::InterfaceLoader::load(QStringLiteral("QuillMarigoldAboutBox")));
    QWidget *root = loaded.get();
    m_versionTextField = platform::ui::outlet<QLabel>(root, QStringLiteral("versionTextField"));
    m_coolScrollView = platform::ui::outlet<CoolScrollView>(root, QStringLiteral("coolScrollView"));
    // On this path the unique_ptr still owns the widgets and deletes them on return, so both
    // pointers into them are cleared first.
    if (!root || !root->isWindow() || !m_versionTextField || !m_coolScrollView) {
        m_versionTextField = nullptr;
        m_coolScrollView = nullptr;
        return false;
    }
    m_window.reset(loaded.release());
    if (auto *icon = platform::ui::outlet<QLabel>(root, QStringLiteral("applicationIcon")))
        icon->setPixmap(platform::ui::imageNamed(QStringLiteral("QuillMarigold")).pixmap(icon->size()));
    root->installEventFilter(this);
    m_coolScrollView->awakeFromNib();
    awakeFromNib();
    return true;
}

void QuillMarigoldAboutBox::awakeFromNib()
{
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
    // credits.
    if (!m_window->isVisible()) {
        m_window->setContextMenuPolicy(Qt::NoContextMenu);
        platform::ui::centreOnScreen(m_window);
        resetScroll();
    }
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
    // A second chain beside a running one would double the speed, and its id would overwrite the
    // first, which could then no longer be cancelled.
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
    m_scrollTimer = platform::ui::performAfterDelay(this, kScrollInterval, [this] {
        // The id belongs to the call now running, so it is cleared before anything can take it for
        // a waiting one.
        m_scrollTimer = 0;
        scrollCredits(this);
        if (m_window && m_window->isVisible())
            scheduleScroll();
    });
}

void QuillMarigoldAboutBox::windowWillClose()
{
    platform::ui::cancelDelayedCall(m_scrollTimer);
    m_scrollTimer = 0;
}

bool QuillMarigoldAboutBox::eventFilter(QObject *watched, QEvent *event)
{
    // Closed by its title bar or Escape, or hidden otherwise: the credits stop.
    if (watched == m_window && event->type() == QEvent::Hide)
        windowWillClose();
    return QObject::eventFilter(watched, event);
}
