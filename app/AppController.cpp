#include "app/AppController.h"

#include "app/QuillMarigoldServices.h"
#include "app/ServicesBus.h"

#include "app/NewVersionPanel.h"
#include "app/QuillMarigoldAboutBox.h"
#include "app/QuillMarigoldPreferences.h"
#include "base/Prefs.h"
#include "base/TemporaryFile.h"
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

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QUrl>

#include <cstdio>
#include <optional>
#include <unistd.h>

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
    cipherregistryprovider::setCipherDictionary(m_cipherDictionary);
    m_oldUseKeychainState = oxel::prefsGetBool(oxel::settingKey(oxel::keys::UseKeychain), false);

    platform::ui::NotificationCenter::defaultCenter().addObserver(
        this, kPrefsChanged, nullptr, [this](const platform::ui::Notification &n) { prefsChanged(n); });
    connect(&platform::ui::Workspace::shared(), &platform::ui::Workspace::willPowerOff, this,
            [this] { terminate(&platform::ui::Workspace::shared()); });
    connect(&platform::ui::Workspace::shared(), &platform::ui::Workspace::terminationSignal, this,
            &AppController::endOnSignal);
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

AppController::SessionClaim AppController::claimSession(QDBusConnection bus)
{
    if (!bus.isConnected())
        return SessionClaim::NoBus;
    if (!m_services)
        m_services = new QuillMarigoldServices(frontDocumentServiceTarget(), this);
    auto *services = new ServicesBusObject(m_services, m_services);
    auto *application = new ApplicationBusObject(
        [](const QStringList &files) { platform::ui::Application::shared().openFiles(files); },
        [this] { activateFrontDocument(); }, this);
    // The objects before the name: a call the bus held for the name (it started the program for
    // it) finds them there.
    services->holdCallsUntilReady();
    if (!application->registerOn(bus) || !services->registerOn(bus)) {
        application->unregisterFrom(bus);
        delete application;
        delete services;
        return SessionClaim::Taken;
    }
    m_servicesBus = services;
    m_applicationBus = application;
    const auto ready = [this] {
        if (m_applicationBus)
            m_applicationBus->setReady();
        if (m_servicesBus)
            m_servicesBus->answerHeldCalls();
    };
    if (platform::ui::Application::shared().hasLaunched())
        ready();
    else
        connect(&platform::ui::Application::shared(), &platform::ui::Application::launched, this, ready,
                Qt::SingleShotConnection);
    return SessionClaim::Claimed;
}

void AppController::activateFrontDocument()
{
    if (platform::ui::Document *front = DocumentController::shared().currentDocument())
        front->showWindows();
    else if (!g_quitting)
        DocumentController::shared().openUntitledDocument(true);
}

void AppController::applicationDidFinishLaunching()
{
    Q_EMIT automaticUpdateCheckRequested();
    // The services of a program that shares no session bus, for the program's own use.
    if (!m_services)
        m_services = new QuillMarigoldServices(frontDocumentServiceTarget(), this);
}

bool AppController::applicationShouldOpenUntitledFile()
{
    // On the loop's next pass: what the launch itself opens comes first, and nothing waits longer.
    platform::ui::performAfterDelay(this, 0, [this] { openLastUsedDocument(); });
    return false;
}

void AppController::openLastUsedDocument()
{
    // Whichever way it goes, start-up ends here: the services answer about what shows now.
    const struct LaunchEnd {
        ~LaunchEnd() { platform::ui::Application::shared().endLaunching(); }
    } launchEnd;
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
    alert.messageText =
        platform::ui::localizedString(QStringLiteral("QuillMarigold cannot show a document window."));
    alert.informativeText = error;
    alert.setEscapeButton(alert.addButton(platform::ui::localizedString(QStringLiteral("Quit"))));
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
    // Without a window nothing on this desktop reaches the program: it always ends with its last
    // window, whatever "QuitOnClose" holds (the preferences show the box on and fixed).
    return true;
}

