// The document's auto-save and auto-lock: the two timers restarted by every activity, the lock
// display with its countdown, locking with the save-before-lock question, the unlock sheet, the
// sheet-end callback and the save before closing.
#include "document/KeychainItems.h"
#include "document/PasswordPanel.h"
#include "document/QuillMarigoldDocument.h"
#include "document/QuillMarigoldOutlineView.h"
#include "document/QuillMarigoldTextView.h"

#include "base/Prefs.h"
#include "platform/cf/Values.h"
#include "platform/ui/Alert.h"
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

QString QuillMarigoldDocument::countdownText(double secondsLeft)
{
    const int s = std::clamp(int(std::ceil(secondsLeft)), 0, countdownCap);
    return autoLockTitle(s);
}

bool QuillMarigoldDocument::autoSaveConditionsHold() const
{
    // A locked document saves nothing by itself: after "Don't Save" the user chose to keep the
    // changes in memory only, and the file it would write over was not changed by anyone here.
    // A document whose file was not read with its right password must never be saved at all.
    return m_password && !m_locked && isReadWithRightPassword() &&
           (isDocumentEdited() || m_metaInformationChanged) && !documentFileName().isNull() &&
           !hasAttachedSheet() && oxel::prefsGetBool(oxel::keys::SaveAutomatically);
}

void QuillMarigoldDocument::resetAutoSaveAndLockTimer()
{
    platform::ui::cancelDelayedCall(m_autoSaveCall);
    m_autoSaveCall = 0;
    if (autoSaveConditionsHold())
        m_autoSaveCall = platform::ui::performAfterDelay(this, autoSaveDelay, [this] {
            m_autoSaveCall = 0;
            autoSave();
        });
    if (m_lockSeconds < 1) {
        updateLock();
        return;
    }
    m_lockTime = platform::ui::currentTime() + m_lockSeconds;
    lockTimer();
}

void QuillMarigoldDocument::autoSave()
{
    if (!autoSaveConditionsHold())
        return;
    storeTextView();
    endEdit();
    // Nobody may be at the machine: a file written elsewhere waits for the user's answer, asked
    // when they are next at work in the window, and the lock's countdown goes on meanwhile.
    if (fileChangedOnDisk()) {
        m_changedFileQuestionDue = true;
        return;
    }
    saveDocument();
}

void QuillMarigoldDocument::askAboutChangedFileIfDue()
{
    if (!m_changedFileQuestionDue || m_locked || hasAttachedSheet())
        return;
    m_changedFileQuestionDue = false;
    // The save asks (save anyway, revert, cancel) when the file is still not the one read here.
    if (isDocumentEdited() || m_metaInformationChanged)
        saveDocument();
}

