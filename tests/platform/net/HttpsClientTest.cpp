// HTTPS fetches against a real server on 127.0.0.1 with a certificate made for the test: what is
// fetched, and each way a fetch is refused or fails.
#include "platform/net/HttpsClient.h"
#include "platform/net/Reachability.h"
#include "support/LocalHttpsServer.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QTcpServer>
#include <QTimer>

#include <memory>

using platform::net::Fetch;
using platform::net::FetchLimits;
using platform::net::FetchResult;
using platform::net::FetchStatus;
using platform::net::HttpsClient;
using testsupport::LocalHttpsServer;
using testsupport::TestIdentities;

namespace
{

// Tests compare statuses through these names with EXPECT_STREQ, so a failure prints words such as
// "Timeout" and "Network" instead of raw enum values. A status added to FetchStatus needs a case
// here too: two statuses without one would both become "?" and compare as equal.
const char *nameOf(FetchStatus status)
{
    switch (status) {
    case FetchStatus::Ok:
        return "Ok";
    case FetchStatus::InvalidAddress:
        return "InvalidAddress";
    case FetchStatus::Network:
        return "Network";
    case FetchStatus::Timeout:
        return "Timeout";
    case FetchStatus::TooLarge:
        return "TooLarge";
    case FetchStatus::Certificate:
        return "Certificate";
    case FetchStatus::NotHttps:
        return "NotHttps";
    case FetchStatus::Redirect:
        return "Redirect";
    case FetchStatus::HttpStatus:
        return "HttpStatus";
    case FetchStatus::Cancelled:
        return "Cancelled";
    }
    return "?";
}

// Runs the event loop until the fetch ends. The guard only keeps a broken client from hanging the
// test run; no case depends on it.
FetchResult wait(Fetch *fetch)
{
    // The result is filled in beforehand with what the caller gets if finished never arrives. No
    // row in the tables below expects Cancelled, so a run ended by the guard shows up as a
    // mismatch with its own error text.
    FetchResult result;
    result.status = FetchStatus::Cancelled;
    result.errorText = QStringLiteral("the test's guard ran out");
    QEventLoop loop;
    // The connection is made after get() has returned, so this relies on finished being emitted
    // later from the event loop, even for an address that is refused at once. With the loop as
    // context object, the connection goes away when the loop does, and a late signal cannot write
    // to the locals captured by reference.
    QObject::connect(fetch, &Fetch::finished, &loop, [&](const FetchResult &r) {
        result = r;
        loop.quit();
    });
    // 30 seconds lies above the longest limit the tables set, 20 seconds, so the client's own
    // timeout gets to report first. The loop is the timer's context, so a timer still pending when
    // this function returns does nothing.
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    loop.exec();
    return result;
}

// GoogleTest builds a new fixture for each test, so each one starts with its own server, routes
// and request log, and the exact request counts rely on that. The trusted certificates sit in the
// shared client instead, which is why they are set and cleared around each test.
class HttpsFetch : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // This check has to come first because the next line dereferences identities.trusted. A
        // fatal failure in SetUp makes GoogleTest skip the test body, so m_server is not used
        // while null.
        ASSERT_TRUE(identities.ok()) << identities.error.toStdString();
        m_server = std::make_unique<LocalHttpsServer>(*identities.trusted);
        ASSERT_TRUE(m_server->listen());
        HttpsClient::shared().setTrustedCertificatesForTesting({identities.trusted->certificate});
    }
    // Clearing the list keeps the test certificate from staying trusted in whatever uses the
    // shared client next.
    void TearDown() override { HttpsClient::shared().setTrustedCertificatesForTesting({}); }

    const TestIdentities &identities = TestIdentities::shared();
    std::unique_ptr<LocalHttpsServer> m_server;
};

} // namespace

