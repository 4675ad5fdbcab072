#include "app/AppController.h"

#include "app/QuillMarigoldServices.h"
#include "app/ServicesBus.h"

#include "app/NewVersionPanel.h"
#include "app/QuillMarigoldAboutBox.h"
#include "app/QuillMarigoldPreferences.h"
#include "document/CipherRegistryProvider.h"
#include "document/QuillMarigoldDocument.h"
#include "platform/keychain/Keychain.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Document.h"
#include "platform/ui/DocumentController.h"
#include "platform/ui/MenuValidation.h"
#include "platform/ui/Resources.h"
#include "platform/ui/RunLoop.h"
#include "platform/ui/UserFont.h"
#include "platform/ui/Window.h"
#include "platform/ui/Workspace.h"
#include "store/TemporaryFile.h"
#include "store/oxel/Prefs.h"

#include <QEventLoop>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QUrl>

#include <optional>

using platform::ui::Alert;
using platform::ui::DocumentController;
using platform::ui::ValidatedAction;

namespace
{

AppController *g_instance = nullptr;
// Guards the orderly quit against itself: nested loops while documents close (their sheets, a
// power-off notice meanwhile) may ask again.
bool g_quitting = false;

const QString kPrefsChanged = QStringLiteral("PrefsChanged");

// Back to front, so that the frontmost document's sheet is the last to go. A sheet's handler may
// close documents and run loops of its own: they are held weakly and what has closed is skipped.
void endSheetsBackToFront()
{
    const QList<platform::ui::Document *> listed = DocumentController::shared().documents();
    const QList<QPointer<platform::ui::Document>> documents(listed.cbegin(), listed.cend());
    for (auto it = documents.crbegin(); it != documents.crend(); ++it) {
        const QPointer<platform::ui::Document> &document = *it;
        if (!document || document->isClosed())
            continue;
        if (platform::ui::Window *window = document->window())
            window->endAttachedSheet();
    }
}

} // namespace

std::uint32_t deleteKeychainItemsOfCreator()
{
    return platform::keychain::backend().deleteItemsOfCreator(AppController::creatorCode);
}

AppController::AppController()
{
    m_cipherDictionary = standardCipherDictionary();
    // The document reader finds the registry here; it is filled once and never changes.
    CipherRegistryProvider::setCipherDictionary(m_cipherDictionary);
    oldUseKeychainState = oxel::prefsGetBool(oxel::settingKey(oxel::keys::UseKeychain), false);

    platform::ui::NotificationCenter::defaultCenter().addObserver(
        this, kPrefsChanged, nullptr, [this](const platform::ui::Notification &n) { prefsChanged(n); });
    connect(&platform::ui::Workspace::shared(), &platform::ui::Workspace::willPowerOff, this,
            [this] { terminate(&platform::ui::Workspace::shared()); });
    connect(&platform::ui::Workspace::shared(), &platform::ui::Workspace::sessionEnding, this,
            &AppController::sessionEnding, Qt::DirectConnection);
    platform::ui::setUserFont(oxel::defaultTextFont());

    connect(this, &AppController::automaticUpdateCheckRequested, this,
            [] { NewVersionPanel::checkAutomaticallyForNewVersion(); });

    connect(&DocumentController::shared(), &DocumentController::documentAdded, this,
            [this](platform::ui::Document *document) {
                if (document->window())
                    installMenus(document->window());
            });

    g_instance = this;
    platform::ui::Application::shared().setDelegate(this);
}

AppController::~AppController()
{
    disconnect(&platform::ui::Workspace::shared(), nullptr, this, nullptr);
    platform::ui::NotificationCenter::defaultCenter().removeObserver(this);
    if (platform::ui::Application::shared().delegate() == this)
        platform::ui::Application::shared().setDelegate(nullptr);
    if (g_instance == this)
        g_instance = nullptr;
}

AppController *AppController::instance()
{
    return g_instance;
}

