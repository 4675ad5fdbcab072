// A document window: knows its document and its attached sheet, tells its delegate about moves,
// resizes, activation, closing and the end of sheets, and lets a subclass see every event that the
// window system sends to it.
#pragma once

#include "platform/ui/Document.h"

#include <QDialog>
#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <optional>

namespace platform::ui
{

// What the window system sent, in the categories the program tells apart.
enum class EventKind {
    KeyDown,
    KeyUp,
    ModifiersChanged, // a modifier key alone went down or up
    MouseDown,
    MouseUp,
    MouseDragged, // moved with a button held, or a drag over the window
    MouseMoved,   // moved without a button
    MouseEntered,
    MouseExited,
    ScrollWheel,
    Tablet,
    Touch,
    Gesture,
    WindowSystem, // activation and deactivation of the window
};

class Window : public QMainWindow
{
    Q_OBJECT
  public:
    explicit Window(QWidget *parent = nullptr);
    ~Window() override;

    // The category of an event as the window's native window receives it; nothing for events
    // that are no window-system input (painting, timers, layout).
    static std::optional<EventKind> kindOf(const QEvent *event);

    Document *document() const { return m_document; }
    void setDocument(Document *document) { m_document = document; }

    // The window-modal dialog attached to the window, or null.
    QDialog *attachedSheet() const { return m_sheet; }
    // Shows sheet window-modally on this window; when it ends (QDialog::done with a code),
    // it is detached, didEnd gets the code, then didEndSheet is emitted (unless the window went
    // inside didEnd). False, with nothing shown, while another sheet is attached. The caller keeps
    // ownership of the dialog.
    bool beginSheet(QDialog *sheet, std::function<void(int returnCode)> didEnd = {});
    // Ends a sheet with a code, as its own buttons would.
    static void endSheet(QDialog *sheet, int returnCode);
    // Ends the attached sheet, if any, with code 0. A closing or vanishing window does so itself,
    // so that every sheet ends exactly once whatever takes it away.
    void endAttachedSheet();

    bool isKeyWindow() const;
    // Closes without asking the document (the document's own close uses it).
    void closeWithoutAsking();

  Q_SIGNALS:
    void didBecomeKey();
    void didResignKey();
    void didMove();
    void didResize();
    void didEndSheet();
    void willClose();

  protected:
    // Called once for every window-system event of the window, on the main loop's next pass after
    // the event was dispatched. The base does nothing.
    virtual void sendEvent(EventKind kind);

    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

  private:
    void watchNativeWindow();

    QPointer<Document> m_document;
    QPointer<QDialog> m_sheet;
    QPointer<QWindow> m_watchedWindow;
    bool m_closingWithoutAsking = false;
    // The document's close check runs inside closeEvent; a document that may close at once closes
    // the window from there.
    bool m_askingDocument = false;
    bool m_documentClosedWhileAsking = false;
};

} // namespace platform::ui
