// The about box: the program's version and its credits rising slowly through a fading view. One
// controller for the whole run, made on first use; none while its interface file fails to load,
// so that the next request tries again.
#pragma once

#include "platform/ui/RunLoop.h"
#include "platform/ui/SharedPanel.h"

#include <QObject>

class CoolScrollView;
class QLabel;
class QWidget;

class QuillMarigoldAboutBox : public QObject
{
    Q_OBJECT
  public:
    // Seconds between two steps of the credits.
    static constexpr double kScrollInterval = 0.05;

    // The shared controller; null (after a log line and a beep) when the interface file failed.
    static QuillMarigoldAboutBox *sharedInstance();
    // Drops the controller and its window (at the end of the run and between tests).
    static void destroySharedInstance();

    // The version line's format with the version put in for its one "%@". Nothing else in the
    // format or the version is interpreted: a "%" in either is shown as it stands.
    static QString versionLine(const QString &format, const QString &version);

    QWidget *window() const;
    CoolScrollView *coolScrollView() const { return m_coolScrollView; }
    QLabel *versionTextField() const { return m_versionTextField; }

    // Shows the window and starts the scrolling; while it shows, only brings it to the front.
    void showAboutBox();
    void resetScroll();
    void scrollCredits(QObject *timer);
    // True while the scroll timer runs.
    bool isScrolling() const { return platform::ui::isDelayedCallPending(m_scrollTimer); }

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    friend class platform::ui::SharedPanel<QuillMarigoldAboutBox>;
    QuillMarigoldAboutBox() = default;
    ~QuillMarigoldAboutBox() override;

    bool loadWindow();
    void awakeFromNib();
    void scheduleScroll();
    void windowWillClose();

    platform::ui::OwnedWindow<QWidget> m_window;
    QLabel *m_versionTextField = nullptr;
    CoolScrollView *m_coolScrollView = nullptr;
    platform::ui::DelayedCallId m_scrollTimer = 0;
};
