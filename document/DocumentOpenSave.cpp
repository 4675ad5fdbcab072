// The roads that carry a document file in and out with its password in front of it: the open road
// (header first, a locked window, then the keychain or the password sheet), the first save (a
// password with confirmation before anything is written), the change of password, the revert, the
// saved file's attributes, and the shake that answers a wrong password.
#include "document/DocumentOpenSave.h"

#include "base/CFObject.h"
#include "base/Log.h"
#include "base/Prefs.h"
#include "document/KeychainItems.h"
#include "document/PasswordPanel.h"
#include "document/QuillMarigoldOutlineView.h"
#include "platform/files/SaveFile.h"
#include "platform/keychain/Keychain.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Window.h"

#include <QPropertyAnimation>

using platform::ui::ChangeKind;
using platform::ui::localizedFormat;
using platform::ui::localizedString;
using platform::ui::SaveOperation;

namespace
{

constexpr int kOK = 1;

} // namespace

DocumentOpenSave::DocumentOpenSave(Host &host, platform::ui::Document &document)
    : m_host(host), m_document(document)
{
}

DocumentOpenSave::~DocumentOpenSave() = default;

// --- the sheet

void DocumentOpenSave::setupPasswordPanel()
{
    if (m_passwordPanel || !m_host.window())
        return;
    QString error;
    m_passwordPanel = PasswordPanel::load(m_host.window(), &error);
    if (!m_passwordPanel)
        oxel::logMessage<const char *>("Could not load the password sheet: %s", error.toUtf8().constData());
}

PasswordPanel *DocumentOpenSave::passwordPanel()
{
    // Made at its first use: a new document's window shows without it, and most never ask.
    setupPasswordPanel();
    return m_passwordPanel;
}

bool DocumentOpenSave::hasPasswordSheet() const
{
    return m_passwordSheetPending || (m_host.window() && m_host.window()->attachedSheet());
}

