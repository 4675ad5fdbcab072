// The roads that carry a document file in and out with its password in front of it: the open road
// (header first, a locked window, then the keychain or the password sheet), the first save (a
// password with confirmation before anything is written), the change of password, the revert, the
// saved file's attributes, and the shake that answers a wrong password. The document owns one and
// reaches it through openSave(); it reaches the document only through its Host.
#pragma once

#include "platform/files/SaveFile.h"
#include "platform/ui/Document.h"
#include "platform/ui/RunLoop.h"
#include "store/DocumentFile.h"
#include "store/RootSecret.h"

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QPropertyAnimation>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class PasswordPanel;
class QRect;
class QuillMarigoldOutlineView;

class DocumentOpenSave : public QObject
{
    Q_OBJECT
  public:
    using Completion = platform::ui::Document::Completion;

    // What the open and save roads need of the document (QuillMarigoldDocument implements it).
    class Host
    {
      public:
        // The window the sheets attach to; null without one.
        virtual platform::ui::Window *window() const = 0;
        virtual QuillMarigoldOutlineView *outlineView() const = 0;
        virtual const std::optional<QString> &password() const = 0;
        virtual void setPassword(const std::optional<QString> &password) = 0;
        virtual const RootSecret::Ptr &rootSecret() const = 0;
        virtual bool isLocked() const = 0;
        virtual void setLocked(bool isLocked) = 0;
        virtual qint32 getLockSeconds() const = 0;
        virtual void setLockSeconds(qint32 seconds) = 0;
        virtual QString documentFileName() const = 0;
        // The lock display, redrawn as the roads lock and unlock.
        virtual void updateLock() = 0;
        virtual void setLockedIconState(bool locked) = 0;
        virtual void updateSecret(Secret *secret, bool updateChildren) = 0;
        virtual void updateSortModeDisplay() = 0;
        virtual void initExpansions(Secret *secret, Secret *andSelection) = 0;
        virtual void endEditAndDeselect() = 0;
        // The selection (and the shown entry's text) goes into the tree before a save takes its
        // contents.
        virtual void outlineViewSelectionDidChange() = 0;
        // The file's contents: made from the document's state, and a read applied to it.
        virtual std::optional<QByteArray> encodeDocument(QString *errorText) = 0;
        virtual std::shared_ptr<DocumentFile::Snapshot> snapshotDocument(QString *errorText) = 0;
        virtual ReadStatus parseDocument(const QByteArray &data) = 0;
        // The platform document's own roads, which these roads wrap.
        virtual bool originalReadFromFile(const QString &path, const QString &type) = 0;
        virtual void originalSaveToFile(const QString &path, const QString &type,
                                        platform::ui::SaveOperation op, Completion completion) = 0;
        virtual platform::files::SaveOptions
        originalFileAttributesToWrite(const QString &path, const QString &type,
                                      platform::ui::SaveOperation op) = 0;
        virtual void originalShowWindows() = 0;
        virtual void originalRevertDocumentToSaved() = 0;
        virtual void originalRevertToFileOnDisk() = 0;

      protected:
        ~Host() = default;
    };

    // The document's change count, errors, file check and closing are the platform document's.
    DocumentOpenSave(Host &host, platform::ui::Document &document);
    ~DocumentOpenSave() override;

    // Open and revert: locks, remembers the file, reads it (only its header while there is no
    // password); always true, so that a damaged file still opens as a locked window whose password
    // sheet leads to the error.
    bool readFromFile(const QString &path, const QString &type, QString *errorText);
    // Runs the reader; false for empty data or any result but a complete read.
    bool readFromData(const QByteArray &data, const QString &type);
    // Nothing (the save fails) for a document whose file was not read with its right password.
    std::optional<QByteArray> dataOfType(const QString &type);
    // The save off the main thread: the tree's archive taken here, compressed, encrypted and
    // written on the save's worker.
    std::optional<platform::ui::Document::SaveJob> saveJobOfType(const QString &type);
    platform::files::SaveOptions fileAttributesToWrite(const QString &path, const QString &type,
                                                       platform::ui::SaveOperation op);
    bool keepBackupFile() const;
    // Every save: a document without a password asks for one first.
    void saveToFile(const QString &path, const QString &type, platform::ui::SaveOperation op,
                    Completion completion = {});
    void showWindows();
    void revertDocumentToSaved();
    void revertToFileOnDisk();
    bool canSaveSilently() const;

    // True for a document made here and for one whose file was read with the password it holds;
    // false while the open road (or a revert) has not read the file: nothing may be saved then.
    bool isReadWithRightPassword() const { return m_readWithRightPassword; }
    // The password sheet, loaded at its first use once the window is there.
    PasswordPanel *passwordPanel();
    // A password sheet is up, or about to begin.
    bool hasPasswordSheet() const;
    void delayedReadFromFile();
    bool findPasswordAndReadFile();
    // Begins the password sheet on a later pass of the main loop, after a shake when asked; the
    // handler gets the sheet's return code (0 also when no sheet can be shown).
    void showPasswordPanelAndShakeWindow(bool shake, std::function<void(int returnCode)> resultHandler);
    void passwordEnteredForRead(PasswordPanel *panel, int returnCode);
    void passwordEnteredForWrite(PasswordPanel *panel, int returnCode);
    void passwordChanged(PasswordPanel *panel, int returnCode);
    void changePassword(QObject *sender);
    void waitForRevertSheet();
    static void setLastUsedDocument(const QString &path);
    // Shakes the window around where it rests; a shake asked for while one runs starts again from
    // there, so that shakes never add up and walk the window away.
    void shakeWindow();
    // Origins (x + d, y) for d = 0, -16, +16, -12, +12, -10, +10, 0 over 0.8 s.
    QPropertyAnimation *shakeAnimation(const QRect &frame);
    // The running shake, if any.
    QPropertyAnimation *runningShake() const { return m_shake; }

  private:
    void setupPasswordPanel();
    // The folders' stored expansion and, with "SelectLastUsedEntry", the stored selection.
    void showOpenedTree();
    void storePendingKeychainItem(const QString &path);

    Host &m_host;
    platform::ui::Document &m_document;
    QPointer<PasswordPanel> m_passwordPanel;
    QString m_fileNameToAct; // the file that the open road or a first save works on
    QString m_fileTypeToAct;
    bool m_readFilePasswordWasWrong = false;
    bool m_readWithRightPassword = true;
    // The save request held while the first-save sheet is up.
    bool m_saveRequestHeld = false;
    platform::ui::SaveOperation m_saveToFileOperation = platform::ui::SaveOperation::Save;
    Completion m_saveToFileCompletion;
    // A password chosen with the keychain box on, stored once a save has made it the file's.
    bool m_keychainStorePending = false;
    platform::ui::DelayedCallId m_revertPoll = 0;
    // From the request of a password sheet until its handler runs: one sheet at a time.
    bool m_passwordSheetPending = false;
    QPointer<QPropertyAnimation> m_shake;
    QPoint m_shakeRest;
};
