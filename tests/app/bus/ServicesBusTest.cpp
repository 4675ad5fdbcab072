// The services as other programs reach them: on a private session bus, through a bus client of
// Qt's, through gdbus, and through the program's own command-line forms.
#include "app/ServicesBus.h"

#include "platform/text/RichText.h"

#include <QCoreApplication>
#include <QDBusInterface>
#include <QDBusReply>
#include <QEventLoop>
#include <QProcess>
#include <QStandardPaths>
#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace
{

struct Front {
    bool exists = true;
    bool locked = false;
    std::vector<Secret::Ptr> entries;
    std::vector<Secret::Ptr> inserted;
};

class ServicesBus : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without a
        // bus.
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected())
            << "the test runs inside a private session bus";
        // The last callback, activation, is left empty here, so the new-entry calls in these tests
        // also show that a target without one is accepted.
        services = std::make_unique<QuillMarigoldServices>(QuillMarigoldServices::Target{
            [this] { return front.exists; },
            [this] { return front.locked; },
            [this](const Secret::Ptr &entry) { front.inserted.push_back(entry); },
            [this](const QString &text) -> Secret::Ptr {
                // Folders are not filtered out in this lookup; the tests only list plain entries,
                // and the first whose name contains the text is returned.
                for (const Secret::Ptr &entry : front.entries)
                    if (entry->name().contains(text, Qt::CaseInsensitive))
                        return entry;
                return nullptr;
            },
            {},
        });
        // The bus object keeps a plain pointer to the services, which must therefore live at least
        // as long as it does.
        object = std::make_unique<ServicesBusObject>(services.get());
        ASSERT_TRUE(object->registerOn(QDBusConnection::sessionBus()));
    }
    void TearDown() override
    {
        // sessionBus() is one connection shared by the whole process and outlives the fixture.
        // Without giving back the name and the path, the next test's registration would meet the
        // ones left by this test.
        QDBusConnection::sessionBus().unregisterService(servicesbus::serviceName);
        QDBusConnection::sessionBus().unregisterObject(servicesbus::objectPath);
    }

    // Runs a program while this process goes on answering the bus.
    static QPair<int, QByteArray> run(const QString &program, const QStringList &arguments,
                                      const QByteArray &input = {})
    {
        // The child may call back into this process over the bus, so waiting for it with a
        // blocking waitForFinished() would leave its call unanswered and both sides stuck. The
        // loop below handles events in slices of at most 20 ms until the child ends.
        QProcess process;
        process.setProcessChannelMode(QProcess::SeparateChannels);
        process.start(program, arguments);
        process.write(input);
        // The channel closes once the buffered input is written, which gives the child its end of
        // file; a child reading standard input to the end would otherwise never finish.
        process.closeWriteChannel();
        while (process.state() != QProcess::NotRunning)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // Standard output comes first, then standard error, in one array. A test that compares the
        // whole array therefore also demands that the other stream stayed empty.
        const QByteArray out = process.readAllStandardOutput() + process.readAllStandardError();
        // A crash gives -1, which none of the expected statuses can match.
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, out};
    }

    // Members are destroyed in reverse order, so the bus object goes before the services it points
    // to, and the services before the front their callbacks read. Keep this order.
    Front front;
    std::unique_ptr<QuillMarigoldServices> services;
    std::unique_ptr<ServicesBusObject> object;
};

// Gives the RTF bytes of a short text in the default format, as a request's content or as an
// entry's stored data.
QByteArray rtfOf(const char *text)
{
    QTextDocument document;
    QTextCursor(&document).insertText(QString::fromUtf8(text));
    return platform::text::writeRtf(document);
}

} // namespace

