// The roads that carry a document file in and out with its password in front of it: the open road
// (header first, a locked window, then the keychain or the password sheet), the first save (a
// password with confirmation before anything is written), the change of password, the revert, the
// saved file's attributes, and the shake that answers a wrong password.
#include "base/CFObject.h"
#include "base/Log.h"
#include "base/Prefs.h"
#include "document/KeychainItems.h"
#include "document/PasswordPanel.h"
#include "document/QuillMarigoldDocument.h"
#include "document/QuillMarigoldOutlineView.h"
#include "platform/files/SaveFile.h"
#include "platform/keychain/Keychain.h"
#include "platform/ui/Alert.h"
#include "platform/ui/MenuValidation.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Window.h"

#include <QKeySequence>
#include <QMenu>
#include <QPropertyAnimation>

using platform::ui::ChangeKind;
using platform::ui::localizedString;
using platform::ui::SaveOperation;

namespace
{

constexpr int kOK = 1;

QString substituted(const QString &format, const QString &argument)
{
    QString text = format;
    return text.replace(QStringLiteral("%@"), argument);
}

} // namespace

// --- the sheet

void QuillMarigoldDocument::setupPasswordPanel()
{
    if (m_passwordPanel || !m_theWindow)
        return;
    QString error;
    m_passwordPanel = PasswordPanel::load(m_theWindow, &error);
    if (!m_passwordPanel)
        oxel::logMessage<const char *>("Could not load the password sheet: %s", error.toUtf8().constData());
}

PasswordPanel *QuillMarigoldDocument::passwordPanel() const
{
    return m_passwordPanel;
}

bool QuillMarigoldDocument::hasPasswordSheet() const
{
    return m_passwordSheetPending || (m_theWindow && m_theWindow->attachedSheet());
}

void QuillMarigoldDocument::showPasswordPanelAndShakeWindow(bool shake, std::function<void(int)> handler)
{
    m_passwordSheetPending = true;
    std::function<void(int)> resultHandler = [this, handler = std::move(handler)](int code) {
        m_passwordSheetPending = false;
        handler(code);
    };
    // The document is the receiver: when it goes first, the block goes with it.
    platform::ui::performOnMainQueue(this, [this, shake, resultHandler = std::move(resultHandler)]() {
        if (shake)
            shakeWindow();
        platform::ui::Window *window = m_theWindow;
        if (!window || !m_passwordPanel) {
            resultHandler(0);
            return;
        }
        // Another sheet (an error) is up: the password sheet follows once it ends, so that the
        // road waiting for it is never left hanging.
        if (window->attachedSheet()) {
            auto connection = std::make_shared<QMetaObject::Connection>();
            *connection = connect(window, &platform::ui::Window::didEndSheet, this,
                                  [this, connection, resultHandler]() {
                                      disconnect(*connection);
                                      showPasswordPanelAndShakeWindow(false, resultHandler);
                                  });
            return;
        }
        QPointer<QuillMarigoldDocument> self(this);
        m_passwordPanel->beginSheet(window, [self, resultHandler](int code) {
            if (self)
                resultHandler(code);
        });
    });
}

// --- the open road

bool QuillMarigoldDocument::originalReadFromFile(const QString &path, const QString &type)
{
    QString ignored;
    return Document::readFromFile(path, type, &ignored);
}

bool QuillMarigoldDocument::readFromFile(const QString &path, const QString &type, QString *)
{
    setLocked(true);
    m_lockedIconState = false;
    updateLock();
    updateSecret(nullptr, true);
    setLastUsedDocument(path);
    // Until a read with a password succeeds, what the document holds is not the file's.
    m_readWithRightPassword = false;
    m_keychainStorePending = false;
    // A save of this document killed before its last step left its temporary copy beside it.
    platform::files::removeStaleTemporaryFiles(path);
    originalReadFromFile(path, type);
    m_fileNameToAct = path;
    m_fileTypeToAct = type;
    return true;
}

bool QuillMarigoldDocument::readFromData(const QByteArray &data, const QString &)
{
    if (data.isEmpty())
        return false;
    const ReadStatus result = parseDocument(data);
    m_readFilePasswordWasWrong = result == ReadStatus::WrongPassword;
    if (result != ReadStatus::Ok)
        return false;
    if (m_password) {
        m_readWithRightPassword = true;
        setLocked(false);
        updateLock();
    }
    updateSecret(nullptr, true);
    updateSortModeDisplay();
    return true;
}