void QuillMarigoldDocument::lockTimer()
{
    if (!m_locked && m_lockSeconds > 0 && m_lockTime && !hasAttachedSheet()) {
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

void QuillMarigoldDocument::setLockSeconds(qint32 seconds)
{
    if (seconds == m_lockSeconds)
        return;
    m_lockSeconds = seconds;
    setMetaInformationChanged(true);
}

void QuillMarigoldDocument::setLockDisplay(bool withItem, const QString &image, const QString &labelKey,
                                           const QString &buttonTitle, bool buttonShown)
{
    const QString label = localizedString(labelKey);
    if (withItem)
        m_toolbarController->setLockItemDisplay(image, labelKey);
    if (m_lockButton) {
        m_lockButton->setText(buttonTitle);
        m_lockButton->setIcon(platform::ui::imageNamed(image));
        m_lockButton->setToolButtonStyle(buttonTitle.isEmpty() ? Qt::ToolButtonIconOnly
                                                               : Qt::ToolButtonTextBesideIcon);
        // The button's name for a screen reader follows what it shows.
        m_lockButton->setAccessibleName(buttonTitle.isEmpty() ? label : buttonTitle);
        m_lockButton->setToolTip(label);
        // Out of the window (hidden: the info line's layout gives its room to the line) or back.
        m_lockButtonRemoved = !buttonShown;
        m_lockButton->setVisible(buttonShown);
    }
}

void QuillMarigoldDocument::updateLock()
{
    const bool withItem = m_toolbarController->lockItem() != nullptr;
    const QString lock = localizedString(QStringLiteral("Lock"));
    const QString lockedText = localizedString(QStringLiteral("Locked"));
    if (m_locked) {
        if (m_lockedIconState) {
            m_countLockIconState = false;
        } else {
            setLockDisplay(withItem, QStringLiteral("LockedToolbarItem"), QStringLiteral("Locked"),
                           withItem ? QString() : lockedText, !withItem);
            updateInfoLineSizes();
            m_countLockIconState = false;
            m_lockedIconState = true;
        }
    } else if (m_lockSeconds > 0 && m_lockTime && !hasAttachedSheet()) {
        const QString title = countdownText(*m_lockTime - platform::ui::currentTime());
        if (m_lockedIconState)
            m_toolbarController->setLockItemDisplay(QStringLiteral("LockToolbarItem"),
                                                    QStringLiteral("Lock"));
        setLockDisplay(false, QStringLiteral("LockToolbarItem"), QStringLiteral("Lock"), title, true);
        updateInfoLineSizes();
        m_countLockIconState = true;
        m_lockedIconState = false;
    } else if (m_lockedIconState || m_countLockIconState) {
        setLockDisplay(withItem, QStringLiteral("LockToolbarItem"), lock, withItem ? QString() : lock,
                       !withItem);
        updateInfoLineSizes();
        m_lockedIconState = false;
        m_countLockIconState = false;
    }
    if (m_outlineView)
        m_outlineView->outlineModel()->setShowsRows(!m_locked);
    updateInfoField();
}

void QuillMarigoldDocument::lockDocument(QObject *)
{
    lockDocumentAsked(false);
}

void QuillMarigoldDocument::lockDocumentBecauseIdle()
{
    lockDocumentAsked(true);
}

void QuillMarigoldDocument::lockDocumentAsked(bool becauseIdle)
{
    if (!m_password) {
        m_lockedIconState = !m_locked;
        updateLock();
        return;
    }
    if (m_locked)
        return;
    storeTextView();
    endEdit();
    autoSave();
    // A file written elsewhere is not saved over on the way to the lock: the document stays
    // edited, and the save-before-lock question (secrets off the screen) leads to the answer.
    if ((isDocumentEdited() || m_metaInformationChanged) && !documentFileName().isNull() &&
        isReadWithRightPassword() && oxel::prefsGetBool(oxel::keys::SaveOnLock) && !fileChangedOnDisk())
        saveDocument();
    if (lockOnceSaved(becauseIdle) == SavedOutcome::StillEdited)
        askBeforeLocking(becauseIdle);
}

QuillMarigoldDocument::SavedOutcome QuillMarigoldDocument::lockOnceSaved(bool becauseIdle)
{
    // Whether to lock hangs on how the saves came out: they are seen to their end here.
    const QPointer<QuillMarigoldDocument> self(this);
    finishRunningSave();
    if (!self)
        return SavedOutcome::Gone;
    if (isDocumentEdited())
        return SavedOutcome::StillEdited;
    doLockDocument(!becauseIdle);
    return SavedOutcome::Locked;
}

void QuillMarigoldDocument::askBeforeLocking(bool becauseIdle)
{
    // Nobody may be at the machine when the countdown ends: the secrets leave the screen while
    // the question waits, and stay in memory for whatever the answer is.
    if (becauseIdle)
        setContentHiddenForLock(true);
    platform::ui::Alert alert;
    const oxel::String format(localizedString(QStringLiteral("SaveBeforeLockTitle")));
    const platform::cf::StringRef title =
        platform::cf::stringCreateWithFormat(format.stringRef(), oxel::String(displayName()).stringRef());
    alert.messageText = title ? oxel::String(title).toNSString() : displayName();
    alert.informativeText = localizedString(QStringLiteral("SaveBeforeLockMessage"));
    // Laid out as the close question is: the desktop orders the buttons by their roles.
    using Role = platform::ui::Alert::ButtonRole;
    alert.addButton(localizedString(QStringLiteral("Save")), 1, Role::Accept);
    alert.addButton(localizedString(QStringLiteral("DontSave")), 0, Role::Destructive);
    alert.setEscapeButton(alert.addButton(localizedString(QStringLiteral("Cancel")), -1, Role::Reject));
    QPointer<QuillMarigoldDocument> self(this);
    const auto answer = [self, becauseIdle](int code) {
        if (self)
            self->askedForLock(code, becauseIdle);
    };
    if (!m_theWindow) {
        setContentHiddenForLock(false);
        return;
    }
    if (!alert.beginSheet(m_theWindow, answer))
        askBeforeLockingAfterSheet(becauseIdle);
}

void QuillMarigoldDocument::askBeforeLockingAfterSheet(bool becauseIdle)
{
    // Another sheet (the error of a failed save) is up: the question follows once it has gone, as
    // long as there is still something to ask about.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection =
        connect(m_theWindow, &platform::ui::Window::didEndSheet, this, [this, connection, becauseIdle] {
            disconnect(*connection);
            platform::ui::performOnMainQueue(this, [this, becauseIdle] {
                if (!m_locked && isDocumentEdited())
                    askBeforeLocking(becauseIdle);
                else
                    setContentHiddenForLock(false);
            });
        });
}

void QuillMarigoldDocument::askedForLock(int returnCode, bool becauseIdle)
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

void QuillMarigoldDocument::saveAndLockDocument(bool becauseIdle)
{
    storeTextView();
    if (fileChangedOnDisk()) {
        // The file was written elsewhere: the save asks about it, and the lock follows only a save
        // made on that answer. A revert locks the document behind its password on its own road;
        // after a cancel the user, who is there, has the document back.
        const QPointer<QuillMarigoldDocument> self(this);
        saveDocument([self, becauseIdle](bool saved) {
            if (self && (!saved || self->lockOnceSaved(becauseIdle) == SavedOutcome::StillEdited))
                self->setContentHiddenForLock(false);
        });
        return;
    }
    if (documentFileName().isNull()) {
        // A document never saved asks where to save it first: the lock waits for that save.
        const QPointer<QuillMarigoldDocument> self(this);
        saveDocument([self, becauseIdle](bool) {
            if (self)
                self->lockAfterSave(becauseIdle);
        });
        return;
    }
    saveDocument();
    lockAfterSave(becauseIdle);
}

void QuillMarigoldDocument::lockAfterSave(bool becauseIdle)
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

void QuillMarigoldDocument::setContentHiddenForLock(bool hidden)
{
    m_contentHiddenForLock = hidden;
    if (m_splitView)
        m_splitView->setVisible(!hidden);
}

void QuillMarigoldDocument::doLockDocument(bool askedByUser)
{
    if (m_locked)
        return;
    m_lockStateInfo = getChangeStateInformation();
    setLocked(true);
    updateLock();
    updateSecret(nullptr, true);
    // Nothing of the notes stays within another program's reach while locked: neither the copied
    // text nor the files of attachments handed out.
    if (m_textView)
        m_textView->takeBackHandedOutData();
    setContentHiddenForLock(false);
    if (m_passwordPanel)
        m_passwordPanel->setupWithConfirm(false, true, true, m_lockSeconds, true);
    // A lock the user asked for came from this window's own menu, button or toolbar: the sheet
    // follows at once, also where the window system does not report the window as key.
    if (m_theWindow && (askedByUser || m_theWindow->isKeyWindow()))
        showLockSheet();
    else
        m_waitingForLockSheet = true;
}

void QuillMarigoldDocument::showLockSheet()
{
    m_waitingForLockSheet = false;
    QPointer<QuillMarigoldDocument> self(this);
    const std::shared_ptr<ChangeStateInformation> snapshot = m_lockStateInfo;
    showPasswordPanelAndShakeWindow(false, [self, snapshot](int code) {
        if (self)
            self->passwordEnteredForLock(self->passwordPanel(), code, snapshot);
    });
}

void QuillMarigoldDocument::windowDidBecomeKey()
{
    if (m_locked && m_waitingForLockSheet) {
        m_waitingForLockSheet = false;
        platform::ui::performAfterDelay(this, afterSheetDelay, [this] { showLockSheet(); });
    }
}

void QuillMarigoldDocument::passwordEnteredForLock(PasswordPanel *panel, int returnCode,
                                                   const std::shared_ptr<ChangeStateInformation> &snapshot)
{
    if (returnCode != 1 || !panel) {
        close();
        return;
    }
    if (!m_password || panel->getPassword() != *m_password) {
        panel->setMessage(localizedString(QStringLiteral("WrongPasswordMessage")));
        QPointer<QuillMarigoldDocument> self(this);
        showPasswordPanelAndShakeWindow(true, [self, snapshot](int code) {
            if (self)
                self->passwordEnteredForLock(self->passwordPanel(), code, snapshot);
        });
        return;
    }
    if (panel->addToKeychainChecked())
        keychainitems::storePasswordInKeychain(documentFileName(), *m_password);
    setLocked(false);
    updateLock();
    updateSecret(nullptr, true);
    initExpansions(m_rootSecret.get());
    if (snapshot) {
        selectSecrets(snapshot->selection());
        resetChangeStateInformation(snapshot);
    }
    setLockSeconds(panel->seconds());
    m_lockStateInfo.reset();
}

void QuillMarigoldDocument::registerDidEndSheetSelector(std::function<void(const QVariant &)> selector,
                                                        QObject *delegate, const QVariant &contextInfo)
{
    m_didEndSheetSelector = std::move(selector);
    m_didEndSheetDelegate = delegate;
    m_didEndSheetContextInfo = contextInfo;
}

void QuillMarigoldDocument::windowDidEndSheet()
{
    resetAutoSaveAndLockTimer();
    if (!m_didEndSheetSelector)
        return;
    // Taken and cleared before the call, which may register the next one.
    const std::function<void(const QVariant &)> selector = std::move(m_didEndSheetSelector);
    const QPointer<QObject> delegate = m_didEndSheetDelegate;
    const bool hadDelegate = !m_didEndSheetDelegate.isNull();
    const QVariant context = m_didEndSheetContextInfo;
    m_didEndSheetSelector = nullptr;
    m_didEndSheetDelegate = nullptr;
    m_didEndSheetContextInfo = QVariant();
    if (hadDelegate && !delegate)
        return;
    selector(context);
}

void QuillMarigoldDocument::windowWillClose()
{
    platform::ui::NotificationCenter::defaultCenter().removeObserver(this);
    stopAutoSaveAndLockTimers();
}

void QuillMarigoldDocument::stopAutoSaveAndLockTimers()
{
    platform::ui::cancelDelayedCall(m_autoSaveCall);
    platform::ui::cancelDelayedCall(m_lockTimerCall);
    m_autoSaveCall = 0;
    m_lockTimerCall = 0;
}

void QuillMarigoldDocument::canCloseDocument(Completion shouldClose)
{
    autoSave();
    Document::canCloseDocument(std::move(shouldClose));
}

void QuillMarigoldDocument::connectAutoLock()
{
    if (!m_theWindow)
        return;
    connect(m_theWindow, &platform::ui::Window::didBecomeKey, this,
            &QuillMarigoldDocument::windowDidBecomeKey);
    connect(m_theWindow, &platform::ui::Window::didEndSheet, this, &QuillMarigoldDocument::windowDidEndSheet);
    connect(m_theWindow, &platform::ui::Window::willClose, this, &QuillMarigoldDocument::windowWillClose);
    if (m_lockButton)
        connect(m_lockButton, &QToolButton::clicked, this, [this] { lockDocument(m_lockButton); });
}