bool AppController::isQuitting() const
{
    return g_quitting;
}

QuillMarigoldServices *AppController::services() const
{
    return m_services;
}

void AppController::applicationDidFinishLaunching()
{
    Q_EMIT automaticUpdateCheckRequested();
    // The services, on the session bus where there is one; a second instance of the program
    // finds the name taken and leaves them to the first.
    if (!m_services) {
        m_services = new QuillMarigoldServices(frontDocumentServiceTarget(), this);
        auto *bus = new ServicesBusObject(m_services, m_services);
        bus->registerOn(QDBusConnection::sessionBus());
    }
}

bool AppController::applicationShouldOpenUntitledFile()
{
    platform::ui::performAfterDelay(this, 0.1, [this] { openLastUsedDocument(); });
    return false;
}

void AppController::openLastUsedDocument()
{
    DocumentController &controller = DocumentController::shared();
    if (oxel::prefsGetBool(oxel::keys::OpenLastDocument)) {
        const QString path = oxel::prefsGetString(oxel::keys::LastOpenedDocument).toNSString();
        if (!path.isEmpty()) {
            if (platform::ui::Document *document = controller.openDocument(path, true)) {
                watchReopenedDocument(document);
                return;
            }
        }
    }
    QString error;
    if (controller.openUntitledDocument(true, &error))
        return;
    // Only a damaged installation gets here (the document window's interface file is missing or
    // unreadable): without any window the program could not even be quit, so it says why and ends.
    Alert alert;
    alert.style = Alert::Style::Critical;
    alert.messageText = tr("QuillMarigold cannot show a document window.");
    alert.informativeText = error;
    alert.setEscapeButton(alert.addButton(tr("Quit")));
    alert.runModal();
    terminate(this);
}

void AppController::watchReopenedDocument(platform::ui::Document *document)
{
    // A document opens locked and may still fail after its password (a damaged file) or be
    // cancelled at its password sheet; it then closes. A start-up must not end without any
    // window, so an untitled document takes its place. Once the document was unlocked, its
    // closing is the user's own business.
    auto *ours = qobject_cast<QuillMarigoldDocument *>(document);
    if (!ours || !ours->isLocked())
        return;
    m_reopenedDocument = ours;
    connect(ours, &QuillMarigoldDocument::lockedChanged, this, [this, ours](bool locked) {
        if (!locked && m_reopenedDocument == ours)
            m_reopenedDocument = nullptr;
    });
    connect(ours, &platform::ui::Document::closed, this, [this, ours] {
        if (m_reopenedDocument != ours)
            return;
        m_reopenedDocument = nullptr;
        if (!g_quitting && DocumentController::shared().documents().isEmpty())
            DocumentController::shared().openUntitledDocument(true);
    });
}

void AppController::applicationWillTerminate()
{
    TemporaryFile::cleanupShared();
}

bool AppController::applicationShouldTerminateAfterLastWindowClosed()
{
    // The start-up's document failing to open is no closing by the user: it is replaced instead.
    if (m_reopenedDocument && m_reopenedDocument->isClosed())
        return false;
    return oxel::prefsGetBool(oxel::keys::QuitOnClose);
}