void DocumentOpenSave::showPasswordPanelAndShakeWindow(bool shake, std::function<void(int)> handler)
{
    m_passwordSheetPending = true;
    std::function<void(int)> resultHandler = [this, handler = std::move(handler)](int code) {
        m_passwordSheetPending = false;
        handler(code);
    };
    // The roads, which go with the document, are the receiver: when it goes first, the block goes
    // with it.
    platform::ui::performOnMainQueue(this, [this, shake, resultHandler = std::move(resultHandler)]() {
        if (shake)
            shakeWindow();
        platform::ui::Window *window = m_host.window();
        if (!window || !passwordPanel()) {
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
        QPointer<DocumentOpenSave> self(this);
        passwordPanel()->beginSheet(window, [self, resultHandler](int code) {
            if (self)
                resultHandler(code);
        });
    });
}

// --- the open road

bool DocumentOpenSave::readFromFile(const QString &path, const QString &type, QString *)
{
    m_host.setLocked(true);
    m_host.setLockedIconState(false);
    m_host.updateLock();
    m_host.updateSecret(nullptr, true);
    setLastUsedDocument(path);
    // Until a read with a password succeeds, what the document holds is not the file's.
    m_readWithRightPassword = false;
    m_keychainStorePending = false;
    // A save of this document killed before its last step left its temporary copy beside it.
    platform::files::removeStaleTemporaryFiles(path);
    m_host.originalReadFromFile(path, type);
    m_fileNameToAct = path;
    m_fileTypeToAct = type;
    return true;
}

bool DocumentOpenSave::readFromData(const QByteArray &data, const QString &)
{
    if (data.isEmpty())
        return false;
    const ReadStatus result = m_host.parseDocument(data);
    m_readFilePasswordWasWrong = result == ReadStatus::WrongPassword;
    if (result != ReadStatus::Ok)
        return false;
    if (m_host.password()) {
        m_readWithRightPassword = true;
        m_host.setLocked(false);
        m_host.updateLock();
    }
    m_host.updateSecret(nullptr, true);
    m_host.updateSortModeDisplay();
    return true;
}

void DocumentOpenSave::showWindows()
{
    m_host.originalShowWindows();
    // After the window has taken the header's frame (on the pass after it showed), so that a
    // document opened from the keychain is left clean by what the window does on its own.
    // A document shown again (opened a second time) whose road already waits on its sheet starts
    // no second one.
    if (!m_fileNameToAct.isEmpty() && !hasPasswordSheet())
        platform::ui::performOnMainQueue(this, [this] {
            if (!m_fileNameToAct.isEmpty() && m_host.isLocked() && !hasPasswordSheet())
                delayedReadFromFile();
        });
}

void DocumentOpenSave::delayedReadFromFile()
{
    m_host.setLocked(true);
    m_host.updateLock();
    m_host.updateSecret(nullptr, true);
    if (oxel::prefsGetBool(oxel::keys::UseKeychain) && findPasswordAndReadFile()) {
        m_document.updateChangeCount(ChangeKind::Cleared);
        m_fileNameToAct.clear();
        m_fileTypeToAct.clear();
        return;
    }
    if (!passwordPanel()) {
        // Without its sheet the document cannot be opened; a broken installation, logged above.
        m_document.close();
        return;
    }
    passwordPanel()->setupWithConfirm(false, true, false, m_host.getLockSeconds(), true);
    showPasswordPanelAndShakeWindow(false,
                                    [this](int code) { passwordEnteredForRead(passwordPanel(), code); });
}

bool DocumentOpenSave::findPasswordAndReadFile()
{
    return keychainitems::findPasswordsOfFile(m_fileNameToAct, [this](const QString &password) {
        m_host.setPassword(password);
        if (m_host.originalReadFromFile(m_fileNameToAct, m_fileTypeToAct)) {
            showOpenedTree();
            return true;
        }
        m_host.setPassword(std::nullopt);
        return false;
    });
}

void DocumentOpenSave::showOpenedTree()
{
    const Secret::Ptr selection = oxel::prefsGetBool(oxel::keys::SelectLastUsedEntry)
                                      ? m_host.rootSecret()->getSelectedSecret()
                                      : nullptr;
    m_host.initExpansions(m_host.rootSecret().get(), selection.get());
    if (m_host.outlineView())
        m_host.outlineView()->setFocus(Qt::OtherFocusReason);
}

void DocumentOpenSave::passwordEnteredForRead(PasswordPanel *panel, int returnCode)
{
    if (returnCode != kOK || !panel) {
        m_fileNameToAct.clear();
        m_fileTypeToAct.clear();
        m_document.close();
        return;
    }
    m_host.setPassword(panel->getPassword());
    if (m_host.originalReadFromFile(m_fileNameToAct, m_fileTypeToAct)) {
        if (panel->addToKeychainChecked())
            keychainitems::storePasswordInKeychain(m_fileNameToAct, *m_host.password());
        showOpenedTree();
        m_document.updateChangeCount(ChangeKind::Cleared);
        m_host.setLockSeconds(panel->seconds());
        m_fileNameToAct.clear();
        m_fileTypeToAct.clear();
        return;
    }
    if (m_readFilePasswordWasWrong) {
        panel->setMessage(localizedString(QStringLiteral("WrongPasswordMessage")));
        showPasswordPanelAndShakeWindow(true,
                                        [this](int code) { passwordEnteredForRead(passwordPanel(), code); });
        return;
    }
    m_fileNameToAct.clear();
    m_fileTypeToAct.clear();
    platform::ui::Alert alert;
    alert.messageText = localizedString(QStringLiteral("OpenErrorTitle"));
    alert.informativeText = localizedFormat(QStringLiteral("OpenErrorMessage"), {m_document.displayName()});
    alert.setEscapeButton(alert.addButton(localizedString(QStringLiteral("Abort"))));
    QPointer<DocumentOpenSave> self(this);
    alert.runModal();
    if (self)
        m_document.close();
}

// --- the save road

std::optional<QByteArray> DocumentOpenSave::dataOfType(const QString &)
{
    if (!m_readWithRightPassword)
        return std::nullopt;
    m_host.outlineViewSelectionDidChange();
    return m_host.encodeDocument(nullptr);
}

std::optional<platform::ui::Document::SaveJob> DocumentOpenSave::saveJobOfType(const QString &)
{
    // Not read with its password: dataOfType refuses the save, as it always has.
    if (!m_readWithRightPassword)
        return std::nullopt;
    m_host.outlineViewSelectionDidChange();
    QString snapshotError;
    std::shared_ptr<DocumentFile::Snapshot> snapshot = m_host.snapshotDocument(&snapshotError);
    return [snapshot = std::move(snapshot), snapshotError](const platform::files::ByteSink &write,
                                                           QString *errorText) {
        if (!snapshot) {
            *errorText = snapshotError;
            return false;
        }
        return DocumentFile::write(*snapshot, write, errorText);
    };
}

platform::files::SaveOptions DocumentOpenSave::fileAttributesToWrite(const QString &path, const QString &type,
                                                                     SaveOperation op)
{
    platform::files::SaveOptions options = m_host.originalFileAttributesToWrite(path, type, op);
    options.creatorCode = keychainitems::kCreatorCode;
    options.typeCode = keychainitems::kCreatorCode;
    if (oxel::prefsGetBool(oxel::keys::UserReadOnly))
        options.posixPermissions = 0600;
    return options;
}

bool DocumentOpenSave::keepBackupFile() const
{
    return oxel::prefsGetBool(oxel::keys::MakeBackup);
}

void DocumentOpenSave::saveToFile(const QString &path, const QString &type, SaveOperation op,
                                  Completion completion)
{
    if (!m_readWithRightPassword) {
        // Still on the open road (or after a failed revert): what is in memory is not the file's,
        // and writing it would replace the user's notes.
        if (!m_host.window() || !m_host.window()->attachedSheet())
            m_document.presentError(localizedFormat(QStringLiteral("The document “%@” could not be saved."),
                                                    {m_document.displayName()}),
                                    localizedString(QStringLiteral("NotOpenedWithPasswordMessage")));
        else
            platform::ui::beep();
        if (completion)
            completion(false);
        return;
    }
    if (!m_host.password() && !path.isEmpty()) {
        if (m_saveRequestHeld || !passwordPanel()) {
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
        passwordPanel()->setupWithConfirm(true, true, false, m_host.getLockSeconds(), false);
        showPasswordPanelAndShakeWindow(false,
                                        [this](int code) { passwordEnteredForWrite(passwordPanel(), code); });
        return;
    }
    if (m_fileNameToAct.isEmpty() && !path.isEmpty())
        setLastUsedDocument(path);
    QPointer<DocumentOpenSave> self(this);
    m_host.originalSaveToFile(path, type, op,
                              [self, path, op, completion = std::move(completion)](bool saved) {
                                  // A copy saved elsewhere does not make its password the document file's.
                                  if (saved && self && op != SaveOperation::SaveTo)
                                      self->storePendingKeychainItem(path);
                                  if (completion)
                                      completion(saved);
                              });
}

void DocumentOpenSave::storePendingKeychainItem(const QString &path)
{
    if (!m_keychainStorePending || !m_host.password())
        return;
    m_keychainStorePending = false;
    keychainitems::storePasswordInKeychain(path, *m_host.password());
}

void DocumentOpenSave::passwordEnteredForWrite(PasswordPanel *panel, int returnCode)
{
    if (returnCode == kOK && panel && !panel->isConfirm()) {
        panel->setMessage(localizedString(QStringLiteral("PasswordsDifferMessage")));
        showPasswordPanelAndShakeWindow(true,
                                        [this](int code) { passwordEnteredForWrite(passwordPanel(), code); });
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
    m_host.setPassword(panel->getPassword());
    m_host.setLockSeconds(panel->seconds());
    setLastUsedDocument(path);
    // The keychain learns the password only once a save made it the file's.
    m_keychainStorePending = panel->addToKeychainChecked();
    saveToFile(path, type, op, std::move(completion));
}

// --- change of password

void DocumentOpenSave::changePassword(QObject *)
{
    if (!passwordPanel() || hasPasswordSheet() || m_host.isLocked() || !m_readWithRightPassword) {
        platform::ui::beep();
        return;
    }
    passwordPanel()->setupWithConfirm(true, !m_host.documentFileName().isNull(), false,
                                      m_host.getLockSeconds(), false);
    showPasswordPanelAndShakeWindow(false, [this](int code) { passwordChanged(passwordPanel(), code); });
}

void DocumentOpenSave::passwordChanged(PasswordPanel *panel, int returnCode)
{
    if (returnCode != kOK || !panel)
        return;
    if (!panel->isConfirm()) {
        panel->setMessage(localizedString(QStringLiteral("PasswordsDifferMessage")));
        showPasswordPanelAndShakeWindow(true, [this](int code) { passwordChanged(passwordPanel(), code); });
        return;
    }
    m_host.setPassword(panel->getPassword());
    m_host.setLockSeconds(panel->seconds());
    // The file still has the old password: the item waits for the save that writes the new one.
    m_keychainStorePending = panel->addToKeychainChecked() && !m_host.documentFileName().isNull();
    m_document.updateChangeCount(ChangeKind::Done);
}

// --- revert

void DocumentOpenSave::revertDocumentToSaved()
{
    m_host.endEditAndDeselect();
    m_host.originalRevertDocumentToSaved();
    platform::ui::cancelDelayedCall(m_revertPoll);
    m_revertPoll = platform::ui::performAfterDelay(this, 0.1, [this] { waitForRevertSheet(); });
}

void DocumentOpenSave::revertToFileOnDisk()
{
    m_host.endEditAndDeselect();
    m_host.originalRevertToFileOnDisk();
    // The file is read with its password (keychain or sheet) once the asking sheet has gone.
    platform::ui::cancelDelayedCall(m_revertPoll);
    m_revertPoll = platform::ui::performAfterDelay(this, 0.1, [this] { waitForRevertSheet(); });
}

void DocumentOpenSave::waitForRevertSheet()
{
    m_revertPoll = 0;
    if (m_host.window() && m_host.window()->attachedSheet()) {
        m_revertPoll = platform::ui::performAfterDelay(this, 0.1, [this] { waitForRevertSheet(); });
        return;
    }
    if (m_fileNameToAct.isEmpty())
        return;
    m_document.updateChangeCount(ChangeKind::Done);
    delayedReadFromFile();
}

// --- session end, settings

bool DocumentOpenSave::canSaveSilently() const
{
    // A file written elsewhere is never replaced without the user's answer.
    return m_host.password() && !m_host.documentFileName().isNull() && m_readWithRightPassword &&
           !hasPasswordSheet() && !m_document.fileChangedOnDisk();
}

void DocumentOpenSave::setLastUsedDocument(const QString &path)
{
    oxel::prefsSetString(oxel::String(path), oxel::settingKey(oxel::keys::LastOpenedDocument), true);
}

// --- the shake

QPropertyAnimation *DocumentOpenSave::shakeAnimation(const QRect &frame)
{
    static constexpr int offsets[] = {0, -16, 16, -12, 12, -10, 10, 0};
    constexpr int steps = int(std::size(offsets)) - 1;
    auto *animation = new QPropertyAnimation(m_host.window(), "pos", this);
    animation->setDuration(800);
    for (int i = 0; i <= steps; ++i)
        animation->setKeyValueAt(double(i) / steps, QPoint(frame.x() + offsets[i], frame.y()));
    // A smooth swing through the points, as a spline through them would give.
    animation->setEasingCurve(QEasingCurve::InOutSine);
    return animation;
}

void DocumentOpenSave::shakeWindow()
{
    if (m_host.window()) {
        if (m_shake)
            m_shake->stop(); // deletes it; the new shake swings around the same resting place
        else
            m_shakeRest = m_host.window()->frameGeometry().topLeft();
        QRect frame = m_host.window()->frameGeometry();
        frame.moveTopLeft(m_shakeRest);
        m_shake = shakeAnimation(frame);
        m_shake->start(QAbstractAnimation::DeleteWhenStopped);
    }
    platform::ui::playSound(QStringLiteral("nah"));
}