void QuillMarigoldDocument::showWindows()
{
    Document::showWindows();
    // After the window has taken the header's frame (on the pass after it showed), so that a
    // document opened from the keychain is left clean by what the window does on its own.
    // A document shown again (opened a second time) whose road already waits on its sheet starts
    // no second one.
    if (!m_fileNameToAct.isEmpty() && !hasPasswordSheet())
        platform::ui::performOnMainQueue(this, [this] {
            if (!m_fileNameToAct.isEmpty() && m_locked && !hasPasswordSheet())
                delayedReadFromFile();
        });
}

void QuillMarigoldDocument::delayedReadFromFile()
{
    setLocked(true);
    updateLock();
    updateSecret(nullptr, true);
    if (oxel::prefsGetBool(oxel::keys::UseKeychain) && findPasswordAndReadFile()) {
        updateChangeCount(ChangeKind::Cleared);
        m_fileNameToAct.clear();
        m_fileTypeToAct.clear();
        return;
    }
    if (!m_passwordPanel) {
        // Without its sheet the document cannot be opened; a broken installation, logged above.
        close();
        return;
    }
    m_passwordPanel->setupWithConfirm(false, true, false, m_lockSeconds, true);
    showPasswordPanelAndShakeWindow(false,
                                    [this](int code) { passwordEnteredForRead(m_passwordPanel, code); });
}

bool QuillMarigoldDocument::findPasswordAndReadFile()
{
    return keychainitems::findPasswordsOfFile(m_fileNameToAct, [this](const QString &password) {
        m_password = password;
        if (originalReadFromFile(m_fileNameToAct, m_fileTypeToAct)) {
            showOpenedTree();
            return true;
        }
        m_password.reset();
        return false;
    });
}

void QuillMarigoldDocument::showOpenedTree()
{
    const Secret::Ptr selection =
        oxel::prefsGetBool(oxel::keys::SelectLastUsedEntry) ? m_rootSecret->getSelectedSecret() : nullptr;
    initExpansions(m_rootSecret.get(), selection.get());
    if (m_outlineView)
        m_outlineView->setFocus(Qt::OtherFocusReason);
}

void QuillMarigoldDocument::passwordEnteredForRead(PasswordPanel *panel, int returnCode)
{
    if (returnCode != kOK || !panel) {
        m_fileNameToAct.clear();
        m_fileTypeToAct.clear();
        close();
        return;
    }
    m_password = panel->getPassword();
    if (originalReadFromFile(m_fileNameToAct, m_fileTypeToAct)) {
        if (panel->addToKeychainChecked())
            keychainitems::storePasswordInKeychain(m_fileNameToAct, *m_password);
        showOpenedTree();
        updateChangeCount(ChangeKind::Cleared);
        setLockSeconds(panel->seconds());
        m_fileNameToAct.clear();
        m_fileTypeToAct.clear();
        return;
    }
    if (m_readFilePasswordWasWrong) {
        panel->setMessage(localizedString(QStringLiteral("WrongPasswordMessage")));
        showPasswordPanelAndShakeWindow(true,
                                        [this](int code) { passwordEnteredForRead(m_passwordPanel, code); });
        return;
    }
    m_fileNameToAct.clear();
    m_fileTypeToAct.clear();
    platform::ui::Alert alert;
    alert.messageText = localizedString(QStringLiteral("OpenErrorTitle"));
    alert.informativeText = substituted(localizedString(QStringLiteral("OpenErrorMessage")), displayName());
    alert.setEscapeButton(alert.addButton(localizedString(QStringLiteral("Abort"))));
    QPointer<QuillMarigoldDocument> self(this);
    alert.runModal();
    if (self)
        close();
}

// --- the save road

std::optional<QByteArray> QuillMarigoldDocument::dataOfType(const QString &)
{
    if (!m_readWithRightPassword)
        return std::nullopt;
    m_outlineSource->outlineViewSelectionDidChange();
    return encodeDocument();
}