void AppController::prefsChanged(const platform::ui::Notification &)
{
    const bool useKeychain = oxel::prefsGetBool(oxel::settingKey(oxel::keys::UseKeychain), false);
    if (useKeychain != oldUseKeychainState) {
        if (!useKeychain) {
            Alert alert;
            alert.messageText = platform::ui::localizedString(QStringLiteral("DeleteKeychainKeysTitle"));
            alert.informativeText =
                platform::ui::localizedString(QStringLiteral("DeleteKeychainKeysMessage"));
            alert.addButton(platform::ui::localizedString(QStringLiteral("DeleteYes")));
            alert.addButton(platform::ui::localizedString(QStringLiteral("OpenKeychain")));
            const int keep = alert.addButton(platform::ui::localizedString(QStringLiteral("DeleteNo")));
            // Return or Escape must never wipe every stored password: both keep them.
            alert.setDefaultButton(keep);
            alert.setEscapeButton(keep);
            const int answer = alert.runModal();
            if (answer == Alert::FirstButtonReturn)
                deleteKeychainItemsOfCreator();
            else if (answer == Alert::FirstButtonReturn + 1 && !openKeyringManager()) {
                Alert none;
                none.style = Alert::Style::Informational;
                none.messageText = platform::ui::localizedString(QStringLiteral("NoKeyringManagerTitle"));
                none.informativeText =
                    platform::ui::localizedString(QStringLiteral("NoKeyringManagerMessage"));
                none.addButton(platform::ui::localizedString(QStringLiteral("OK")));
                none.runModal();
            }
        }
        oldUseKeychainState = useKeychain;
    }
    Q_EMIT automaticUpdateCheckRequested();
}

bool AppController::openKeyringManager()
{
    for (const char *manager : keyringManagers)
        if (platform::ui::Workspace::shared().launchApplication(QString::fromLatin1(manager)))
            return true;
    return false;
}

std::optional<QUrl> AppController::homePageURL()
{
    const QString text = oxel::prefsGetString(oxel::keys::HomePage).toNSString().trimmed();
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (text.isEmpty() || !url.isValid() ||
        (scheme != QLatin1String("https") && scheme != QLatin1String("http")) || url.host().isEmpty())
        return std::nullopt;
    return url;
}

bool AppController::validateMenuItem(ValidatedAction *item)
{
    if (item->command() == QLatin1String("showHomepage:"))
        return homePageURL().has_value();
    if (item->command() == QLatin1String("checkForNewVersion:"))
        return !NewVersionPanel::hasSharedInstance() || !NewVersionPanel::sharedInstance()->window() ||
               !NewVersionPanel::sharedInstance()->window()->isVisible();
    return true;
}

void AppController::installMenus(QMainWindow *window)
{
    QMenuBar *bar = window->menuBar();
    if (bar->property("qmApplicationMenus").toBool())
        return;
    bar->setProperty("qmApplicationMenus", true);

    const auto add = [this, window](QMenu *menu, const QString &title, const QString &command,
                                    void (AppController::*slot)(QObject *), const QKeySequence &shortcut) {
        auto *action = new ValidatedAction(title, menu);
        action->setCommand(command);
        action->setShortcut(shortcut);
        action->setShortcutContext(Qt::WindowShortcut);
        action->setValidator([this](ValidatedAction *a) { return validateMenuItem(a); });
        connect(action, &ValidatedAction::performed, this, [this, slot, action] { (this->*slot)(action); });
        menu->addAction(action);
        window->addAction(action);
        return action;
    };

    QMenu *file = bar->addMenu(tr("&File"));
    file->setObjectName(QStringLiteral("fileMenu"));
    add(file, tr("&New"), QStringLiteral("newDocument:"), &AppController::newDocument, QKeySequence::New);
    add(file, tr("&Open…"), QStringLiteral("openDocument:"), &AppController::openDocument,
        QKeySequence::Open);
    QAction *separator = file->addSeparator();
    add(file, tr("&Quit"), QStringLiteral("terminate:"), &AppController::terminate, QKeySequence::Quit);
    if (auto *documentWindow = qobject_cast<platform::ui::Window *>(window))
        if (auto *document = qobject_cast<QuillMarigoldDocument *>(documentWindow->document())) {
            document->installDocumentMenuItems(file, separator);
            document->addExportImportMenuItems(file, separator);
        }

    QMenu *edit = bar->addMenu(tr("&Edit"));
    edit->setObjectName(QStringLiteral("editMenu"));
    add(edit, tr("Pr&eferences…"), QStringLiteral("showPreferences:"), &AppController::showPreferences,
        QKeySequence::Preferences);

    QMenu *help = bar->addMenu(tr("&Help"));
    help->setObjectName(QStringLiteral("helpMenu"));
    add(help, tr("QuillMarigold &Home Page"), QStringLiteral("showHomepage:"), &AppController::showHomepage,
        {});
    add(help, tr("&Check for Updates…"), QStringLiteral("checkForNewVersion:"),
        &AppController::checkForNewVersion, {});
    add(help, tr("&About QuillMarigold"), QStringLiteral("showAboutBox:"), &AppController::showAboutBox, {});

    platform::ui::installMenuValidation(bar);

    // A document window carries its document's commands among the application's.
    if (auto *documentWindow = qobject_cast<platform::ui::Window *>(window))
        if (auto *document = qobject_cast<QuillMarigoldDocument *>(documentWindow->document()))
            document->installMenuItems();
}

