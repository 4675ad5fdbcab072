// The built program started as a desktop starts it, each test on a private session bus of its own
// (so that tests running side by side never meet each other's program): the command line's
// statuses, the hand-over of a second launch to the running program, the bus starting the program
// for a service call, and the signals that end it without asking.
#include "store/DocumentFile.h"
#include "store/RootSecret.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCall>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>

namespace
{

const QString program = QStringLiteral(QM_PROGRAM_PATH);
const QString serviceName = QStringLiteral("org.example.QuillMarigold");
const QString servicesPath = QStringLiteral("/org/example/QuillMarigold/Services");
const QString servicesInterface = QStringLiteral("org.example.QuillMarigold.Services");
// Generous: the sanitizer build on a busy machine starts slowly. Only a fault runs into it.
constexpr int patienceMs = 60000;

using Pasteboard = QMap<QString, QByteArray>;

struct Result {
    int code = -1; // -1: did not end normally
    QByteArray out, err;
};

class ProgramProcess : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        qDBusRegisterMetaType<Pasteboard>();
        ASSERT_TRUE(dir.isValid());
        for (const char *sub : {"home", "config/QuillMarigold", "data", "cache", "runtime", "services"})
            ASSERT_TRUE(QDir().mkpath(path(sub)));
        QFile::setPermissions(path("runtime"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), path("home"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), path("config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), path("data"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), path("cache"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), path("runtime"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    }

    void TearDown() override
    {
        for (const std::unique_ptr<QProcess> &process : programs)
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(patienceMs);
            }
        if (bus)
            QDBusConnection::disconnectFromBus(QStringLiteral("test"));
        if (daemon.state() != QProcess::NotRunning) {
            daemon.kill();
            daemon.waitForFinished(patienceMs);
        }
    }

    QString path(const char *sub) const { return dir.filePath(QString::fromLatin1(sub)); }

    // The settings the program starts with, as its settings file holds them.
    void writeSettings(const QString &entries)
    {
        QFile file(path("config/QuillMarigold/preferences.plist"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                   "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                   "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist version=\"1.0\"><dict>" +
                   entries.toUtf8() + "</dict></plist>\n");
    }

    // A document behind a password, which opens locked behind its password sheet.
    QString writeDocument(const char *name)
    {
        DocumentFile::Contents contents;
        contents.tree = std::make_shared<RootSecret>();
        const std::optional<QByteArray> bytes = DocumentFile::write(contents, QStringLiteral("pw"));
        const QString file = path(name);
        QFile out(file);
        if (!bytes || !out.open(QIODevice::WriteOnly) || out.write(*bytes) != bytes->size())
            ADD_FAILURE() << "could not write " << name;
        return file;
    }

    // A session bus of this test's own; with activation, a service call starts the program.
    void startBus(bool activation)
    {
        const QString daemonProgram = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemonProgram.isEmpty())
            GTEST_SKIP() << "dbus-daemon is not installed";
        if (activation) {
            QFile service(path("services/org.example.QuillMarigold.service"));
            ASSERT_TRUE(service.open(QIODevice::WriteOnly));
            service.write("[D-BUS Service]\nName=org.example.QuillMarigold\nExec=" + program.toUtf8() + "\n");
        }
        QFile config(path("bus.conf"));
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        config.write(
            QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration "
                           "1.0//EN\" \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                           "<busconfig><type>session</type><listen>unix:dir=%1</listen>"
                           "<servicedir>%2</servicedir><policy context=\"default\">"
                           "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                           "<allow own=\"*\"/></policy></busconfig>\n")
                .arg(path("runtime"), path("services"))
                .toUtf8());
        config.close();
        daemon.setProcessEnvironment(env);
        daemon.start(daemonProgram, {QStringLiteral("--config-file=") + config.fileName(),
                                     QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        ASSERT_TRUE(daemon.waitForStarted(patienceMs));
        while (!daemon.canReadLine())
            ASSERT_TRUE(daemon.waitForReadyRead(patienceMs)) << "the bus gave no address";
        const QString address = QString::fromUtf8(daemon.readLine()).trimmed();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
        bus =
            std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, QStringLiteral("test")));
        ASSERT_TRUE(bus->isConnected());
    }

    QProcess &launch(const QStringList &arguments)
    {
        programs.push_back(std::make_unique<QProcess>());
        QProcess &process = *programs.back();
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(dir.path());
        process.start(program, arguments);
        EXPECT_TRUE(process.waitForStarted(patienceMs));
        return process;
    }

