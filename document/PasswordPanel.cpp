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

bool useKeychain()
{
    return oxel::prefsGetBool(oxel::settingKey(oxel::keys::UseKeychain), false);
}

// The localized format with one integer, through the program's own format engine.
QString formatWithNumber(const QString &key, int number)
{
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
    platform::ui::NotificationCenter::defaultCenter().removeObserver(this);
}

PasswordPanel *PasswordPanel::load(QWidget *parent, QString *errorText)
{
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
    if (panel && !panel->awakeFromNib(&error))
        panel = nullptr;
    if (!panel) {
        delete root;
        if (errorText)
            *errorText = error;
    }
    return panel;
}

bool PasswordPanel::awakeFromNib(QString *errorText)
{
    messageField = outlet<QLabel>(this, QStringLiteral("messageField"));
    passwordLabel = outlet<QLabel>(this, QStringLiteral("passwordLabel"));
    passwordField = outlet<QLineEdit>(this, QStringLiteral("passwordField"));
    confirmLabel = outlet<QLabel>(this, QStringLiteral("confirmLabel"));
    confirmField = outlet<QLineEdit>(this, QStringLiteral("confirmField"));
    addToKeychainButton = outlet<QCheckBox>(this, QStringLiteral("addToKeychainButton"));
    timeField = outlet<QLabel>(this, QStringLiteral("timeField"));
    slider = outlet<QSlider>(this, QStringLiteral("slider"));
    disclosureButton = outlet<QAbstractButton>(this, QStringLiteral("disclosureButton"));
    disclosureLine = outlet<QFrame>(this, QStringLiteral("disclosureLine"));
    okButton = outlet<QPushButton>(this, QStringLiteral("okButton"));
    cancelButton = outlet<QPushButton>(this, QStringLiteral("cancelButton"));
    const std::pair<const char *, bool> outlets[] = {
        {"messageField", messageField},
        {"passwordLabel", passwordLabel},
        {"passwordField", passwordField},
        {"confirmLabel", confirmLabel},
        {"confirmField", confirmField},
        {"addToKeychainButton", addToKeychainButton},
        {"timeField", timeField},
        {"slider", slider},
        {"disclosureButton", disclosureButton},
        {"disclosureLine", disclosureLine},
        {"okButton", okButton},
        {"cancelButton", cancelButton},
    };
    for (const auto &[name, present] : outlets) {
        if (!present) {
            *errorText = QStringLiteral("the interface file has no %1").arg(QLatin1String(name));
            return false;
        }
    }
    // The bands move views by hand: they must be the sheet's own children.
    for (QWidget *view : {static_cast<QWidget *>(messageField), static_cast<QWidget *>(passwordField),
                          static_cast<QWidget *>(addToKeychainButton), static_cast<QWidget *>(disclosureLine),
                          static_cast<QWidget *>(okButton)}) {
        if (view->parentWidget() != this) {
            *errorText = QStringLiteral("%1 is not a view of the sheet itself").arg(view->objectName());
            return false;
        }
    }

    if (auto *icon = outlet<QLabel>(this, QStringLiteral("warningIcon"))) {
        const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
        icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning, nullptr, this).pixmap(size));
    }
    // A disclosure triangle, not a toggle button: its state shows in the arrow alone.
    disclosureButton->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 2px; }"));
    freezeLayout();

    disclosed = true;
    warningDisclosed = true;
    messageDisclosed = true;
    confirmRemoved = false;
    setMessage(QString());
    oldUseKeychainState = useKeychain();
    platform::ui::NotificationCenter::defaultCenter().addObserver(
        this, kPrefsChanged, nullptr, [this](const platform::ui::Notification &n) { prefsChanged(n); });

    connect(okButton, &QPushButton::clicked, this, [this] { actionOK(okButton); });
    connect(cancelButton, &QPushButton::clicked, this, [this] { actionCancel(cancelButton); });
    connect(slider, &QSlider::valueChanged, this, [this] { sliderChanged(slider); });
    // The release is where the slider snaps: its value may not change then.
    connect(slider, &QSlider::sliderReleased, this, [this] { sliderChanged(slider); });
    // The state drives the options, whoever changed it: a click, Space, or an assistive
    // technology's toggle (which sends no click); setDisclosed's own setChecked is no change.
    connect(disclosureButton, &QAbstractButton::toggled, this, [this](bool checked) {
        if (checked != disclosed)
            disclosurePressed(disclosureButton);
    });
    return true;
}

