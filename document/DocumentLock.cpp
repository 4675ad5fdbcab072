#include "document/DocumentLock.h"

#include "document/KeychainItems.h"
#include "document/PasswordPanel.h"
#include "document/QuillMarigoldOutlineModel.h"
#include "document/QuillMarigoldOutlineView.h"
#include "document/QuillMarigoldTextView.h"

#include "base/Prefs.h"
#include "platform/cf/Values.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Document.h"
#include "platform/ui/NotificationCenter.h"
#include "platform/ui/Resources.h"
#include "platform/ui/RunLoop.h"
#include "platform/ui/Window.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QSplitter>
#include <QToolButton>

#include <algorithm>
#include <cmath>

using platform::ui::localizedString;

namespace
{

constexpr double autoSaveDelay = 30.0;
constexpr double afterSheetDelay = 0.1;
constexpr int countdownCap = 3600; // the display shows at most 60:00

QString autoLockTitle(int secondsLeft)
{
    const oxel::String format(localizedString(QStringLiteral("AutoLock")));
    const platform::cf::StringRef made =
        platform::cf::stringCreateWithFormat(format.stringRef(), secondsLeft / 60, secondsLeft % 60);
    return made ? oxel::String(made).toNSString() : QString();
}

} // namespace

DocumentLock::DocumentLock(Host &host, platform::ui::Document &document) : m_host(host), m_document(document)
{
}

DocumentLock::~DocumentLock()
{
    stopAutoSaveAndLockTimers();
}

QString DocumentLock::countdownText(double secondsLeft)
{
    const int s = std::clamp(int(std::ceil(secondsLeft)), 0, countdownCap);
    return autoLockTitle(s);
}

bool DocumentLock::autoSaveConditionsHold() const
{
    // A locked document saves nothing by itself: after "Don't Save" the user chose to keep the
    // changes in memory only, and the file it would write over was not changed by anyone here.
    // A document whose file was not read with its right password must never be saved at all.
    return m_host.password() && !m_host.isLocked() && m_host.isReadWithRightPassword() &&
           (m_document.isDocumentEdited() || m_host.hasMetaInformationChanged()) &&
           !m_host.documentFileName().isNull() && !m_host.hasAttachedSheet() &&
           oxel::prefsGetBool(oxel::keys::SaveAutomatically);
}

void DocumentLock::resetAutoSaveAndLockTimer()
{
    platform::ui::cancelDelayedCall(m_autoSaveCall);
    m_autoSaveCall = 0;
    if (autoSaveConditionsHold())
        m_autoSaveCall = platform::ui::performAfterDelay(this, autoSaveDelay, [this] {
            m_autoSaveCall = 0;
            autoSave();
        });
    if (m_host.getLockSeconds() < 1) {
        updateLock();
        return;
    }
    m_lockTime = platform::ui::currentTime() + m_host.getLockSeconds();
    lockTimer();
}

void DocumentLock::autoSave()
{
    if (!autoSaveConditionsHold())
        return;
    m_host.storeTextView();
    m_host.endEdit();
    // Nobody may be at the machine: a file written elsewhere waits for the user's answer, asked
    // when they are next at work in the window, and the lock's countdown goes on meanwhile.
    if (m_document.fileChangedOnDisk()) {
        m_changedFileQuestionDue = true;
        return;
    }
    m_document.saveDocument();
}

void DocumentLock::askAboutChangedFileIfDue()
{
    if (!m_changedFileQuestionDue || m_host.isLocked() || m_host.hasAttachedSheet())
        return;
    m_changedFileQuestionDue = false;
    // The save asks (save anyway, revert, cancel) when the file is still not the one read here.
    if (m_document.isDocumentEdited() || m_host.hasMetaInformationChanged())
        m_document.saveDocument();
}

void DocumentLock::lockTimer()
{
    if (!m_host.isLocked() && m_host.getLockSeconds() > 0 && m_lockTime && !m_host.hasAttachedSheet()) {
        // Against the wall clock at every tick: a machine that slept past the moment locks at the
        // first tick after it wakes, although the timers stood still meanwhile.
        const double left = *m_lockTime - platform::ui::currentTime();
        platform::ui::cancelDelayedCall(m_lockTimerCall);
        m_lockTimerCall = 0;
        if (left <= 0) {
            lockDocumentBecauseIdle();
        } else {
            // At a whole second the display is redrawn now (below) and the next tick is one second on.
            const double fraction = left - std::floor(left);
            m_lockTimerCall = platform::ui::performAfterDelay(this, fraction > 0 ? fraction : 1.0, [this] {
                m_lockTimerCall = 0;
                lockTimer();
            });
        }
    }
    updateLock();
}