std::optional<platform::ui::Document::SaveJob> QuillMarigoldDocument::saveJobOfType(const QString &)
{
    // Not read with its password: dataOfType refuses the save, as it always has.
    if (!m_readWithRightPassword)
        return std::nullopt;
    m_outlineSource->outlineViewSelectionDidChange();
    QString whyNot;
    std::shared_ptr<DocumentFile::Snapshot> snapshot = snapshotDocument(&whyNot);
    return [snapshot = std::move(snapshot), whyNot](const platform::files::ByteSink &write, QString *why) {
        if (!snapshot) {
            *why = whyNot;
            return false;
        }
        return DocumentFile::write(*snapshot, write, why);
    };
}

platform::files::SaveOptions
QuillMarigoldDocument::fileAttributesToWrite(const QString &path, const QString &type, SaveOperation op)
{
    platform::files::SaveOptions options = Document::fileAttributesToWrite(path, type, op);
    options.creatorCode = keychainitems::kCreatorCode;
    options.typeCode = keychainitems::kCreatorCode;
    if (oxel::prefsGetBool(oxel::keys::UserReadOnly))
        options.posixPermissions = 0600;
    return options;
}

bool QuillMarigoldDocument::keepBackupFile() const
{
    return oxel::prefsGetBool(oxel::keys::MakeBackup);
}

void QuillMarigoldDocument::saveToFile(const QString &path, const QString &type, SaveOperation op,
                                       Completion completion)
{
    if (!m_readWithRightPassword) {
        // Still on the open road (or after a failed revert): what is in memory is not the file's,
        // and writing it would replace the user's notes.
        if (!m_theWindow || !m_theWindow->attachedSheet())
            presentError(tr("The document “%1” could not be saved.").arg(displayName()),
                         tr("It has not been opened with its password yet."));
        else
            platform::ui::beep();
        if (completion)
            completion(false);
        return;
    }
    if (!m_password && !path.isEmpty()) {
        if (m_saveRequestHeld || !m_passwordPanel) {
            // One first save at a time; a document without its sheet cannot be given a password.
            if (completion)
                completion(false);
            return;
        }
        m_saveRequestHeld = true;
        m_fileNameToAct = path;
        m_fileTypeToAct = type;
        m_saveToFileOperation = op;
        m_saveToFileCompletion = std::move(completion);
        m_passwordPanel->setupWithConfirm(true, true, false, m_lockSeconds, false);
        showPasswordPanelAndShakeWindow(false,
                                        [this](int code) { passwordEnteredForWrite(m_passwordPanel, code); });
        return;
    }
    if (m_fileNameToAct.isEmpty() && !path.isEmpty())
        setLastUsedDocument(path);
    QPointer<QuillMarigoldDocument> self(this);
    Document::saveToFile(path, type, op, [self, path, op, completion = std::move(completion)](bool saved) {
        // A copy saved elsewhere does not make its password the document file's.
        if (saved && self && op != SaveOperation::SaveTo)
            self->storePendingKeychainItem(path);
        if (completion)
            completion(saved);
    });
}

void QuillMarigoldDocument::storePendingKeychainItem(const QString &path)
{
    if (!m_keychainStorePending || !m_password)
        return;
    m_keychainStorePending = false;
    keychainitems::storePasswordInKeychain(path, *m_password);
}

void QuillMarigoldDocument::passwordEnteredForWrite(PasswordPanel *panel, int returnCode)
{
    if (returnCode == kOK && panel && !panel->isConfirm()) {
        panel->setMessage(localizedString(QStringLiteral("PasswordsDifferMessage")));
        showPasswordPanelAndShakeWindow(true,
                                        [this](int code) { passwordEnteredForWrite(m_passwordPanel, code); });
        return;
    }
    const QString path = m_fileNameToAct;
    const QString type = m_fileTypeToAct;
    const SaveOperation op = m_saveToFileOperation;
    Completion completion = std::move(m_saveToFileCompletion);
    m_saveRequestHeld = false;
    m_fileNameToAct.clear();
    m_fileTypeToAct.clear();
    m_saveToFileOperation = SaveOperation::Save;
    m_saveToFileCompletion = {};
    if (returnCode != kOK || !panel) {
        if (completion)
            completion(false);
        return;
    }
    m_password = panel->getPassword();
    setLockSeconds(panel->seconds());
    setLastUsedDocument(path);
    // The keychain learns the password only once a save made it the file's.
    m_keychainStorePending = panel->addToKeychainChecked();
    saveToFile(path, type, op, std::move(completion));
}