    static Result finish(QProcess &process)
    {
        EXPECT_TRUE(process.waitForFinished(patienceMs)) << "the program did not end";
        Result result;
        result.out = process.readAllStandardOutput();
        result.err = process.readAllStandardError();
        if (process.exitStatus() == QProcess::NormalExit)
            result.code = process.exitCode();
        return result;
    }

    Result run(const QStringList &arguments) { return finish(launch(arguments)); }

    // Waits until the program holds its name on the bus, or ends first.
    bool waitForName(QProcess &process)
    {
        QDBusServiceWatcher watcher(serviceName, *bus, QDBusServiceWatcher::WatchForRegistration);
        QEventLoop loop;
        QObject::connect(&watcher, &QDBusServiceWatcher::serviceRegistered, &loop, &QEventLoop::quit);
        QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(patienceMs, &loop, &QEventLoop::quit);
        if (!bus->interface()->isServiceRegistered(serviceName))
            loop.exec();
        return bus->interface()->isServiceRegistered(serviceName);
    }

    // The lookup service's answer: the text found, or the error's message.
    QString lookUp(const QString &name)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(serviceName, servicesPath, servicesInterface,
                                                           QStringLiteral("ReplaceWithContents"));
        call << QVariant::fromValue(Pasteboard{{QStringLiteral("text/plain;charset=utf-8"), name.toUtf8()}});
        const QDBusMessage reply = bus->call(call, QDBus::Block, patienceMs);
        return reply.type() == QDBusMessage::ErrorMessage ? reply.errorMessage() : QStringLiteral("(found)");
    }

    QTemporaryDir dir;
    QProcessEnvironment env;
    QProcess daemon;
    std::unique_ptr<QDBusConnection> bus;
    std::vector<std::unique_ptr<QProcess>> programs;
};

QString bundleVersion()
{
    QFile plist(QStringLiteral(QM_SOURCE_DIR "/resources/Info.plist"));
    if (!plist.open(QIODevice::ReadOnly))
        return {};
    const QRegularExpression version(
        QStringLiteral("<key>CFBundleShortVersionString</key>\\s*<string>([^<]*)</string>"));
    return version.match(QString::fromUtf8(plist.readAll())).captured(1);
}

struct StatusCase {
    const char *name;
    QStringList arguments;
    int code;
    const char *out; // what standard output holds
    const char *err; // what standard error holds
};

class ProgramStatus : public ProgramProcess, public ::testing::WithParamInterface<StatusCase>
{
};

} // namespace

