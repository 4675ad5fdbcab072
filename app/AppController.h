// The application's delegate: fills the cipher registry, follows the settings, reopens the last
// document at start-up, carries the application's menu commands, asks what to do with the stored
// keychain items when keychain use is switched off, and runs the orderly quit.
#pragma once

#include "document/KeychainItems.h"
#include "platform/ui/Application.h"
#include "platform/ui/MenuValidation.h"
#include "platform/ui/NotificationCenter.h"
#include "store/CipherRegistry.h"

#include <QObject>
#include <QPointer>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>

class ApplicationBusObject;
class QDBusConnection;
class QMainWindow;
class QMenu;
class QuillMarigoldServices;
class ServicesBusObject;

namespace platform::ui
{
class SessionEndRequest;
} // namespace platform::ui

class AppController : public QObject, public platform::ui::ApplicationDelegate
{
    Q_OBJECT
  public:
    // The file creator code of documents and the creator of their keychain items.
    static constexpr std::uint32_t creatorCode = keychainitems::kCreatorCode; // 'QmRg'
    // The desktops' keyring managers, tried in this order: each by its desktop entry, then by its
    // command.
    static constexpr const char *keyringManagers[] = {"org.gnome.seahorse.Application.desktop", "seahorse",
                                                      "org.kde.kwalletmanager5.desktop", "kwalletmanager5"};
    // Starts the first keyring manager that is installed; false when there is none.
    static bool openKeyringManager();
    // The "HomePage" setting as a web address; none while the setting is empty or no http(s) URL.
    static std::optional<QUrl> homePageURL();

    // Makes the one delegate and installs it as the application's; the power-off notice and the
    // settings are observed from here on.
    AppController();
    ~AppController() override;

    // The application's delegate; null before it was made or after it went.
    static AppController *instance();

    const CipherDictionary &cipherDictionary() const { return m_cipherDictionary; }
    bool getOldUseKeychainState() const { return m_oldUseKeychainState; }

    // One program per session: puts the services and the program's own object on the session bus
    // and takes the program's name there. Taken: another instance runs and this launch hands over
    // to it; NoBus: nothing to share the session with (the program runs on its own).
    enum class SessionClaim { Claimed, Taken, NoBus };
    SessionClaim claimSession(QDBusConnection bus);

    void applicationDidFinishLaunching() override;
    bool applicationShouldOpenUntitledFile() override;
    void openLastUsedDocument();
    void applicationWillTerminate() override;
    bool applicationShouldTerminateAfterLastWindowClosed() override;

    void prefsChanged(const platform::ui::Notification &notification);

    // The application's menu commands, in the order of their table.
    enum class Command {
        NewDocument,
        OpenDocument,
        PerformClose,
        Terminate,
        ShowPreferences,
        ShowHomepage,
        CheckForNewVersion,
        ShowAboutBox,
    };
    Q_ENUM(Command)
    // One row per command: title, key, what it does in the window whose menu carries it, and when
    // it may run (null: always).
    struct CommandEntry {
        Command command;
        const char *title;
        platform::ui::CommandKey key;
        void (*perform)(AppController &controller, QMainWindow &window, QObject *sender);
        bool (*validate)(AppController &controller);
    };
    static std::span<const CommandEntry> commands();
    static const CommandEntry &entry(Command command);
    // Whether the item's command can run now; an item without a command of the application has none.
    bool validateMenuItem(platform::ui::ValidatedAction *item);

    // The application's menu commands, in the menu bar of every document window.
    void installMenus(QMainWindow *window);
    // File > Open Recent: the recent documents, then Clear Menu.
    static QMenu *makeOpenRecentMenu(QMenu *parent);

    // The services other programs call on the session bus; null before launching finished.
    QuillMarigoldServices *services() const;

    // True from the start of an orderly quit until it was cancelled.
    bool isQuitting() const;

    // The session is ending: saves what can be saved without asking, then, where the session
    // manager lets the program ask, runs the orderly quit inside the request; edits it could
    // neither save nor ask about stop the logout.
    void sessionEnding(platform::ui::SessionEndRequest &request);

    // A signal ends the program (SIGTERM, SIGINT, SIGHUP): nobody may be there to answer a
    // question, so none is asked. Documents with their file and password are saved; every edited
    // document left unsaved is named on standard error; then the temporary files go and the
    // process ends with status 128 + signal.
    void endOnSignal(int signalNumber);
    // Test seam: what ends the process (default: _exit, which runs no more of the program).
    void setProcessExitForTesting(std::function<void(int status)> exit) { m_exit = std::move(exit); }

  public Q_SLOTS:
    void showAboutBox(QObject *sender);
    void showPreferences(QObject *sender);
    void showHomepage(QObject *sender);
    void newDocument(QObject *sender);
    void openDocument(QObject *sender);
    void checkForNewVersion(QObject *sender);
    void terminate(QObject *sender);

  Q_SIGNALS:
    // The automatic update check should (re)start its schedule: at launch and on every settings
    // change.
    void automaticUpdateCheckRequested();

  private:
    // The command's item in the window's menu, after the menu's other items.
    platform::ui::ValidatedAction *addMenuItem(QMainWindow *window, QMenu *menu, Command command);
    static bool homePageShown(AppController &controller);
    static bool newVersionPanelClosed(AppController &controller);
    void watchReopenedDocument(platform::ui::Document *document);
    // The orderly quit; done hears whether the program is terminating (false: cancelled, or
    // refused because one runs already).
    void terminateThen(std::function<void(bool terminated)> done);
    // Saves each edited document that can be saved without a question and waits for its save;
    // answers the documents that are still edited.
    QList<QPointer<platform::ui::Document>> saveWhatNeedsNoQuestion();
    void activateFrontDocument();

    // The document reopened at start-up, until it was unlocked once.
    QPointer<platform::ui::Document> m_reopenedDocument;
    CipherDictionary m_cipherDictionary;
    QPointer<QuillMarigoldServices> m_services;
    QPointer<ServicesBusObject> m_servicesBus;
    QPointer<ApplicationBusObject> m_applicationBus;
    std::function<void(int)> m_exit;
    bool m_oldUseKeychainState = false;
};

// Deletes every keychain item made by the program (creator 'QmRg'), also those of documents that are
// not open; answers how many went. Keychain errors delete nothing further and show nothing.
std::uint32_t deleteKeychainItemsOfCreator();
