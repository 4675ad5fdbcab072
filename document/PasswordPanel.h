// The sheet in which the user types a document's password: opening a file, the first save, a change
// of password and unlocking. It has a password field, a confirmation band, a check box offering to
// keep the password in the keychain, an options band with the auto-lock delay, and a warning band at
// the bottom. It only collects input: OK and Cancel end it with return codes 1 and 0, and the caller
// reads the fields in its completion; the fields are emptied as soon as that completion returns.
//
// The interface file "PasswordPanel" lays the sheet out with every band present. Its layout is
// applied once, when the file loads, and then dropped: the bands are moved by hand (DisclosurePool),
// which a live layout would undo.
#pragma once

#include "document/DisclosurePool.h"

#include <QDialog>
#include <QPointer>

#include <functional>

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QAbstractButton;

namespace platform::ui
{
class Window;
struct Notification;
} // namespace platform::ui

class PasswordPanel : public QDialog
{
    Q_OBJECT
  public:
    // The slider's float scale 0 to 9 is an integer slider of 0 to kSliderScale * 9.
    static constexpr int kSliderScale = 1000;
    static constexpr float kSliderMaximum = 9;

    explicit PasswordPanel(QWidget *parent = nullptr);
    ~PasswordPanel() override;

    // Loads the interface file with the panel as a child window of parent. Null, with the reason in
    // errorText, when the file is missing or malformed or lacks one of the panel's outlets.
    static PasswordPanel *load(QWidget *parent, QString *errorText = nullptr);

    // The delay in seconds (0: never) that a slider value stands for.
    static int secondsForSliderValue(float value);
    // Where the slider shows a delay. Delays the slider cannot make (1 to 9 s, over an hour) are shown at
    // the nearest end of the delays it can make.
    static float sliderValueForSeconds(int seconds);
    // The delay's text, from the string table.
    static QString textForSeconds(int seconds);

    // Prepares the sheet for one use; the caller then begins it.
    void setupWithConfirm(bool confirm, bool andKeychainPossible, bool alwaysShowWarning, int andSeconds,
                          bool cancelWillClose);
    // Shows the sheet window-modally on window; completion gets the return code (1 OK, 0 Cancel or
    // Close) and reads the fields, which are emptied when it returns. False while window has a sheet.
    bool beginSheet(platform::ui::Window *window, std::function<void(int returnCode)> completion);

    QString getPassword() const;
    QString getConfirm() const;
    // The password equals the confirmation, exactly, and is not empty.
    bool isConfirm() const;
    bool addToKeychainChecked() const;
    // The lock delay chosen: the one set up while the slider is untouched, else the slider's.
    int seconds() const;

    bool isDisclosed() const { return m_disclosed; }
    bool isWarningShown() const { return m_warningDisclosed; }
    bool isConfirmRemoved() const { return m_confirmRemoved; }
    DisclosurePool &pool() { return m_disclosurePool; }

    // A line above the password field saying what went wrong with the password typed last (read
    // by screen readers as the label's name and with the field); empty takes the line away. Each
    // setup of the sheet takes it away.
    void setMessage(const QString &message);
    QString message() const;
    bool isMessageShown() const { return m_messageDisclosed; }

    void enableKeychainButton(bool enable);
    void showWarning(bool show, bool animate);
    void setSeconds(int seconds, bool updateSlider, bool animateWarning);
    void setDisclosed(bool show, bool animate);

  public Q_SLOTS:
    void actionOK(QObject *sender = nullptr);
    void actionCancel(QObject *sender = nullptr);
    void sliderChanged(QObject *sender = nullptr);
    void disclosurePressed(QObject *sender = nullptr);

  public:
    void prefsChanged(const platform::ui::Notification &notification);

  private:
    // Finds the outlets and wires them; false, naming the first missing one, when the file lacks one.
    bool awakeFromNib(QString *errorText);
    void freezeLayout();
    // Takes a band out (keeping the space above it) or puts it back, as `show` asks, once.
    void setBandShown(bool &shown, bool show, QWidget *firstView, QWidget *andView, bool animate);
    void clearFields();
    void updateDisclosureArrow();

    QPointer<QLabel> m_messageField;
    QPointer<QLabel> m_passwordLabel;
    QPointer<QLineEdit> m_passwordField;
    QPointer<QLabel> m_confirmLabel;
    QPointer<QLineEdit> m_confirmField;
    QPointer<QCheckBox> m_addToKeychainButton;
    QPointer<QLabel> m_timeField;
    QPointer<QSlider> m_slider;
    QPointer<QAbstractButton> m_disclosureButton;
    QPointer<QFrame> m_disclosureLine;
    QPointer<QPushButton> m_okButton;
    QPointer<QPushButton> m_cancelButton;

    bool m_confirmRemoved = false;
    DisclosurePool m_disclosurePool;
    bool m_disclosed = true;
    bool m_warningDisclosed = true;
    bool m_messageDisclosed = true;
    bool m_keychainPossible = false;
    bool m_oldUseKeychainState = false;
    bool m_alwaysShowWarning = false;
    // The delay the slider shows. It keeps a set-up delay the slider cannot place exactly until the
    // user moves the slider, so that OK gives it back unchanged.
    int m_shownSeconds = 0;
};
