// The document's auto-save and auto-lock: the two timers restarted by every activity, the lock
// display with its countdown, locking with the save-before-lock question, the unlock sheet, the
// sheet-end callback and the save before closing. The document owns one and reaches it through
// lockController(); it reaches the document only through its Host.
#pragma once

#include "document/ChangeStateInformation.h"
#include "platform/ui/RunLoop.h"
#include "store/RootSecret.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class PasswordPanel;
class QSplitter;
class QToolButton;
class QuillMarigoldOutlineView;
class QuillMarigoldTextView;
namespace platform::ui
{
class Document;
class Window;
} // namespace platform::ui

class DocumentLock : public QObject
{
    Q_OBJECT
  public:
    // What the lock needs of its document (QuillMarigoldDocument implements it).
    class Host
    {
      public:
        virtual const std::optional<QString> &password() const = 0;
        virtual const RootSecret::Ptr &rootSecret() const = 0;
        virtual bool isLocked() const = 0;
        virtual void setLocked(bool isLocked) = 0;
        // Auto-lock delay in seconds, 0 = never; the unlock sheet sets it anew.
        virtual qint32 getLockSeconds() const = 0;
        virtual void setLockSeconds(qint32 seconds) = 0;
        virtual bool isReadWithRightPassword() const = 0;
        virtual bool hasMetaInformationChanged() const = 0;
        virtual QString documentFileName() const = 0;
        virtual bool hasAttachedSheet() const = 0;
        // The shown entry's text and the name being edited into the tree.
        virtual void storeTextView() = 0;
        virtual void endEdit() = 0;
        // The window and the views the lock hides, shows and retitles; null without a window.
        virtual platform::ui::Window *window() const = 0;
        virtual QuillMarigoldOutlineView *outlineView() const = 0;
        virtual QuillMarigoldTextView *textView() const = 0;
        virtual QSplitter *splitView() const = 0;
        virtual QToolButton *lockButton() const = 0;
        // The toolbar's lock item, when the toolbar holds one: it shows the lock state in place of
        // the button.
        virtual bool hasLockItem() const = 0;
        virtual void setLockItemDisplay(const QString &imageName, const QString &labelKey) = 0;
        virtual void updateInfoField() = 0;
        virtual void updateInfoLineSizes() = 0;
        // The selection, expansion and change count kept over a lock.
        virtual std::shared_ptr<ChangeStateInformation> getChangeStateInformation() const = 0;
        virtual void resetChangeStateInformation(const std::shared_ptr<ChangeStateInformation> &snapshot) = 0;
        virtual void updateSecret(Secret *secret, bool updateChildren) = 0;
        virtual void initExpansions(Secret *secret) = 0;
        virtual void selectSecrets(const std::vector<Secret::Ptr> &secrets) = 0;
        // The password sheet of the open road, which also unlocks.
        virtual PasswordPanel *passwordPanel() const = 0;
        virtual void showPasswordPanelAndShakeWindow(bool shake,
                                                     std::function<void(int returnCode)> resultHandler) = 0;

      protected:
        ~Host() = default;
    };

    // The document's save, change count and closing are the platform document's.
    DocumentLock(Host &host, platform::ui::Document &document);
    ~DocumentLock() override;

    // Restarts both timers: the auto-save 30 s from now when its conditions hold, and the lock
    // countdown from the full delay.
    void resetAutoSaveAndLockTimer();
    void stopAutoSaveAndLockTimers();
    // Follows the window's key state, sheets and closing, and the lock button's clicks.
    void connectAutoLock();
    // A password, unlocked, read with its right password, edited or with changed meta
    // information, a file, no sheet and "SaveAutomatically" on.
    bool autoSaveConditionsHold() const;
    void autoSave();
    // The changed-file question an auto-save left for the user's next activity in the window.
    void askAboutChangedFileIfDue();
    // The countdown's tick, at each whole second of the time left on the wall clock.
    void lockTimer();
    // The lock display: the lock toolbar item (when the toolbar holds one) and the lock button.
    void updateLock();
    // Which image the lock display shows now: set by whoever redraws it outside updateLock.
    void setLockedIconState(bool locked) { m_lockedIconState = locked; }
    // The lock button was taken out of the window (the toolbar's lock item shows the state).
    bool isLockButtonRemoved() const { return m_lockButtonRemoved; }
    // "AutoLock" with the minutes and seconds left, rounded up and shown at most as 60:00.
    static QString countdownText(double secondsLeft);
    // Locks on request: saves what it can first and asks when changes remain.
    void lockDocument(QObject *sender);
    // The lock; the unlock sheet shows at once when the user asked for it or the window is key,
    // else once the window becomes key.
    void doLockDocument(bool askedByUser = false);
    void showLockSheet();
    void passwordEnteredForLock(PasswordPanel *panel, int returnCode,
                                const std::shared_ptr<ChangeStateInformation> &snapshot);
    // Once, when the next sheet of the window ends: selector(contextInfo), unless the delegate
    // given has gone by then. A new registration replaces a pending one.
    void registerDidEndSheetSelector(std::function<void(const QVariant &)> selector, QObject *delegate,
                                     const QVariant &contextInfo);
    bool isContentHiddenForLock() const { return m_contentHiddenForLock; }

  private:
    void lockDocumentBecauseIdle();
    void lockDocumentAsked(bool becauseIdle);
    void askBeforeLocking(bool becauseIdle);
    void askBeforeLockingAfterSheet(bool becauseIdle);
    void askedForLock(int returnCode, bool becauseIdle);
    // Saves (through Save As for a document never saved) and locks once the save succeeded.
    void saveAndLockDocument(bool becauseIdle);
    // Locks when the save left nothing unsaved; else the document stays open with its changes.
    void lockAfterSave(bool becauseIdle);
    enum class SavedOutcome { Locked, StillEdited, Gone };
    // Waits for the running save; a document then clean is locked.
    SavedOutcome lockOnceSaved(bool becauseIdle);
    void setContentHiddenForLock(bool hidden);
    void setLockDisplay(bool withItem, const QString &image, const QString &labelKey,
                        const QString &buttonTitle, bool buttonShown);
    void windowDidBecomeKey();
    void windowDidEndSheet();
    void windowWillClose();

    Host &m_host;
    platform::ui::Document &m_document;
    platform::ui::DelayedCallId m_autoSaveCall = 0;
    platform::ui::DelayedCallId m_lockTimerCall = 0;
    std::optional<double> m_lockTime; // on the wall clock of platform::ui::currentTime()
    std::shared_ptr<ChangeStateInformation> m_lockStateInfo;
    // The lock display's state (the lock button itself is a view of the window).
    bool m_lockButtonRemoved = false;
    bool m_lockedIconState = false;
    bool m_countLockIconState = false;
    bool m_waitingForLockSheet = false;
    bool m_contentHiddenForLock = false;
    // An auto-save found the file written elsewhere and saved nothing: the question is asked at
    // the user's next activity in the window.
    bool m_changedFileQuestionDue = false;
    std::function<void(const QVariant &)> m_didEndSheetSelector;
    QPointer<QObject> m_didEndSheetDelegate;
    bool m_didEndSheetHasDelegate = false;
    QVariant m_didEndSheetContextInfo;
};