TEST_F(ServicesBus, AQtClientMakesAnEntryAndLooksOneUp)
{
    // The pasteboard's map type must be known to Qt's D-Bus layer before a value of it can be put
    // into a message or taken out of a reply.
    servicesbus::registerTypes();
    // A second connection has a unique name of its own on the bus, so its calls come in as another
    // program's would, although both ends live in this process.
    QDBusConnection client =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("client"));
    // The reply comes once this process has served the call: call asynchronously and wait (a
    // blocking call, or the introspection of a QDBusInterface, would wait on this very thread).
    const auto call = [&](const QString &method, const ServicePasteboard &pasteboard) {
        // The message is built by hand from the service, path, interface and method names, which
        // needs no introspection first.
        QDBusMessage message = QDBusMessage::createMethodCall(
            servicesbus::serviceName, servicesbus::objectPath, servicesbus::interfaceName, method);
        message << QVariant::fromValue(pasteboard);
        QDBusPendingCall pending = client.asyncCall(message);
        // Each turn lets this thread both serve the incoming call and receive its reply; without
        // it the pending call would never finish.
        while (!pending.isFinished())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return pending.reply();
    };

    QDBusMessage reply = call(QStringLiteral("NewEntry"), {{servicetypes::rtf, rtfOf("from the bus")}});
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    ASSERT_EQ(front.inserted.size(), 1u);
    EXPECT_FALSE(front.inserted.front()->isRTFD());

    auto entry = std::make_shared<Secret>(false, QStringLiteral("Bank"));
    entry->setRTFData(rtfOf("1234"));
    front.entries = {entry};
    reply = call(QStringLiteral("ReplaceWithContents"), {{servicetypes::string, "bank"}});
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    // The reply's first argument arrives still marshalled, and the cast unpacks it into the map.
    // Were there no argument, value(0) would give an invalid variant and so an empty map, which
    // the next checks would catch.
    const auto contents = qdbus_cast<ServicePasteboard>(reply.arguments().value(0));
    EXPECT_EQ(contents.value(servicetypes::string), QByteArray("1234"));
    // The entry's bytes cross the bus unchanged, beside the plain text made from them.
    EXPECT_EQ(contents.value(servicetypes::rtf), entry->RTFData());

    // Each error of the services travels under its own name with its text.
    const struct {
        // Each row expects two things of an error: its D-Bus name, which is spelled out here
        // because clients depend on it, and its message, which is the services' own text.
        const char *name;
        bool exists, locked;
        QString method;
        ServicePasteboard pasteboard;
        const char *errorName;
        QString message;
    } rows[] = {
        {"no document",
         false,
         false,
         QStringLiteral("NewEntry"),
         {{servicetypes::string, "x"}},
         "org.example.QuillMarigold.Error.NoDocument",
         serviceerrors::noDocument},
        {"locked",
         true,
         true,
         QStringLiteral("ReplaceWithContents"),
         {{servicetypes::string, "x"}},
         "org.example.QuillMarigold.Error.DocumentLocked",
         serviceerrors::documentLocked},
        {"no usable type",
         true,
         false,
         QStringLiteral("NewEntry"),
         {{QStringLiteral("image/png"), "x"}},
         "org.example.QuillMarigold.Error.Failed",
         serviceerrors::failed},
        {"a text larger than a note is shown whole",
         true,
         false,
         QStringLiteral("NewEntry"),
         {{servicetypes::string, QByteArray(QuillMarigoldServices::maximumTextSize + 1, 'x')}},
         "org.example.QuillMarigold.Error.TooLarge",
         serviceerrors::tooLarge},
        {"not found",
         true,
         false,
         QStringLiteral("ReplaceWithContents"),
         {{servicetypes::string, "zzz"}},
         "org.example.QuillMarigold.Error.NotFound",
         serviceerrors::notFound},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // The "Bank" entry is still in the list for these rows, so "zzz" fails because no name
        // contains it and not because the list is empty.
        front.exists = row.exists;
        front.locked = row.locked;
        reply = call(row.method, row.pasteboard);
        EXPECT_EQ(reply.type(), QDBusMessage::ErrorMessage);
        EXPECT_EQ(reply.errorName(), QString::fromLatin1(row.errorName));
        EXPECT_EQ(reply.errorMessage(), row.message);
    }
    // Qt keeps a named connection until it is disconnected by name; the handle going out of scope
    // does not close it.
    QDBusConnection::disconnectFromBus(QStringLiteral("client"));
}

