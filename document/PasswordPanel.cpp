/*
 * Runs the password sheet from loading to closing. load builds the panel and awakeFromNib finds
 * its views, drops the layout and connects the signals; setupWithConfirm then has to run before
 * each beginSheet, because it empties the fields and resets bands, slider and keychain box. The
 * lock delay lives in m_shownSeconds, and the slider is only a view of it, mapped by a pair of
 * piecewise functions. Bands leave and return through m_disclosurePool, with one flag per band
 * recording whether it is in. A change of the keychain setting reaches the box and the warning
 * through prefsChanged.
 */
#include "document/PasswordPanel.h"

#include "base/Prefs.h"
#include "platform/cf/Values.h"
#include "platform/ui/InterfaceLoader.h"
#include "platform/ui/NotificationCenter.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Window.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QToolButton>

#include <algorithm>
#include <cmath>

using platform::ui::localizedString;
using platform::ui::outlet;

namespace
{

const QString kPrefsChanged = QStringLiteral("PrefsChanged");

// Read afresh on each call and false when the setting was never stored; m_oldUseKeychainState
// holds the value last acted on.
bool useKeychain()
{
    return oxel::prefsGetBool(oxel::settingKey(oxel::keys::UseKeychain), false);
}

// The localized format with one integer, through the program's own format engine.
QString formatWithNumber(const QString &key, int number)
{
    // The localized text must hold exactly one integer placeholder, since a single int is passed.
    // If no string can be made, the result is empty.
    const oxel::String format(localizedString(key));
    platform::cf::StringRef made = platform::cf::stringCreateWithFormat(format.stringRef(), number);
    return made ? oxel::String(made).toNSString() : QString();
}

// Halves away from zero, in double precision.
int nearest(double value)
{
    return int(std::lround(value));
}

} // namespace

PasswordPanel::PasswordPanel(QWidget *parent) : QDialog(parent)
{
}

PasswordPanel::~PasswordPanel()
{
    // The observer added in awakeFromNib captures this, so it must be gone before the panel is.
    platform::ui::NotificationCenter::defaultCenter().removeObserver(this);
}

PasswordPanel *PasswordPanel::load(QWidget *parent, QString *errorText)
{
    // The static initializer registers the class once, however many panels are loaded, and does so
    // before the loader needs the name.
    static const bool registered = [] {
        platform::ui::InterfaceLoader::registerClass<PasswordPanel>(QStringLiteral("PasswordPanel"));
        return true;
    }();
    (void)registered;

    QString error;
    QWidget *root = platform::ui::InterfaceLoader::load(QStringLiteral("PasswordPanel"), parent, &error);
    auto *panel = qobject_cast<PasswordPanel *>(root);
    if (!panel && root)
        error = QStringLiteral("the interface file's window is no PasswordPanel");
    // Runs only when the root has the right class. A failure clears panel but leaves root set, so
    // the block below deletes the half-wired sheet as well as a root of another class.
    if (panel && !panel->awakeFromNib(&error))
        panel = nullptr;
    if (!panel) {
        delete root;
        if (errorText)
            *errorText = error;
    }
    return panel;
}