TEST_F(HttpsFetch, AnswersEachReplyOrTheReasonItWasRefused)
{
    LocalHttpsServer &server = *m_server;
    const QByteArray big(4096, 'x');
    server.route(QStringLiteral("/ok"), {200, "hello", true, false});
    server.route(QStringLiteral("/missing"), {404, "gone", true, false});
    // This route and the next serve the same 4096 bytes and differ only in the third value, so the
    // size limit is tested both for a reply that announces its length and for one that has to be
    // counted as it arrives.
    server.route(QStringLiteral("/big-announced"), {200, big, true, false});
    server.route(QStringLiteral("/big-streamed"), {200, big, false, false});
    // 1000 bytes is exactly the limit used below, which pins the limit as inclusive: a client that
    // refused at "equal" instead of "greater" would fail this row.
    server.route(QStringLiteral("/exact"), {200, QByteArray(1000, 'y'), false, false});
    server.route(QStringLiteral("/silent"), {200, {}, true, true});
    server.route(QStringLiteral("/hop"), LocalHttpsServer::redirectTo(server.url(QStringLiteral("/ok"))));
    server.route(QStringLiteral("/hop2"), LocalHttpsServer::redirectTo(server.url(QStringLiteral("/hop"))));
    server.route(QStringLiteral("/hop3"), LocalHttpsServer::redirectTo(server.url(QStringLiteral("/hop2"))));
    server.route(QStringLiteral("/relative"), LocalHttpsServer::redirectTo(QUrl(QStringLiteral("/ok"))));
    // The port is this same server's and only the host is spelled differently. A client that
    // followed the redirect could reach /ok here, which would raise the count checked at the end.
    server.route(
        QStringLiteral("/elsewhere"),
        LocalHttpsServer::redirectTo(QUrl(QStringLiteral("https://localhost:%1/ok").arg(server.port()))));
    server.route(QStringLiteral("/downgrade"),
                 LocalHttpsServer::redirectTo(QUrl(QStringLiteral("http://%1/ok").arg(server.authority()))));
    server.route(QStringLiteral("/loop"), LocalHttpsServer::redirectTo(server.url(QStringLiteral("/loop2"))));
    server.route(QStringLiteral("/loop2"), LocalHttpsServer::redirectTo(server.url(QStringLiteral("/loop"))));

    // A port where nothing listens: bound, then closed again.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    // The port has to be read before close(), since a closed QTcpServer reports port 0.
    const quint16 closedPort = closed.serverPort();
    closed.close();

    const FetchLimits normal{std::chrono::milliseconds(20000), 1000};
    // The silent route never completes its reply, so its row lasts as long as the limit; 200 ms
    // keeps that short.
    const FetchLimits quick{std::chrono::milliseconds(200), 1000};
    // A row with an empty finalPath skips the check of the final address. The body is compared in
    // each row, so a failed fetch must hand over nothing: the 404 row expects an empty body
    // although the server sends "gone".
    const struct {
        const char *name;
        QUrl url;
        FetchLimits limits;
        FetchStatus status;
        QByteArray body;
        QString finalPath;
    } rows[] = {
        {"plain answer", server.url(QStringLiteral("/ok")), normal, FetchStatus::Ok, "hello", "/ok"},
        {"body of exactly the limit", server.url(QStringLiteral("/exact")), normal, FetchStatus::Ok,
         QByteArray(1000, 'y'), "/exact"},
        {"not found", server.url(QStringLiteral("/missing")), normal, FetchStatus::HttpStatus, {}, {}},
        {"announced too large",
         server.url(QStringLiteral("/big-announced")),
         normal,
         FetchStatus::TooLarge,
         {},
         {}},
        {"streamed too large",
         server.url(QStringLiteral("/big-streamed")),
         normal,
         FetchStatus::TooLarge,
         {},
         {}},
        {"silent server", server.url(QStringLiteral("/silent")), quick, FetchStatus::Timeout, {}, {}},
        {"redirect on the host", server.url(QStringLiteral("/hop")), normal, FetchStatus::Ok, "hello", "/ok"},
        {"three redirects", server.url(QStringLiteral("/hop3")), normal, FetchStatus::Ok, "hello", "/ok"},
        {"relative redirect", server.url(QStringLiteral("/relative")), normal, FetchStatus::Ok, "hello",
         "/ok"},
        {"redirect to another host",
         server.url(QStringLiteral("/elsewhere")),
         normal,
         FetchStatus::Redirect,
         {},
         {}},
        {"redirect to http", server.url(QStringLiteral("/downgrade")), normal, FetchStatus::Redirect, {}, {}},
        {"endless redirects", server.url(QStringLiteral("/loop")), normal, FetchStatus::Redirect, {}, {}},
        {"http address",
         QUrl(QStringLiteral("http://%1/ok").arg(server.authority())),
         normal,
         FetchStatus::InvalidAddress,
         {},
         {}},
        {"file address",
         QUrl(QStringLiteral("file:///etc/hostname")),
         normal,
         FetchStatus::InvalidAddress,
         {},
         {}},
        {"address with a password",
         QUrl(QStringLiteral("https://u:p@%1/ok").arg(server.authority())),
         normal,
         FetchStatus::InvalidAddress,
         {},
         {}},
        {"nobody listening",
         QUrl(QStringLiteral("https://127.0.0.1:%1/ok").arg(closedPort)),
         normal,
         FetchStatus::Network,
         {},
         {}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const FetchResult result = wait(HttpsClient::shared().get(row.url, row.limits));
        EXPECT_STREQ(nameOf(result.status), nameOf(row.status))
            << result.errorText.toStdString() << " status " << result.httpStatus;
        EXPECT_EQ(result.body, row.body);
        if (!row.finalPath.isEmpty()) {
            EXPECT_EQ(result.url.path(), row.finalPath);
        }
    }
    // The refused redirects were never followed: the other host and plain http saw no request, and
    // the endless loop stopped after the allowed hops.
    const std::string asked = server.requests().join(QLatin1Char(' ')).toStdString();
    // The four are the plain answer, /hop, /hop3 and /relative, each ending in one request for
    // /ok. A new row that reaches /ok changes this number.
    EXPECT_EQ(server.requests().count(QStringLiteral("/ok")), 4) << asked;
    // One first request plus one for each redirect followed, spread over the two addresses. The
    // /hop3 row follows three redirects (/hop2, /hop, /ok), so kMaxRedirects cannot drop below 3
    // without failing it.
    EXPECT_EQ(server.requests().count(QStringLiteral("/loop")) +
                  server.requests().count(QStringLiteral("/loop2")),
              1 + HttpsClient::kMaxRedirects)
        << asked;
}

TEST_F(HttpsFetch, ARedirectToAnotherPortOfTheHostIsRefused)
{
    // The second server uses the same trusted certificate, so a refusal here comes from the
    // changed port and not from the certificate.
    LocalHttpsServer other(*identities.trusted);
    ASSERT_TRUE(other.listen());
    other.route(QStringLiteral("/ok"), {200, "other server", true, false});
    LocalHttpsServer &server = *m_server;
    server.route(QStringLiteral("/ok"), {200, "hello", true, false});
    // Nothing has to listen on this port: the expected status is Redirect and not Network, so the
    // client must refuse the target before trying to connect to it.
    const QString defaultPortOfOther = QStringLiteral("https://127.0.0.1:443/ok");
    const struct {
        const char *name;
        QUrl target;
        FetchStatus status;
    } rows[] = {
        {"the same port", server.url(QStringLiteral("/ok")), FetchStatus::Ok},
        {"another port", other.url(QStringLiteral("/ok")), FetchStatus::Redirect},
        {"another port by name", QUrl(QStringLiteral("https://localhost:%1/ok").arg(other.port())),
         FetchStatus::Redirect},
        {"the default port", QUrl(defaultPortOfOther), FetchStatus::Redirect},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // The same path is registered again for each row, so the new target has to replace the one
        // from the row before.
        server.route(QStringLiteral("/hop"), LocalHttpsServer::redirectTo(row.target));
        const FetchResult result = wait(HttpsClient::shared().get(server.url(QStringLiteral("/hop")),
                                                                  {std::chrono::milliseconds(20000), 1000}));
        EXPECT_STREQ(nameOf(result.status), nameOf(row.status)) << result.errorText.toStdString();
        EXPECT_EQ(result.body, row.status == FetchStatus::Ok ? QByteArray("hello") : QByteArray());
    }
    EXPECT_TRUE(other.requests().isEmpty()) << other.requests().join(u' ').toStdString();
}

TEST_F(HttpsFetch, ServerWhoseCertificateIsNotTrustedIsRefused)
{
    LocalHttpsServer stranger(*identities.stranger);
    ASSERT_TRUE(stranger.listen());
    stranger.route(QStringLiteral("/ok"), {200, "hello", true, false});
    const FetchResult refused = wait(HttpsClient::shared().get(stranger.url(QStringLiteral("/ok"))));
    EXPECT_STREQ(nameOf(refused.status), "Certificate") << refused.errorText.toStdString();
    EXPECT_TRUE(refused.body.isEmpty());
    EXPECT_TRUE(stranger.requests().isEmpty()) << "no request goes out before the server is trusted";

    // Without the test's trust even the server that the other cases use is a stranger.
    HttpsClient::shared().setTrustedCertificatesForTesting({});
    // The route would answer 200, so Certificate can only come from the missing trust and not from
    // an absent page.
    m_server->route(QStringLiteral("/ok"), {200, "hello", true, false});
    EXPECT_STREQ(nameOf(wait(HttpsClient::shared().get(m_server->url(QStringLiteral("/ok")))).status),
                 "Certificate");
}

// A server without TLS fails the handshake before any certificate is seen: that is no
// certificate to distrust but no HTTPS at all, and it is told apart.
TEST_F(HttpsFetch, ServerThatSpeaksPlainHttpIsNotHttps)
{
    testsupport::PlainHttpServer plain;
    ASSERT_TRUE(plain.listen());
    const FetchResult refused =
        wait(HttpsClient::shared().get(QUrl(QStringLiteral("https://%1/ok").arg(plain.authority()))));
    EXPECT_STREQ(nameOf(refused.status), "NotHttps") << refused.errorText.toStdString();
    EXPECT_TRUE(refused.body.isEmpty()) << "the plain answer is never taken as the body";
    // This tells the case from a port where nobody listens, which ends as Network, and also shows
    // that the client did not try a second time.
    EXPECT_EQ(plain.answered(), 1) << "the handshake reached the server";
}

TEST_F(HttpsFetch, AbortEndsTheFetchOnceAsCancelled)
{
    // A route that stays silent leaves the fetch without a reply to end on, so abort() is what
    // ends it.
    m_server->route(QStringLiteral("/silent"), {200, {}, true, true});
    Fetch *fetch = HttpsClient::shared().get(m_server->url(QStringLiteral("/silent")));
    int ends = 0;
    // It starts as Ok so that Cancelled can only have come from the signal.
    FetchStatus status = FetchStatus::Ok;
    QObject::connect(fetch, &Fetch::finished, [&](const FetchResult &r) {
        ++ends;
        status = r.status;
    });
    // No event loop runs in this test, so finished must be emitted inside abort() itself. The
    // second call needs the Fetch to be still alive after that signal, so it must not be deleted
    // directly while the first call runs.
    fetch->abort();
    fetch->abort();
    EXPECT_EQ(ends, 1);
    EXPECT_STREQ(nameOf(status), "Cancelled");
}

TEST(Reachability, LoopbackHostsAreAlwaysReachableAndTheSeamAnswersOtherwise)
{
    for (const char *host : {"127.0.0.1", "localhost", "::1"})
        EXPECT_TRUE(platform::net::mayReachHost(QString::fromLatin1(host))) << host;
    // The replacement is asked even for a loopback address, which otherwise counts as reachable,
    // so it must take precedence over that rule.
    platform::net::setReachabilityForTesting([](const QString &) { return false; });
    EXPECT_FALSE(platform::net::mayReachHost(QStringLiteral("127.0.0.1")));
    // The replacement is not tied to this test's lifetime and would go on answering false in later
    // ones. The check above is an EXPECT, which does not return on failure, so this line is still
    // reached.
    platform::net::setReachabilityForTesting({});
}