void DocumentLock::setLockDisplay(bool withItem, const QString &image, const QString &labelKey,
                                  const QString &buttonTitle, bool buttonShown)
{
    const QString label = localizedString(labelKey);
    if (withItem)
        m_host.setLockItemDisplay(image, labelKey);
    if (m_host.lockButton()) {
        m_host.lockButton()->setText(buttonTitle);
        m_host.lockButton()->setIcon(platform::ui::imageNamed(image));
        m_host.lockButton()->setToolButtonStyle(buttonTitle.isEmpty() ? Qt::ToolButtonIconOnly
                                                                      : Qt::ToolButtonTextBesideIcon);
        // The button's name for a screen reader follows what it shows.
        m_host.lockButton()->setAccessibleName(buttonTitle.isEmpty() ? label : buttonTitle);
        m_host.lockButton()->setToolTip(label);
        // Out of the window (hidden: the info line's layout gives its room to the line) or back.
        m_lockButtonRemoved = !buttonShown;
        m_host.lockButton()->setVisible(buttonShown);
    }
}

void DocumentLock::updateLock()
{
    const bool withItem = m_host.hasLockItem();
    const QString lock = localizedString(QStringLiteral("Lock"));
    const QString lockedText = localizedString(QStringLiteral("Locked"));
    if (m_host.isLocked()) {
        if (m_lockedIconState) {
            m_countLockIconState = false;
        } else {
            setLockDisplay(withItem, QStringLiteral("LockedToolbarItem"), QStringLiteral("Locked"),
                           withItem ? QString() : lockedText, !withItem);
            m_host.updateInfoLineSizes();
            m_countLockIconState = false;
            m_lockedIconState = true;
        }
    } else if (m_host.getLockSeconds() > 0 && m_lockTime && !m_host.hasAttachedSheet()) {
        const QString title = countdownText(*m_lockTime - platform::ui::currentTime());
        if (m_lockedIconState)
            m_host.setLockItemDisplay(QStringLiteral("LockToolbarItem"), QStringLiteral("Lock"));
        setLockDisplay(false, QStringLiteral("LockToolbarItem"), QStringLiteral("Lock"), title, true);
        m_host.updateInfoLineSizes();
        m_countLockIconState = true;
        m_lockedIconState = false;
    } else if (m_lockedIconState || m_countLockIconState) {
        setLockDisplay(withItem, QStringLiteral("LockToolbarItem"), lock, withItem ? QString() : lock,
                       !withItem);
        m_host.updateInfoLineSizes();
        m_lockedIconState = false;
        m_countLockIconState = false;
    }
    if (m_host.outlineView())
        m_host.outlineView()->outlineModel()->setShowsRows(!m_host.isLocked());
    m_host.updateInfoField();
}

void DocumentLock::lockDocument(QObject *)
{
    lockDocumentAsked(false);
}

void DocumentLock::lockDocumentBecauseIdle()
{
    lockDocumentAsked(true);
}

void DocumentLock::lockDocumentAsked(bool becauseIdle)
{
    if (!m_host.password()) {
        m_lockedIconState = !m_host.isLocked();
        updateLock();
        return;
    }
    if (m_host.isLocked())
        return;
    m_host.storeTextView();
    m_host.endEdit();
    autoSave();
    // A file written elsewhere is not saved over on the way to the lock: the document stays
    // edited, and the save-before-lock question (secrets off the screen) leads to the answer.
    if ((m_document.isDocumentEdited() || m_host.hasMetaInformationChanged()) &&
        !m_host.documentFileName().isNull() && m_host.isReadWithRightPassword() &&
        oxel::prefsGetBool(oxel::keys::SaveOnLock) && !m_document.fileChangedOnDisk())
        m_document.saveDocument();
    if (lockOnceSaved(becauseIdle) == SavedOutcome::StillEdited)
        askBeforeLocking(becauseIdle);
}

DocumentLock::SavedOutcome DocumentLock::lockOnceSaved(bool becauseIdle)
{
    // Whether to lock hangs on how the saves came out: they are seen to their end here.
    const QPointer<DocumentLock> self(this);
    m_document.finishRunningSave();
    if (!self)
        return SavedOutcome::Gone;
    if (m_document.isDocumentEdited())
        return SavedOutcome::StillEdited;
    doLockDocument(!becauseIdle);
    return SavedOutcome::Locked;
}