// Writes through errorText without testing it, so the pointer must not be null; load passes its
// own local string.
bool PasswordPanel::awakeFromNib(QString *errorText)
{
    m_messageField = outlet<QLabel>(this, QStringLiteral("messageField"));
    m_passwordLabel = outlet<QLabel>(this, QStringLiteral("passwordLabel"));
    m_passwordField = outlet<QLineEdit>(this, QStringLiteral("passwordField"));
    m_confirmLabel = outlet<QLabel>(this, QStringLiteral("confirmLabel"));
    m_confirmField = outlet<QLineEdit>(this, QStringLiteral("confirmField"));
    m_addToKeychainButton = outlet<QCheckBox>(this, QStringLiteral("addToKeychainButton"));
    m_timeField = outlet<QLabel>(this, QStringLiteral("timeField"));
    m_slider = outlet<QSlider>(this, QStringLiteral("slider"));
    m_disclosureButton = outlet<QAbstractButton>(this, QStringLiteral("disclosureButton"));
    m_disclosureLine = outlet<QFrame>(this, QStringLiteral("disclosureLine"));
    m_okButton = outlet<QPushButton>(this, QStringLiteral("okButton"));
    m_cancelButton = outlet<QPushButton>(this, QStringLiteral("cancelButton"));
    const std::pair<const char *, bool> outlets[] = {
        {"messageField", m_messageField},
        {"passwordLabel", m_passwordLabel},
        {"passwordField", m_passwordField},
        {"confirmLabel", m_confirmLabel},
        {"confirmField", m_confirmField},
        {"addToKeychainButton", m_addToKeychainButton},
        {"timeField", m_timeField},
        {"slider", m_slider},
        {"disclosureButton", m_disclosureButton},
        {"disclosureLine", m_disclosureLine},
        {"okButton", m_okButton},
        {"cancelButton", m_cancelButton},
    };
    for (const auto &[name, present] : outlets) {
        if (!present) {
            *errorText = QStringLiteral("the interface file has no %1").arg(QLatin1String(name));
            return false;
        }
    }
    // The bands move views by hand: they must be the sheet's own children.
    for (QWidget *view : {static_cast<QWidget *>(m_messageField), static_cast<QWidget *>(m_passwordField),
                          static_cast<QWidget *>(m_addToKeychainButton),
                          static_cast<QWidget *>(m_disclosureLine), static_cast<QWidget *>(m_okButton)}) {
        if (view->parentWidget() != this) {
            *errorText = QStringLiteral("%1 is not a view of the sheet itself").arg(view->objectName());
            return false;
        }
    }

    // The icon is optional: it is missing from the list of required outlets, and a sheet without
    // it still loads.
    if (auto *icon = outlet<QLabel>(this, QStringLiteral("warningIcon"))) {
        const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
        icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning, nullptr, this).pixmap(size));
    }
    // A disclosure triangle, not a toggle button: its state shows in the arrow alone.
    m_disclosureButton->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 2px; }"));
    // Must come before the first band is moved: setMessage below already takes the message band
    // out, and a live layout would put the views back.
    freezeLayout();

    // The flags describe the sheet as the interface file lays it out, with every band in. They
    // have to be true before setMessage, which takes a band out only if its flag says it is there.
    m_disclosed = true;
    m_warningDisclosed = true;
    m_messageDisclosed = true;
    m_confirmRemoved = false;
    setMessage(QString());
    m_oldUseKeychainState = useKeychain();
    platform::ui::NotificationCenter::defaultCenter().addObserver(
        this, kPrefsChanged, nullptr, [this](const platform::ui::Notification &n) { prefsChanged(n); });

    connect(m_okButton, &QPushButton::clicked, this, [this] { actionOK(m_okButton); });
    connect(m_cancelButton, &QPushButton::clicked, this, [this] { actionCancel(m_cancelButton); });
    connect(m_slider, &QSlider::valueChanged, this, [this] { sliderChanged(m_slider); });
    // The release is where the slider snaps: its value may not change then.
    connect(m_slider, &QSlider::sliderReleased, this, [this] { sliderChanged(m_slider); });
    // The state drives the options, whoever changed it: a click, Space, or an assistive
    // technology's toggle (which sends no click); setDisclosed's own setChecked is no change.
    connect(m_disclosureButton, &QAbstractButton::toggled, this, [this](bool checked) {
        if (checked != m_disclosed)
            disclosurePressed(m_disclosureButton);
    });
    return true;
}

void PasswordPanel::freezeLayout()
{
    QLayout *layout = this->layout();
    if (!layout)
        return;
    // The width is fixed first because wrapped labels make the height depend on it.
    const int width = std::max(minimumWidth(), layout->totalSizeHint().width());
    const int height =
        layout->hasHeightForWidth() ? layout->totalHeightForWidth(width) : layout->totalSizeHint().height();
    layout->setGeometry(QRect(0, 0, width, height));
    // Deleting a layout leaves its widgets alone: they stay children of the panel, at the
    // positions just given.
    delete layout;
    setMinimumSize(0, 0);
    setFixedSize(width, height);
}

// Neighbouring ranges agree where they meet: 1 gives 30 s, 2 gives 60, 3 gives 300, 4 gives 600
// and 6 gives 1800 from either side. Above 2 the steps are whole minutes: 3.5 gives nearest(2.5) =
// 3, so 300 + 180 = 480 s.
int PasswordPanel::secondsForSliderValue(float a)
{
    if (a <= 1)
        return std::max(10, int(std::lroundf(20 * a + 10)));
    const double value = a;
    if (a <= 2)
        return nearest(30 * (value - 1) + 30);
    if (a <= 3)
        return 60 + 60 * nearest(4 * (value - 2));
    if (a <= 4)
        return 300 + 60 * nearest(5 * (value - 3));
    if (a <= 6)
        return 600 + 60 * nearest(10 * (value - 4));
    // From 6 to 8 the delay grows from 30 minutes to an hour: 7 gives 1800 + 900 = 2700 s. Between
    // 8 and 8.5 the cap holds it at 3600; from 8.5 on it is never.
    if (a < 8.5f)
        return 1800 + std::min(60 * nearest(15 * (value - 6)), 1800);
    return 0;
}