// Without a display or a bus: these never start the program's window.
TEST_P(ProgramStatus, AnswersTheCommandLineAndEnds)
{
    const StatusCase &row = GetParam();
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    const Result result = run(row.arguments);
    EXPECT_EQ(result.code, row.code) << result.err.toStdString();
    EXPECT_TRUE(result.out.contains(row.out)) << result.out.toStdString();
    EXPECT_TRUE(result.err.contains(row.err)) << result.err.toStdString();
    if (row.code == 0)
        EXPECT_TRUE(result.err.isEmpty()) << result.err.toStdString();
    else
        EXPECT_TRUE(result.out.isEmpty()) << result.out.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProgramStatus,
    ::testing::Values(StatusCase{"Help", {"--help"}, 0, "usage: quillmarigold", ""},
                      StatusCase{"UnknownOption", {"--frobnicate"}, 2, "", "usage: quillmarigold"},
                      StatusCase{"UnknownOptionAfterAFile", {"notes", "-q"}, 2, "", "unknown option -q"},
                      StatusCase{"LookupWithoutName", {"--lookup"}, 2, "", "usage: quillmarigold"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ProgramProcess, VersionIsTheBundlesVersion)
{
    const QString version = bundleVersion();
    ASSERT_FALSE(version.isEmpty());
    const Result result = run({QStringLiteral("--version")});
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(result.out, QByteArray("QuillMarigold ") + version.toUtf8() + "\n");
}

// A second launch hands its files to the program running in the session and ends; the running
// program shows them (its front document is now the one handed over, locked behind its password).
TEST_F(ProgramProcess, ASecondLaunchHandsOverItsFileAndEnds)
{
    startBus(false);
    writeSettings(QStringLiteral("<key>OpenLastDocument</key><false/>"));
    const QString document = writeDocument("notes.quillmarigold");
    QProcess &first = launch({});
    ASSERT_TRUE(waitForName(first)) << finish(first).err.toStdString();
    EXPECT_EQ(lookUp(QStringLiteral("x")), QStringLiteral("Not found")) << "an untitled document shows";

    Result second = run({QStringLiteral("notes.quillmarigold")}); // relative to the launch's folder
    EXPECT_EQ(second.code, 0) << second.err.toStdString();
    EXPECT_EQ(lookUp(QStringLiteral("x")), QStringLiteral("Document locked")) << "the handed-over file shows";

    // Again, by another path to the same file, and with nothing at all: both end at once.
    ASSERT_TRUE(QFile::link(document, path("link.quillmarigold")));
    second = run({QStringLiteral("--"), path("link.quillmarigold")});
    EXPECT_EQ(second.code, 0) << second.err.toStdString();
    second = run({});
    EXPECT_EQ(second.code, 0) << second.err.toStdString();
    EXPECT_EQ(first.state(), QProcess::Running);

    ::kill(pid_t(first.processId()), SIGTERM);
    const Result ended = finish(first);
    EXPECT_EQ(ended.code, 128 + SIGTERM) << ended.err.toStdString();
}

// The bus starts the program for a service call; the call is answered about the document the
// program reopens, which is locked behind its password sheet, not before its window exists.
TEST_F(ProgramProcess, AServiceCallThatStartsTheProgramAnswersAboutTheReopenedDocument)
{
    startBus(true);
    const QString document = writeDocument("last.quillmarigold");
    writeSettings(QStringLiteral("<key>LastOpenedDocument</key><string>%1</string>").arg(document));
    const Result lookup = run({QStringLiteral("--lookup"), QStringLiteral("bank")});
    EXPECT_EQ(lookup.code, 1);
    EXPECT_TRUE(lookup.err.contains("Document locked")) << lookup.err.toStdString();

    // The program the bus started: ended by a signal while its password sheet is up.
    const QDBusReply<uint> pid = bus->interface()->servicePid(serviceName);
    ASSERT_TRUE(pid.isValid());
    QDBusServiceWatcher watcher(serviceName, *bus, QDBusServiceWatcher::WatchForUnregistration);
    QEventLoop loop;
    QObject::connect(&watcher, &QDBusServiceWatcher::serviceUnregistered, &loop, &QEventLoop::quit);
    QTimer::singleShot(patienceMs, &loop, &QEventLoop::quit);
    ::kill(pid_t(pid.value()), SIGTERM);
    loop.exec();
    EXPECT_FALSE(bus->interface()->isServiceRegistered(serviceName)) << "the program ended";
}

// Nobody answers the alert of a file that is not there (its name begins with "-"), nor the
// question an edited untitled document would ask: a signal ends the program anyway, and names
// what it could not save.
TEST_F(ProgramProcess, ASignalEndsTheProgramWithAnAlertUp)
{
    startBus(false);
    QProcess &program = launch({QStringLiteral("--"), QStringLiteral("-not-there.quillmarigold")});
    ASSERT_TRUE(waitForName(program)) << finish(program).err.toStdString();
    // A service call waits for the end of start-up, which the alert holds up.
    QDBusMessage call = QDBusMessage::createMethodCall(serviceName, servicesPath, servicesInterface,
                                                       QStringLiteral("ReplaceWithContents"));
    call << QVariant::fromValue(Pasteboard{{QStringLiteral("text/plain;charset=utf-8"), "x"}});
    const QDBusPendingCall pending = bus->asyncCall(call, patienceMs);
    ::kill(pid_t(program.processId()), SIGTERM);
    ::kill(pid_t(program.processId()), SIGTERM);
    const Result ended = finish(program);
    EXPECT_EQ(ended.code, 128 + SIGTERM) << ended.err.toStdString();
}

TEST_F(ProgramProcess, ASignalNamesTheEditedUntitledDocumentItCouldNotSave)
{
    startBus(false);
    writeSettings(QStringLiteral("<key>OpenLastDocument</key><false/>"));
    QProcess &program = launch({});
    ASSERT_TRUE(waitForName(program)) << finish(program).err.toStdString();
    // An entry from another program's text edits the untitled document.
    QDBusMessage call = QDBusMessage::createMethodCall(serviceName, servicesPath, servicesInterface,
                                                       QStringLiteral("NewEntry"));
    call << QVariant::fromValue(Pasteboard{{QStringLiteral("text/plain;charset=utf-8"), "from elsewhere"}});
    const QDBusMessage reply = bus->call(call, QDBus::Block, patienceMs);
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();

    ::kill(pid_t(program.processId()), SIGINT);
    const Result ended = finish(program);
    EXPECT_EQ(ended.code, 128 + SIGINT);
    EXPECT_TRUE(ended.err.contains("not saved: Untitled")) << ended.err.toStdString();
}