void DocumentLock::askBeforeLocking(bool becauseIdle)
{
    // Nobody may be at the machine when the countdown ends: the secrets leave the screen while
    // the question waits, and stay in memory for whatever the answer is.
    if (becauseIdle)
        setContentHiddenForLock(true);
    platform::ui::Alert alert;
    const oxel::String format(localizedString(QStringLiteral("SaveBeforeLockTitle")));
    const platform::cf::StringRef title = platform::cf::stringCreateWithFormat(
        format.stringRef(), oxel::String(m_document.displayName()).stringRef());
    alert.messageText = title ? oxel::String(title).toNSString() : m_document.displayName();
    alert.informativeText = localizedString(QStringLiteral("SaveBeforeLockMessage"));
    // Laid out as the close question is: the desktop orders the buttons by their roles.
    using Role = platform::ui::Alert::ButtonRole;
    alert.addButton(localizedString(QStringLiteral("Save")), 1, Role::Accept);
    alert.addButton(localizedString(QStringLiteral("DontSave")), 0, Role::Destructive);
    alert.setEscapeButton(alert.addButton(localizedString(QStringLiteral("Cancel")), -1, Role::Reject));
    QPointer<DocumentLock> self(this);
    const auto answer = [self, becauseIdle](int code) {
        if (self)
            self->askedForLock(code, becauseIdle);
    };
    if (!m_host.window()) {
        setContentHiddenForLock(false);
        return;
    }
    if (!alert.beginSheet(m_host.window(), answer))
        askBeforeLockingAfterSheet(becauseIdle);
}

void DocumentLock::askBeforeLockingAfterSheet(bool becauseIdle)
{
    // Another sheet (the error of a failed save) is up: the question follows once it has gone, as
    // long as there is still something to ask about.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection =
        connect(m_host.window(), &platform::ui::Window::didEndSheet, this, [this, connection, becauseIdle] {
            disconnect(*connection);
            platform::ui::performOnMainQueue(this, [this, becauseIdle] {
                if (!m_host.isLocked() && m_document.isDocumentEdited())
                    askBeforeLocking(becauseIdle);
                else
                    setContentHiddenForLock(false);
            });
        });
}

void DocumentLock::askedForLock(int returnCode, bool becauseIdle)
{
    if (returnCode == 1) {
        platform::ui::performAfterDelay(this, afterSheetDelay,
                                        [this, becauseIdle] { saveAndLockDocument(becauseIdle); });
    } else if (returnCode == 0) {
        platform::ui::performAfterDelay(this, afterSheetDelay,
                                        [this, becauseIdle] { doLockDocument(!becauseIdle); });
    } else {
        setContentHiddenForLock(false);
    }
}

void DocumentLock::saveAndLockDocument(bool becauseIdle)
{
    m_host.storeTextView();
    if (m_document.fileChangedOnDisk()) {
        // The file was written elsewhere: the save asks about it, and the lock follows only a save
        // made on that answer. A revert locks the document behind its password on its own road;
        // after a cancel the user, who is there, has the document back.
        const QPointer<DocumentLock> self(this);
        m_document.saveDocument([self, becauseIdle](bool saved) {
            if (self && (!saved || self->lockOnceSaved(becauseIdle) == SavedOutcome::StillEdited))
                self->setContentHiddenForLock(false);
        });
        return;
    }
    if (m_host.documentFileName().isNull()) {
        // A document never saved asks where to save it first: the lock waits for that save.
        const QPointer<DocumentLock> self(this);
        m_document.saveDocument([self, becauseIdle](bool) {
            if (self)
                self->lockAfterSave(becauseIdle);
        });
        return;
    }
    m_document.saveDocument();
    lockAfterSave(becauseIdle);
}

void DocumentLock::lockAfterSave(bool becauseIdle)
{
    if (lockOnceSaved(becauseIdle) != SavedOutcome::StillEdited)
        return;
    // The save failed and said so, or was cancelled. The document stays open with its changes;
    // when nobody asked for the lock, its secrets stay off the screen until the question is
    // answered again.
    if (!becauseIdle) {
        setContentHiddenForLock(false);
        return;
    }
    askBeforeLocking(true);
}

void DocumentLock::setContentHiddenForLock(bool hidden)
{
    m_contentHiddenForLock = hidden;
    if (m_host.splitView())
        m_host.splitView()->setVisible(!hidden);
}

void DocumentLock::doLockDocument(bool askedByUser)
{
    if (m_host.isLocked())
        return;
    m_lockStateInfo = m_host.getChangeStateInformation();
    m_host.setLocked(true);
    updateLock();
    m_host.updateSecret(nullptr, true);
    // Nothing of the notes stays within another program's reach while locked: neither the copied
    // text nor the files of attachments handed out.
    if (m_host.textView())
        m_host.textView()->takeBackHandedOutData();
    setContentHiddenForLock(false);
    if (m_host.passwordPanel())
        m_host.passwordPanel()->setupWithConfirm(false, true, true, m_host.getLockSeconds(), true);
    // A lock the user asked for came from this window's own menu, button or toolbar: the sheet
    // follows at once, also where the window system does not report the window as key.
    if (m_host.window() && (askedByUser || m_host.window()->isKeyWindow()))
        showLockSheet();
    else
        m_waitingForLockSheet = true;
}