// The inverse of secondsForSliderValue, range by range, so a change to one must be made in both.
// For example 480 s gives 180 / 300 + 3 = 3.6, which maps back to 480. Below 10 s the result is
// held at 0: 5 s would give -0.25.
float PasswordPanel::sliderValueForSeconds(int s)
{
    const float seconds = float(s);
    if (s <= 0)
        return kSliderMaximum;
    if (s <= 30)
        return std::max(0.f, (seconds - 10) / 20);
    if (s <= 60)
        return (seconds - 30) / 30 + 1;
    if (s <= 300)
        return (seconds - 60) / 240 + 2;
    if (s <= 600)
        return (seconds - 300) / 300 + 3;
    if (s <= 1800)
        return (seconds - 600) / 600 + 4;
    if (s <= 3600)
        return (seconds - 1800) / 900 + 6;
    return 8; // one hour, the longest delay the slider makes
}

QString PasswordPanel::textForSeconds(int seconds)
{
    if (seconds < 1)
        return localizedString(QStringLiteral("Never"));
    if (seconds < 60)
        return formatWithNumber(QStringLiteral("Seconds"), seconds);
    // Part minutes are cut off: 90 s reads as 1 minute.
    if (seconds < 3600)
        return formatWithNumber(QStringLiteral("Minutes"), seconds / 60);
    return localizedString(QStringLiteral("1Hour"));
}

void PasswordPanel::setupWithConfirm(bool confirm, bool andKeychainPossible, bool alwaysShowWarning,
                                     int andSeconds, bool cancelWillClose)
{
    clearFields();
    setMessage(QString());
    const QString cancelTitle =
        localizedString(cancelWillClose ? QStringLiteral("Close") : QStringLiteral("Cancel"));
    m_cancelButton->setText(cancelTitle);
    m_cancelButton->setAccessibleName(cancelTitle);

    // The pool is asked only when the band's state has to change, so two setups in a row with the
    // same confirm value leave it alone.
    if (confirm && m_confirmRemoved) {
        m_disclosurePool.restoreObjectsBetween(m_passwordField, m_addToKeychainButton, false, true);
        m_confirmRemoved = false;
    } else if (!confirm && !m_confirmRemoved) {
        m_disclosurePool.removeObjectsBetween(m_passwordField, m_addToKeychainButton, true, false, true);
        m_confirmRemoved = true;
    }
    setDisclosed(oxel::prefsGetBool(oxel::settingKey(oxel::keys::PasswordPanelDisclosed), false), false);
    // Has to be set before setSeconds below, which reads it to decide on the warning.
    this->m_alwaysShowWarning = alwaysShowWarning;
    m_keychainPossible = andKeychainPossible;
    enableKeychainButton(m_keychainPossible && useKeychain());
    setSeconds(andSeconds, true, false);
    m_passwordField->setFocus(Qt::OtherFocusReason);
}

bool PasswordPanel::beginSheet(platform::ui::Window *window, std::function<void(int)> completion)
{
    if (!window)
        return false;
    // The completion may delete the panel, so the fields are cleared only if it still exists.
    QPointer<PasswordPanel> self(this);
    return window->beginSheet(this, [self, completion = std::move(completion)](int returnCode) {
        if (completion)
            completion(returnCode);
        // The caller has taken what it needs; the password does not wait in the hidden sheet.
        if (self)
            self->clearFields();
    });
}

void PasswordPanel::clearFields()
{
    // In password mode a line edit keeps no undo steps, so nothing brings the text back.
    m_passwordField->clear();
    m_confirmField->clear();
}

QString PasswordPanel::getPassword() const
{
    return m_passwordField->text();
}

QString PasswordPanel::getConfirm() const
{
    return m_confirmField->text();
}

// Meaningful only after a setup with confirm: otherwise the confirmation was emptied and its band
// taken out, so the answer stays false.
bool PasswordPanel::isConfirm() const
{
    const QString password = getPassword();
    return !password.isEmpty() && password == getConfirm();
}

bool PasswordPanel::addToKeychainChecked() const
{
    return m_addToKeychainButton->isChecked();
}

int PasswordPanel::seconds() const
{
    return m_shownSeconds;
}

// Ends the sheet whatever the fields hold; an empty password or a mismatch also returns 1, so the
// completion has to test for them.
void PasswordPanel::actionOK(QObject *)
{
    platform::ui::Window::endSheet(this, 1);
}

void PasswordPanel::actionCancel(QObject *)
{
    platform::ui::Window::endSheet(this, 0);
}