// --- change of password

void QuillMarigoldDocument::changePassword(QObject *)
{
    if (!m_passwordPanel || hasPasswordSheet() || m_locked || !m_readWithRightPassword) {
        platform::ui::beep();
        return;
    }
    m_passwordPanel->setupWithConfirm(true, !documentFileName().isNull(), false, m_lockSeconds, false);
    showPasswordPanelAndShakeWindow(false, [this](int code) { passwordChanged(m_passwordPanel, code); });
}

void QuillMarigoldDocument::passwordChanged(PasswordPanel *panel, int returnCode)
{
    if (returnCode != kOK || !panel)
        return;
    if (!panel->isConfirm()) {
        panel->setMessage(localizedString(QStringLiteral("PasswordsDifferMessage")));
        showPasswordPanelAndShakeWindow(true, [this](int code) { passwordChanged(m_passwordPanel, code); });
        return;
    }
    m_password = panel->getPassword();
    setLockSeconds(panel->seconds());
    // The file still has the old password: the item waits for the save that writes the new one.
    m_keychainStorePending = panel->addToKeychainChecked() && !documentFileName().isNull();
    updateChangeCount(ChangeKind::Done);
}

// --- revert

void QuillMarigoldDocument::revertDocumentToSaved()
{
    endEditAndDeselect();
    Document::revertDocumentToSaved();
    platform::ui::cancelDelayedCall(m_revertPoll);
    m_revertPoll = platform::ui::performAfterDelay(this, 0.1, [this] { waitForRevertSheet(); });
}

void QuillMarigoldDocument::revertToFileOnDisk()
{
    endEditAndDeselect();
    Document::revertToFileOnDisk();
    // The file is read with its password (keychain or sheet) once the asking sheet has gone.
    platform::ui::cancelDelayedCall(m_revertPoll);
    m_revertPoll = platform::ui::performAfterDelay(this, 0.1, [this] { waitForRevertSheet(); });
}

void QuillMarigoldDocument::waitForRevertSheet()
{
    m_revertPoll = 0;
    if (m_theWindow && m_theWindow->attachedSheet()) {
        m_revertPoll = platform::ui::performAfterDelay(this, 0.1, [this] { waitForRevertSheet(); });
        return;
    }
    if (m_fileNameToAct.isEmpty())
        return;
    updateChangeCount(ChangeKind::Done);
    delayedReadFromFile();
}

// --- session end, settings, menus

bool QuillMarigoldDocument::canSaveSilently() const
{
    // A file written elsewhere is never replaced without the user's answer.
    return m_password && !documentFileName().isNull() && m_readWithRightPassword && !hasPasswordSheet() &&
           !fileChangedOnDisk();
}

void QuillMarigoldDocument::setLastUsedDocument(const QString &path)
{
    oxel::prefsSetString(oxel::String(path), oxel::settingKey(oxel::keys::LastOpenedDocument), true);
}

// --- the shake

QPropertyAnimation *QuillMarigoldDocument::shakeAnimation(const QRect &frame)
{
    static constexpr int offsets[] = {0, -16, 16, -12, 12, -10, 10, 0};
    constexpr int steps = int(std::size(offsets)) - 1;
    auto *animation = new QPropertyAnimation(m_theWindow, "pos", this);
    animation->setDuration(800);
    for (int i = 0; i <= steps; ++i)
        animation->setKeyValueAt(double(i) / steps, QPoint(frame.x() + offsets[i], frame.y()));
    // A smooth swing through the points, as a spline through them would give.
    animation->setEasingCurve(QEasingCurve::InOutSine);
    return animation;
}

void QuillMarigoldDocument::shakeWindow()
{
    if (m_theWindow) {
        if (m_shake)
            m_shake->stop(); // deletes it; the new shake swings around the same resting place
        else
            m_shakeRest = m_theWindow->frameGeometry().topLeft();
        QRect frame = m_theWindow->frameGeometry();
        frame.moveTopLeft(m_shakeRest);
        m_shake = shakeAnimation(frame);
        m_shake->start(QAbstractAnimation::DeleteWhenStopped);
    }
    platform::ui::playSound(QStringLiteral("nah"));
}