void AppController::showAboutBox(QObject *)
{
    if (QuillMarigoldAboutBox *box = QuillMarigoldAboutBox::sharedInstance())
        box->showAboutBox();
}

void AppController::showPreferences(QObject *)
{
    QuillMarigoldPreferences::sharedInstance()->showPanel();
}

void AppController::showHomepage(QObject *)
{
    if (const std::optional<QUrl> url = homePageURL())
        platform::ui::Workspace::shared().openURL(*url);
}

void AppController::newDocument(QObject *)
{
    DocumentController::shared().newDocument();
}

void AppController::openDocument(QObject *)
{
    DocumentController::shared().openDocument();
}

void AppController::checkForNewVersion(QObject *)
{
    NewVersionPanel::checkForNewVersionIfConnected(false, true);
}

void AppController::terminate(QObject *)
{
    terminateThen({});
}

void AppController::terminateThen(std::function<void(bool)> done)
{
    if (g_quitting) {
        platform::ui::beep();
        if (done)
            done(false);
        return;
    }
    g_quitting = true;

    // Reached again once the documents have all closed (the run is ending) or one refused (the
    // quit was cancelled and a later one runs normally); a document's sheet may keep it open
    // meanwhile.
    auto terminated = [done = std::move(done)](bool terminated) {
        g_quitting = false;
        // A shutdown waiting for us goes ahead either way: the user has answered.
        if (!terminated)
            platform::ui::Workspace::shared().releaseShutdownLock();
        if (done)
            done(terminated);
    };
    // The sheets end once the application counts as terminating: a handler that closes the last
    // document (a cancelled password sheet) starts no second termination under "quit when the
    // last window closes".
    platform::ui::Application::shared().terminate(std::move(terminated), endSheetsBackToFront);
}

void AppController::sessionEnding(platform::ui::SessionEndRequest &request)
{
    const auto editedDocuments = [] {
        QList<QPointer<platform::ui::Document>> edited;
        for (platform::ui::Document *document : DocumentController::shared().documents())
            if (document->isDocumentEdited())
                edited.append(document);
        return edited;
    };
    // First what needs no question: a save of a document with its file and its password, seen to
    // its end before the session is let go.
    for (const QPointer<platform::ui::Document> &document : editedDocuments()) {
        if (document && document->canSaveSilently())
            document->saveDocument();
        if (document)
            document->finishRunningSave();
    }
    if (editedDocuments().isEmpty())
        return;
    if (!request.allowsInteraction() || g_quitting) {
        // Nobody may be asked now, or a question is up already: the logout must not go ahead
        // over changes that were not saved.
        request.cancel();
        return;
    }
    // The session manager waits while the documents ask; the request is answered once the quit
    // has run or was cancelled.
    std::optional<bool> outcome;
    QEventLoop loop;
    terminateThen([&outcome, &loop](bool terminated) {
        outcome = terminated;
        loop.quit();
    });
    if (!outcome)
        loop.exec();
    if (!outcome.value_or(false))
        request.cancel();
}