// While the handle is held, only the delay and its text follow it. Once it is let go, setSeconds
// also moves it to the exact place of the delay: released at 3500, it means 480 s and snaps to
// 3600.
void PasswordPanel::sliderChanged(QObject *)
{
    const int chosen = secondsForSliderValue(float(m_slider->value()) / kSliderScale);
    setSeconds(chosen, !m_slider->isSliderDown(), true);
}

void PasswordPanel::disclosurePressed(QObject *)
{
    setDisclosed(m_disclosureButton->isChecked(), true);
    // setupWithConfirm reads this back, so the next sheet opens with the options as the user left
    // them.
    oxel::prefsSetBool(isDisclosed(), oxel::settingKey(oxel::keys::PasswordPanelDisclosed), true);
}

void PasswordPanel::prefsChanged(const platform::ui::Notification &)
{
    const bool use = useKeychain();
    // Other settings also arrive here; without a change of the keychain setting there is nothing
    // to do.
    if (use == m_oldUseKeychainState)
        return;
    // The box is touched only when its enabled state is out of step, because enableKeychainButton
    // also resets the tick the user may have changed.
    if (m_keychainPossible) {
        if (use && !m_addToKeychainButton->isEnabled())
            enableKeychainButton(true);
        else if (!use && m_addToKeychainButton->isEnabled())
            enableKeychainButton(false);
    }
    m_oldUseKeychainState = use;
    showWarning(use && (m_alwaysShowWarning || seconds() > 0), m_okButton->window()->isVisible());
}

void PasswordPanel::setMessage(const QString &message)
{
    m_messageField->setText(message);
    m_messageField->setAccessibleName(message);
    m_passwordField->setAccessibleDescription(message);
    // Animated only on a visible sheet; loading and setup change the band at once.
    setBandShown(m_messageDisclosed, !message.isEmpty(), m_passwordField, nullptr, isVisible());
}

// The flag makes repeated calls harmless: a band already in the wanted state is not handed to the
// pool again.
void PasswordPanel::setBandShown(bool &shown, bool show, QWidget *firstView, QWidget *andView, bool animate)
{
    if (show && !shown) {
        m_disclosurePool.restoreObjectsBetween(firstView, andView, animate, true);
        shown = true;
    } else if (!show && shown) {
        m_disclosurePool.removeObjectsBetween(firstView, andView, true, animate, true);
        shown = false;
    }
}

QString PasswordPanel::message() const
{
    return m_messageDisclosed ? m_messageField->text() : QString();
}

// Enabling also ticks the box, and disabling unticks it, so addToKeychainChecked is false whenever
// the keychain is not on offer.
void PasswordPanel::enableKeychainButton(bool enable)
{
    m_addToKeychainButton->setEnabled(enable);
    m_addToKeychainButton->setChecked(enable);
}

void PasswordPanel::showWarning(bool show, bool animate)
{
    setBandShown(m_warningDisclosed, show, nullptr, m_okButton, animate);
}

void PasswordPanel::setSeconds(int seconds, bool updateSlider, bool animateWarning)
{
    m_shownSeconds = seconds;
    const QString text = textForSeconds(seconds);
    m_timeField->setText(text);
    m_slider->setAccessibleDescription(text);
    // During a drag this leaves the handle under the pointer and the warning band still until the
    // release.
    if (!updateSlider)
        return;
    {
        // Without the blocker setValue would call sliderChanged, which replaces the delay by what
        // the slider can make: a set-up 5 s, shown at 0, would turn into 10.
        const QSignalBlocker quiet(m_slider);
        m_slider->setValue(int(std::lroundf(sliderValueForSeconds(seconds) * kSliderScale)));
    }
    // With a delay of 0 the warning shows only if the setup asked for it in every case.
    showWarning(useKeychain() && (seconds > 0 || m_alwaysShowWarning), animateWarning);
}

void PasswordPanel::setDisclosed(bool show, bool animate)
{
    if (show && !m_disclosed) {
        m_disclosurePool.restoreObjectsBetween(m_disclosureLine, m_okButton, animate, false);
        m_disclosed = true;
    } else if (!show && m_disclosed) {
        m_disclosurePool.removeObjectsBetween(m_disclosureLine, m_okButton, true, animate, false);
        m_disclosed = false;
    }
    // Comes after m_disclosed is updated, so the toggled handler sees no difference and stores no
    // preference. The button must be checkable, or setChecked does nothing.
    m_disclosureButton->setChecked(m_disclosed);
    updateDisclosureArrow();
}

void PasswordPanel::updateDisclosureArrow()
{
    // Only a tool button can draw an arrow; another kind of button is accepted as the outlet and
    // left as it is.
    if (auto *tool = qobject_cast<QToolButton *>(m_disclosureButton.data()))
        tool->setArrowType(m_disclosed ? Qt::DownArrow : Qt::RightArrow);
}