TEST_F(ServicesBus, GdbusCallsTheNewEntryMethod)
{
    // Without the tool the test is skipped rather than failed, as it checks the bus interface and
    // not the machine's packages.
    if (QStandardPaths::findExecutable(QStringLiteral("gdbus")).isEmpty())
        GTEST_SKIP() << "gdbus (libglib2.0-bin) is not installed";
    // The argument is GVariant text, in which b'...' stands for a byte string with a closing zero
    // byte. Eleven bytes are sent for the ten characters of "from gdbus".
    const auto [code, output] =
        run(QStringLiteral("gdbus"),
            {QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"),
             servicesbus::serviceName, QStringLiteral("--object-path"), servicesbus::objectPath,
             QStringLiteral("--method"), servicesbus::interfaceName + QStringLiteral(".NewEntry"),
             QStringLiteral("{'text/plain;charset=utf-8': b'from gdbus'}")});
    EXPECT_EQ(code, 0) << output.toStdString();
    ASSERT_EQ(front.inserted.size(), 1u);
    QTextDocument document;
    ASSERT_TRUE(platform::text::readRtf(front.inserted.front()->RTFData(), document));
    // Ten characters are expected back, so the closing zero byte must not turn up in the entry's
    // text.
    EXPECT_EQ(document.toPlainText(), QStringLiteral("from gdbus"));
}

#ifdef QM_PROGRAM_PATH
TEST_F(ServicesBus, TheCommandLineFormsGoThroughTheRunningProgram)
{
    const QString program = QStringLiteral(QM_PROGRAM_PATH);
    // The child takes its text from standard input and reaches the services registered by this
    // process, so its success shows up here as an inserted entry.
    auto [code, output] = run(program, {QStringLiteral("--new-entry")}, "typed into a terminal\n");
    EXPECT_EQ(code, 0) << output.toStdString();
    ASSERT_EQ(front.inserted.size(), 1u);

    auto entry = std::make_shared<Secret>(false, QStringLiteral("Wi-Fi at home"));
    entry->setRTFData(rtfOf("the password is long"));
    front.entries = {entry};
    // std::tie assigns to the code and output declared above, so each check reads the latest run.
    // The search ignores case: "wi-fi" finds "Wi-Fi at home".
    std::tie(code, output) = run(program, {QStringLiteral("--lookup"), QStringLiteral("wi-fi")});
    EXPECT_EQ(code, 0) << output.toStdString();
    // The text is printed with one newline added, and since run() joins both streams, nothing may
    // have been written to standard error.
    EXPECT_EQ(output, QByteArray("the password is long\n"));

    std::tie(code, output) = run(program, {QStringLiteral("--lookup"), QStringLiteral("nothing like it")});
    // Status 1 means that the call was made and refused; the misuse further down has a status of
    // its own, 2.
    EXPECT_EQ(code, 1);
    EXPECT_TRUE(output.contains("Not found")) << output.toStdString();

    front.locked = true;
    std::tie(code, output) = run(program, {QStringLiteral("--new-entry")}, "more");
    EXPECT_EQ(code, 1);
    EXPECT_TRUE(output.contains("Document locked")) << output.toStdString();
    // The count still stands at the one entry from the first run, so the refused text was not
    // inserted.
    EXPECT_EQ(front.inserted.size(), 1u);

    std::tie(code, output) = run(program, {QStringLiteral("--lookup")});
    EXPECT_EQ(code, 2) << "a form without its argument is a misuse";

    // Standard input comes through a pipe in pieces: all of it is read, up to the bound.
    front.locked = false;
    // A text of exactly the bound is accepted and one byte more is refused, which pins the limit
    // as inclusive.
    const QByteArray large(QuillMarigoldServices::maximumTextSize, 'y');
    std::tie(code, output) = run(program, {QStringLiteral("--new-entry")}, large);
    EXPECT_EQ(code, 0) << output.toStdString();
    ASSERT_EQ(front.inserted.size(), 2u);
    QTextDocument whole;
    ASSERT_TRUE(platform::text::readRtf(front.inserted.back()->RTFData(), whole));
    // The text is plain ASCII, one byte for each character, so the two sizes can be compared
    // directly.
    EXPECT_EQ(whole.toPlainText().size(), large.size());
    std::tie(code, output) = run(program, {QStringLiteral("--new-entry")}, large + 'y');
    EXPECT_EQ(code, 1);
    EXPECT_TRUE(output.contains("too large")) << output.toStdString();
    EXPECT_EQ(front.inserted.size(), 2u);
}
#endif