void DocumentLock::showLockSheet()
{
    m_waitingForLockSheet = false;
    QPointer<DocumentLock> self(this);
    const std::shared_ptr<ChangeStateInformation> snapshot = m_lockStateInfo;
    m_host.showPasswordPanelAndShakeWindow(false, [self, snapshot](int code) {
        if (self)
            self->passwordEnteredForLock(self->m_host.passwordPanel(), code, snapshot);
    });
}

void DocumentLock::windowDidBecomeKey()
{
    if (m_host.isLocked() && m_waitingForLockSheet) {
        m_waitingForLockSheet = false;
        platform::ui::performAfterDelay(this, afterSheetDelay, [this] { showLockSheet(); });
    }
}

void DocumentLock::passwordEnteredForLock(PasswordPanel *panel, int returnCode,
                                          const std::shared_ptr<ChangeStateInformation> &snapshot)
{
    if (returnCode != 1 || !panel) {
        m_document.close();
        return;
    }
    if (!m_host.password() || panel->getPassword() != *m_host.password()) {
        panel->setMessage(localizedString(QStringLiteral("WrongPasswordMessage")));
        QPointer<DocumentLock> self(this);
        m_host.showPasswordPanelAndShakeWindow(true, [self, snapshot](int code) {
            if (self)
                self->passwordEnteredForLock(self->m_host.passwordPanel(), code, snapshot);
        });
        return;
    }
    if (panel->addToKeychainChecked())
        keychainitems::storePasswordInKeychain(m_host.documentFileName(), *m_host.password());
    m_host.setLocked(false);
    updateLock();
    m_host.updateSecret(nullptr, true);
    m_host.initExpansions(m_host.rootSecret().get());
    if (snapshot) {
        m_host.selectSecrets(snapshot->selection());
        m_host.resetChangeStateInformation(snapshot);
    }
    m_host.setLockSeconds(panel->seconds());
    m_lockStateInfo.reset();
}

void DocumentLock::registerDidEndSheetSelector(std::function<void(const QVariant &)> selector,
                                               QObject *delegate, const QVariant &contextInfo)
{
    m_didEndSheetSelector = std::move(selector);
    m_didEndSheetDelegate = delegate;
    m_didEndSheetHasDelegate = delegate != nullptr;
    m_didEndSheetContextInfo = contextInfo;
}

void DocumentLock::windowDidEndSheet()
{
    resetAutoSaveAndLockTimer();
    if (!m_didEndSheetSelector)
        return;
    // Taken and cleared before the call, which may register the next one.
    const std::function<void(const QVariant &)> selector = std::move(m_didEndSheetSelector);
    // Whether a delegate was given is kept apart from the pointer, which is null once it has gone.
    const bool delegateGone = m_didEndSheetHasDelegate && m_didEndSheetDelegate.isNull();
    const QVariant context = m_didEndSheetContextInfo;
    m_didEndSheetSelector = nullptr;
    m_didEndSheetDelegate = nullptr;
    m_didEndSheetHasDelegate = false;
    m_didEndSheetContextInfo = QVariant();
    if (delegateGone)
        return;
    selector(context);
}

void DocumentLock::windowWillClose()
{
    platform::ui::NotificationCenter::defaultCenter().removeObserver(&m_document);
    stopAutoSaveAndLockTimers();
}

void DocumentLock::stopAutoSaveAndLockTimers()
{
    platform::ui::cancelDelayedCall(m_autoSaveCall);
    platform::ui::cancelDelayedCall(m_lockTimerCall);
    m_autoSaveCall = 0;
    m_lockTimerCall = 0;
}

void DocumentLock::connectAutoLock()
{
    if (!m_host.window())
        return;
    connect(m_host.window(), &platform::ui::Window::didBecomeKey, this, &DocumentLock::windowDidBecomeKey);
    connect(m_host.window(), &platform::ui::Window::didEndSheet, this, &DocumentLock::windowDidEndSheet);
    connect(m_host.window(), &platform::ui::Window::willClose, this, &DocumentLock::windowWillClose);
    if (m_host.lockButton())
        connect(m_host.lockButton(), &QToolButton::clicked, this,
                [this] { lockDocument(m_host.lockButton()); });
}