void PasswordPanel::freezeLayout()
{
    QLayout *layout = this->layout();
    if (!layout)
        return;
    const int width = std::max(minimumWidth(), layout->totalSizeHint().width());
    const int height =
        layout->hasHeightForWidth() ? layout->totalHeightForWidth(width) : layout->totalSizeHint().height();
    layout->setGeometry(QRect(0, 0, width, height));
    delete layout;
    setMinimumSize(0, 0);
    setFixedSize(width, height);
}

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
    if (a < 8.5f)
        return 1800 + std::min(60 * nearest(15 * (value - 6)), 1800);
    return 0;
}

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
    cancelButton->setText(cancelTitle);
    cancelButton->setAccessibleName(cancelTitle);

    if (confirm && confirmRemoved) {
        disclosurePool.restoreObjectsBetween(passwordField, addToKeychainButton, false, true);
        confirmRemoved = false;
    } else if (!confirm && !confirmRemoved) {
        disclosurePool.removeObjectsBetween(passwordField, addToKeychainButton, true, false, true);
        confirmRemoved = true;
    }
    setDisclosed(oxel::prefsGetBool(oxel::settingKey(oxel::keys::PasswordPanelDisclosed), false), false);
    this->alwaysShowWarning = alwaysShowWarning;
    keychainPossible = andKeychainPossible;
    enableKeychainButton(keychainPossible && useKeychain());
    setSeconds(andSeconds, true, false);
    passwordField->setFocus(Qt::OtherFocusReason);
}

bool PasswordPanel::beginSheet(platform::ui::Window *window, std::function<void(int)> completion)
{
    if (!window)
        return false;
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
    passwordField->clear();
    confirmField->clear();
}

QString PasswordPanel::getPassword() const
{
    return passwordField->text();
}

QString PasswordPanel::getConfirm() const
{
    return confirmField->text();
}

bool PasswordPanel::isConfirm() const
{
    const QString password = getPassword();
    return !password.isEmpty() && password == getConfirm();
}

bool PasswordPanel::addToKeychainChecked() const
{
    return addToKeychainButton->isChecked();
}

int PasswordPanel::seconds() const
{
    return shownSeconds;
}

void PasswordPanel::actionOK(QObject *)
{
    platform::ui::Window::endSheet(this, 1);
}

void PasswordPanel::actionCancel(QObject *)
{
    platform::ui::Window::endSheet(this, 0);
}

void PasswordPanel::sliderChanged(QObject *)
{
    const int chosen = secondsForSliderValue(float(slider->value()) / kSliderScale);
    setSeconds(chosen, !slider->isSliderDown(), true);
}

void PasswordPanel::disclosurePressed(QObject *)
{
    setDisclosed(disclosureButton->isChecked(), true);
    oxel::prefsSetBool(isDisclosed(), oxel::settingKey(oxel::keys::PasswordPanelDisclosed), true);
}

void PasswordPanel::prefsChanged(const platform::ui::Notification &)
{
    const bool use = useKeychain();
    if (use == oldUseKeychainState)
        return;
    if (keychainPossible) {
        if (use && !addToKeychainButton->isEnabled())
            enableKeychainButton(true);
        else if (!use && addToKeychainButton->isEnabled())
            enableKeychainButton(false);
    }
    oldUseKeychainState = use;
    showWarning(use && (alwaysShowWarning || seconds() > 0), okButton->window()->isVisible());
}

void PasswordPanel::setMessage(const QString &message)
{
    messageField->setText(message);
    messageField->setAccessibleName(message);
    passwordField->setAccessibleDescription(message);
    setBandShown(messageDisclosed, !message.isEmpty(), passwordField, nullptr, isVisible());
}

void PasswordPanel::setBandShown(bool &shown, bool show, QWidget *firstView, QWidget *andView, bool animate)
{
    if (show && !shown) {
        disclosurePool.restoreObjectsBetween(firstView, andView, animate, true);
        shown = true;
    } else if (!show && shown) {
        disclosurePool.removeObjectsBetween(firstView, andView, true, animate, true);
        shown = false;
    }
}

QString PasswordPanel::message() const
{
    return messageDisclosed ? messageField->text() : QString();
}

void PasswordPanel::enableKeychainButton(bool enable)
{
    addToKeychainButton->setEnabled(enable);
    addToKeychainButton->setChecked(enable);
}

void PasswordPanel::showWarning(bool show, bool animate)
{
    setBandShown(warningDisclosed, show, nullptr, okButton, animate);
}

void PasswordPanel::setSeconds(int seconds, bool updateSlider, bool animateWarning)
{
    shownSeconds = seconds;
    const QString text = textForSeconds(seconds);
    timeField->setText(text);
    slider->setAccessibleDescription(text);
    if (!updateSlider)
        return;
    {
        const QSignalBlocker quiet(slider);
        slider->setValue(int(std::lroundf(sliderValueForSeconds(seconds) * kSliderScale)));
    }
    showWarning(useKeychain() && (seconds > 0 || alwaysShowWarning), animateWarning);
}

void PasswordPanel::setDisclosed(bool show, bool animate)
{
    if (show && !disclosed) {
        disclosurePool.restoreObjectsBetween(disclosureLine, okButton, animate, false);
        disclosed = true;
    } else if (!show && disclosed) {
        disclosurePool.removeObjectsBetween(disclosureLine, okButton, true, animate, false);
        disclosed = false;
    }
    disclosureButton->setChecked(disclosed);
    updateDisclosureArrow();
}

void PasswordPanel::updateDisclosureArrow()
{
    if (auto *tool = qobject_cast<QToolButton *>(disclosureButton.data()))
        tool->setArrowType(disclosed ? Qt::DownArrow : Qt::RightArrow);
}