// A program the bus started for a call answers once its start-up document shows: until then the
// calls wait, in their order, and the hand-over's requests are taken but carried out later.
TEST_F(ServicesBus, CallsWaitForTheEndOfStartUpAndAreAnsweredInTheirOrder)
{
    servicesbus::registerTypes();
    // From here on the object keeps incoming calls instead of answering them, until
    // answerHeldCalls().
    object->holdCallsUntilReady();
    QStringList opened;
    int activated = 0;
    // The handlers only record what they are given, by reference to the locals above, so those
    // must outlive the application object.
    ApplicationBusObject application([&opened](const QStringList &files) { opened += files; },
                                     [&activated] { ++activated; });
    ASSERT_TRUE(application.registerOn(QDBusConnection::sessionBus()));
    QDBusConnection client =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("early"));
    // Returns the pending call without waiting, so several calls can be under way at once; path
    // and interface vary because two objects are addressed.
    const auto send = [&](const QString &path, const QString &interface, const QString &method,
                          const QVariantList &arguments) {
        QDBusMessage message =
            QDBusMessage::createMethodCall(servicesbus::serviceName, path, interface, method);
        message.setArguments(arguments);
        return client.asyncCall(message);
    };
    // Must keep handling events while it waits, as the answers come from this same thread.
    const auto waitFor = [](const QDBusPendingCall &call) {
        while (!call.isFinished())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    };
    const QDBusPendingCall first =
        send(servicesbus::objectPath, servicesbus::interfaceName, QStringLiteral("NewEntry"),
             {QVariant::fromValue(ServicePasteboard{{servicetypes::string, "first"}})});
    const QDBusPendingCall handedOver =
        send(servicesbus::applicationPath, servicesbus::applicationInterface, QStringLiteral("Open"),
             {QStringList{QStringLiteral("file:///tmp/a%20b.quillmarigold")}, QVariantMap()});
    const QDBusPendingCall second =
        send(servicesbus::objectPath, servicesbus::interfaceName, QStringLiteral("NewEntry"),
             {QVariant::fromValue(ServicePasteboard{{servicetypes::string, "second"}})});
    // Answered in its slot, after the ones before it were delivered.
    const QDBusPendingCall marker =
        send(servicesbus::applicationPath, servicesbus::applicationInterface,
             QStringLiteral("ActivateAction"), {QStringLiteral("none"), QVariantList(), QVariantMap()});
    // The bus keeps the order of one connection's messages, so once the last one sent is answered,
    // the three before it have been delivered. The checks that nothing happened yet then mean
    // "held" and not "still on the way".
    waitFor(marker);
    EXPECT_TRUE(marker.isError()) << "there are no actions";
    waitFor(handedOver);
    EXPECT_FALSE(handedOver.isError()) << "the hand-over is answered at once";
    // One more round of events gives a reply sent too early the chance to arrive before the checks
    // that there is none.
    QCoreApplication::processEvents();
    EXPECT_FALSE(first.isFinished());
    EXPECT_FALSE(second.isFinished());
    EXPECT_TRUE(front.inserted.empty());
    EXPECT_TRUE(opened.isEmpty());

    // The two objects hold their work separately, so each needs its own release: the first answers
    // the service calls, the second carries out the files handed over.
    object->answerHeldCalls();
    application.setReady();
    waitFor(first);
    waitFor(second);
    EXPECT_FALSE(first.isError()) << first.error().message().toStdString();
    EXPECT_FALSE(second.isError());
    ASSERT_EQ(front.inserted.size(), 2u);
    QTextDocument document;
    ASSERT_TRUE(platform::text::readRtf(front.inserted.front()->RTFData(), document));
    // Only the first inserted entry needs reading: it holds "first", so the calls were carried out
    // in the order they were sent.
    EXPECT_EQ(document.toPlainText(), QStringLiteral("first"));
    EXPECT_EQ(opened, QStringList{QStringLiteral("/tmp/a b.quillmarigold")});
    // A request to open files goes to the open handler alone and does not also count as an
    // activation.
    EXPECT_EQ(activated, 0);

    // TearDown knows nothing of this local object, so it is taken off the shared connection here,
    // before it and the locals its handlers refer to go away.
    application.unregisterFrom(QDBusConnection::sessionBus());
    QDBusConnection::disconnectFromBus(QStringLiteral("early"));
}