void AppController::prefsChanged(const platform::ui::Notification &)
{
    const bool useKeychain = oxel::prefsGetBool(oxel::settingKey(oxel::keys::UseKeychain), false);
    if (useKeychain != m_oldUseKeychainState) {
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
        m_oldUseKeychainState = useKeychain;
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

std::span<const AppController::CommandEntry> AppController::commands()
{
    using A = AppController;
    using W = QMainWindow;
    static constexpr CommandEntry table[] = {
        {Command::NewDocument, "&New", QKeySequence::New, [](A &a, W &, QObject *s) { a.newDocument(s); },
         nullptr},
        {Command::OpenDocument, "&Open…", QKeySequence::Open,
         [](A &a, W &, QObject *s) { a.openDocument(s); }, nullptr},
        // The window's own close, through its document's close question.
        {Command::PerformClose, "&Close", Qt::CTRL | Qt::Key_W, [](A &, W &w, QObject *) { w.close(); },
         nullptr},
        {Command::Terminate, "&Quit", QKeySequence::Quit, [](A &a, W &, QObject *s) { a.terminate(s); },
         nullptr},
        {Command::ShowPreferences, "Pr&eferences…", QKeySequence::Preferences,
         [](A &a, W &, QObject *s) { a.showPreferences(s); }, nullptr},
        {Command::ShowHomepage,
         "QuillMarigold &Home Page",
         {},
         [](A &a, W &, QObject *s) { a.showHomepage(s); },
         &A::homePageShown},
        {Command::CheckForNewVersion,
         "&Check for Updates…",
         {},
         [](A &a, W &, QObject *s) { a.checkForNewVersion(s); },
         &A::newVersionPanelClosed},
        {Command::ShowAboutBox,
         "&About QuillMarigold",
         {},
         [](A &a, W &, QObject *s) { a.showAboutBox(s); },
         nullptr},
    };
    static_assert(std::size(table) == std::size_t(Command::ShowAboutBox) + 1, "every command has its row");
    static_assert(platform::ui::rowsFollowCommands<CommandEntry>(table),
                  "one row per command, in the order of Command");
    return table;
}

const AppController::CommandEntry &AppController::entry(Command command)
{
    return commands()[std::size_t(command)];
}

bool AppController::homePageShown(AppController &)
{
    return homePageURL().has_value();
}

bool AppController::newVersionPanelClosed(AppController &)
{
    return !NewVersionPanel::hasSharedInstance() || !NewVersionPanel::sharedInstance()->window() ||
           !NewVersionPanel::sharedInstance()->window()->isVisible();
}

bool AppController::validateMenuItem(ValidatedAction *item)
{
    const std::optional<Command> command = item->command<Command>();
    if (!command)
        return false;
    const CommandEntry &row = entry(*command);
    return !row.validate || row.validate(*this);
}

ValidatedAction *AppController::addMenuItem(QMainWindow *window, QMenu *menu, Command command)
{
    const CommandEntry &row = entry(command);
    auto *action = new ValidatedAction(platform::ui::localizedString(QString::fromUtf8(row.title)), menu);
    action->setCommand(command);
    action->setShortcut(row.key.sequence());
    action->setShortcutContext(Qt::WindowShortcut);
    action->setValidator([this](ValidatedAction *a) { return validateMenuItem(a); });
    connect(action, &ValidatedAction::performed, this,
            [this, window, action, perform = row.perform] { perform(*this, *window, action); });
    menu->addAction(action);
    window->addAction(action);
    return action;
}

void AppController::installMenus(QMainWindow *window)
{
    QMenuBar *bar = window->menuBar();
    if (bar->property("qmApplicationMenus").toBool())
        return;
    bar->setProperty("qmApplicationMenus", true);
    auto *documentWindow = qobject_cast<platform::ui::Window *>(window);
    auto *document =
        documentWindow ? qobject_cast<QuillMarigoldDocument *>(documentWindow->document()) : nullptr;

    QMenu *file = bar->addMenu(platform::ui::localizedString(QStringLiteral("&File")));
    file->setObjectName(QStringLiteral("fileMenu"));
    addMenuItem(window, file, Command::NewDocument);
    addMenuItem(window, file, Command::OpenDocument);
    file->addMenu(makeOpenRecentMenu(file));
    file->addSeparator();
    addMenuItem(window, file, Command::PerformClose);
    QAction *beforeQuit = file->addSeparator();
    addMenuItem(window, file, Command::Terminate);
    if (document) {
        document->menus().installDocumentMenuItems(file, beforeQuit);
        document->menus().addExportImportMenuItems(file, beforeQuit);
    }

    QMenu *edit = bar->addMenu(platform::ui::localizedString(QStringLiteral("&Edit")));
    edit->setObjectName(QStringLiteral("editMenu"));
    ValidatedAction *preferences = addMenuItem(window, edit, Command::ShowPreferences);

    QMenu *help = bar->addMenu(platform::ui::localizedString(QStringLiteral("&Help")));
    help->setObjectName(QStringLiteral("helpMenu"));
    addMenuItem(window, help, Command::ShowHomepage);
    addMenuItem(window, help, Command::CheckForNewVersion);
    addMenuItem(window, help, Command::ShowAboutBox);

    platform::ui::installMenuValidation(bar);

    // A document window carries its document's commands among the application's.
    if (document)
        document->menus().installMenuItems(beforeQuit, preferences);
}

QMenu *AppController::makeOpenRecentMenu(QMenu *parent)
{
    auto *menu = new QMenu(platform::ui::localizedString(QStringLiteral("Open &Recent")), parent);
    menu->setObjectName(QStringLiteral("openRecentMenu"));
    // Filled as it opens: the list is the controller's, shared by every window.
    const auto fill = [menu] {
        menu->clear();
        DocumentController &documents = DocumentController::shared();
        const QStringList paths = documents.recentDocuments();
        QStringList names;
        for (const QString &path : paths)
            names.append(QFileInfo(path).fileName());
        for (const QString &path : paths) {
            const QString name = QFileInfo(path).fileName();
            // Two documents of one name are told apart by their folders.
            const QString title =
                names.count(name) > 1
                    ? QStringLiteral("%1 — %2").arg(name, QDir::toNativeSeparators(QFileInfo(path).path()))
                    : name;
            QAction *item = menu->addAction(title);
            item->setToolTip(QDir::toNativeSeparators(path));
            item->setData(path);
            connect(item, &QAction::triggered, menu, [path] {
                QString error;
                if (!DocumentController::shared().openDocument(path, true, &error))
                    DocumentController::alertCouldNotOpen(path, error);
            });
        }
        menu->addSeparator();
        QAction *clear = menu->addAction(platform::ui::localizedString(QStringLiteral("Clear Menu")));
        clear->setObjectName(QStringLiteral("clearRecentDocuments"));
        clear->setEnabled(!paths.isEmpty());
        connect(clear, &QAction::triggered, menu,
                [] { DocumentController::shared().clearRecentDocuments(); });
    };
    connect(menu, &QMenu::aboutToShow, menu, fill);
    fill();
    return menu;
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

QList<QPointer<platform::ui::Document>> AppController::saveWhatNeedsNoQuestion()
{
    const auto editedDocuments = [] {
        QList<QPointer<platform::ui::Document>> edited;
        for (platform::ui::Document *document : DocumentController::shared().documents())
            if (document->isDocumentEdited())
                edited.append(document);
        return edited;
    };
    // A save of a document with its file and its password, seen to its end.
    for (const QPointer<platform::ui::Document> &document : editedDocuments()) {
        if (document && document->canSaveSilently())
            document->saveDocument();
        if (document)
            document->finishRunningSave();
    }
    return editedDocuments();
}

void AppController::endOnSignal(int signalNumber)
{
    for (const QPointer<platform::ui::Document> &document : saveWhatNeedsNoQuestion()) {
        if (!document)
            continue;
        const QString where =
            document->fileName().isEmpty() ? QString() : QStringLiteral(" (%1)").arg(document->fileName());
        const QByteArray line = QStringLiteral("quillmarigold: not saved: %1%2\n")
                                    .arg(document->displayName(), where)
                                    .toLocal8Bit();
        std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    }
    applicationWillTerminate();
    oxel::prefsSynchronize();
    const int status = 128 + signalNumber;
    if (m_exit)
        m_exit(status);
    else
        ::_exit(status);
}

void AppController::sessionEnding(platform::ui::SessionEndRequest &request)
{
    // First what needs no question, seen to its end before the session is let go.
    if (saveWhatNeedsNoQuestion().isEmpty())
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
