/*
 * Runs two paths through a main window: closing it, with its sheet and document, and reporting
 * native input. A close request reaches closeEvent, which turns it away while a sheet is up or
 * until the document agrees; the agreement comes back through closeWithoutAsking, nested in that
 * same event or as a fresh close. The close flags and m_sheet carry the state between these calls,
 * so the order of setting and clearing them matters. Input is seen by a filter on the QWindow,
 * sorted by kindOf and handed to sendEvent later.
 */
#include "platform/ui/Window.h"

#include "platform/ui/Document.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWindow>

namespace platform::ui
{

namespace
{

bool isModifierKey(int key)
{
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
        return true;
    default:
        return false;
    }
}

} // namespace

Window::Window(QWidget *parent) : QMainWindow(parent)
{
}

Window::~Window()
{
    // A window taken away under its sheet (deleted without closing) still ends it once.
    endAttachedSheet();
}

void Window::endAttachedSheet()
{
    // Code 0: whoever waits on the sheet reads it as "cancelled, keep the data"; the handler
    // runs and the sheet is detached exactly as when its own buttons end it.
    if (QDialog *sheet = m_sheet)
        endSheet(sheet, 0);
}

std::optional<EventKind> Window::kindOf(const QEvent *event)
{
    switch (event->type()) {
    // Ctrl+S gives ModifiersChanged for Ctrl and KeyDown for S, and the release is split the same
    // way.
    case QEvent::KeyPress:
        return isModifierKey(static_cast<const QKeyEvent *>(event)->key()) ? EventKind::ModifiersChanged
                                                                           : EventKind::KeyDown;
    case QEvent::KeyRelease:
        return isModifierKey(static_cast<const QKeyEvent *>(event)->key()) ? EventKind::ModifiersChanged
                                                                           : EventKind::KeyUp;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        return EventKind::MouseDown;
    case QEvent::MouseButtonRelease:
        return EventKind::MouseUp;
    case QEvent::MouseMove:
        // buttons() is the set held during the move; button() is NoButton for every move and could
        // not tell a drag from a hover.
        return static_cast<const QMouseEvent *>(event)->buttons() != Qt::NoButton ? EventKind::MouseDragged
                                                                                  : EventKind::MouseMoved;
    case QEvent::Enter:
        return EventKind::MouseEntered;
    case QEvent::Leave:
    case QEvent::DragLeave:
        return EventKind::MouseExited;
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        return EventKind::MouseDragged;
    case QEvent::Wheel:
        return EventKind::ScrollWheel;
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::TabletEnterProximity:
    case QEvent::TabletLeaveProximity:
        return EventKind::Tablet;
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
        return EventKind::Touch;
    case QEvent::NativeGesture:
        return EventKind::Gesture;
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
        return EventKind::WindowSystem;
    default:
        return std::nullopt;
    }
}

bool Window::beginSheet(QDialog *sheet, std::function<void(int)> didEnd)
{
    if (!sheet || m_sheet)
        return false;
    m_sheet = sheet;
    // The flags go along because setParent without them clears the window type, and the dialog
    // would then be embedded in this window as a child widget.
    if (sheet->parentWidget() != this)
        sheet->setParent(this, sheet->windowFlags() | Qt::Dialog);
    sheet->setWindowModality(Qt::WindowModal);
    // The lambda needs its own connection, which exists only after connect returns, so it reaches
    // it through this shared pointer. Disconnecting on the first finish keeps a dialog that is
    // shown again from calling this old didEnd.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(sheet, &QDialog::finished, this,
                          [this, sheet, connection, didEnd = std::move(didEnd)](int returnCode) {
                              disconnect(*connection);
                              // Cleared before didEnd runs, so that the handler can attach the
                              // next sheet from inside itself.
                              if (m_sheet == sheet)
                                  m_sheet = nullptr;
                              // The handler may run a loop of its own (an alert) in which a quit or
                              // a close takes the window away.
                              const QPointer<Window> self(this);
                              if (didEnd)
                                  didEnd(returnCode);
                              if (self)
                                  Q_EMIT self->didEndSheet();
                          });
    sheet->open();
    return true;
}

void Window::endSheet(QDialog *sheet, int returnCode)
{
    if (sheet)
        sheet->done(returnCode);
}

bool Window::isKeyWindow() const
{
    return QApplication::activeWindow() == this;
}

void Window::closeWithoutAsking()
{
    if (m_askingDocument) {
        // Inside our own close event a nested close() does nothing: that event goes ahead instead.
        m_documentClosedWhileAsking = true;
        return;
    }
    // The flag lets closeEvent skip both the sheet test and the document test. It covers this one
    // close() only, so the user's next close request is asked about again.
    m_closingWithoutAsking = true;
    close();
    m_closingWithoutAsking = false;
}

void Window::sendEvent(EventKind)
{
}

void Window::watchNativeWindow()
{
    // windowHandle() is null until the native window exists, and Qt may create a new one later, so
    // each show looks again; an unchanged one is not filtered twice.
    QWindow *native = windowHandle();
    if (!native || native == m_watchedWindow)
        return;
    if (m_watchedWindow)
        m_watchedWindow->removeEventFilter(this);
    m_watchedWindow = native;
    native->installEventFilter(this);
}

bool Window::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_watchedWindow) {
        // Only the kind is copied, as the event is gone by the time the queued call runs; a window
        // destroyed before that drops the call.
        if (const std::optional<EventKind> kind = kindOf(event)) {
            // After the event has been dispatched: the queued call runs once this one returns.
            QMetaObject::invokeMethod(
                this, [this, k = *kind] { sendEvent(k); }, Qt::QueuedConnection);
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void Window::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    watchNativeWindow();
}

void Window::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    // Qt sends the same event for gain and loss; the state after the change tells them apart.
    if (event->type() == QEvent::ActivationChange) {
        if (isActiveWindow())
            Q_EMIT didBecomeKey();
        else
            Q_EMIT didResignKey();
    }
}

void Window::moveEvent(QMoveEvent *event)
{
    QMainWindow::moveEvent(event);
    Q_EMIT didMove();
}

void Window::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    Q_EMIT didResize();
}

void Window::closeEvent(QCloseEvent *event)
{
    if (m_sheet && !m_closingWithoutAsking) {
        event->ignore(); // a window with a sheet answers its sheet first
        return;
    }
    if (m_document && !m_closingWithoutAsking) {
        // The document decides, possibly after a sheet; it closes the window itself when it may.
        event->ignore();
        QPointer<Document> document = m_document;
        m_askingDocument = true;
        m_documentClosedWhileAsking = false;
        document->canCloseDocument([document](bool shouldClose) {
            if (shouldClose && document)
                document->close();
        });
        // With a yes given at once, closeWithoutAsking runs inside the call above and sets the
        // closed flag, and this event goes on to be accepted. A later yes finds m_askingDocument
        // false again and starts a second close(), which passes both tests.
        m_askingDocument = false;
        if (!m_documentClosedWhileAsking)
            return;
        m_documentClosedWhileAsking = false;
        event->accept();
    }
    // Reached only when the close goes ahead: the sheet's handler runs before willClose goes out.
    endAttachedSheet();
    Q_EMIT willClose();
    QMainWindow::closeEvent(event);
}

} // namespace platform::ui
