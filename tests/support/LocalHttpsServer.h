// A small HTTPS server on 127.0.0.1 for tests: a self-signed certificate made at test time with the
// openssl command, and canned answers by path. It runs on the test's own event loop, so a client in
// the same thread is served while the test waits for its answer.
#pragma once

#include <QByteArray>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <optional>

namespace testsupport
{

struct TestCertificate {
    QSslCertificate certificate;
    QSslKey key;

    // A new key and a certificate for the address 127.0.0.1, signed by itself; nullopt with the
    // reason when openssl is missing or fails.
    static std::optional<TestCertificate> make(QString *error)
    {
        // The folder and the key in it are deleted on return, so both files must be read into
        // memory before then.
        QTemporaryDir dir;
        if (!dir.isValid()) {
            *error = QStringLiteral("no temporary directory");
            return std::nullopt;
        }
        const QString keyPath = dir.filePath(QStringLiteral("key.pem"));
        const QString certPath = dir.filePath(QStringLiteral("cert.pem"));
        QProcess openssl;
        // Puts openssl's error output into what readAll returns, so the failure message below can
        // show it.
        openssl.setProcessChannelMode(QProcess::MergedChannels);
        // The key is left unencrypted, so it loads without a passphrase. The subject alternative
        // name carries the IP address, because clients match the address they connect to against
        // that entry.
        openssl.start(QStringLiteral("openssl"),
                      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                       QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                       QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                       QStringLiteral("-keyout"), keyPath, QStringLiteral("-out"), certPath,
                       QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                       QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                       QStringLiteral("subjectAltName=IP:127.0.0.1")});
        // The wait also fails when the program could not be started or takes over a minute;
        // errorString then supplies the reason that the output lacks.
        if (!openssl.waitForFinished(60000) || openssl.exitStatus() != QProcess::NormalExit ||
            openssl.exitCode() != 0) {
            *error = QStringLiteral("openssl failed: ") + QString::fromLocal8Bit(openssl.readAll()) +
                     openssl.errorString();
            return std::nullopt;
        }
        QFile keyFile(keyPath);
        QFile certFile(certPath);
        if (!keyFile.open(QIODevice::ReadOnly) || !certFile.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("openssl wrote no key or certificate");
            return std::nullopt;
        }
        // The key type given here has to match the elliptic-curve key requested above, or the key
        // reads as null.
        TestCertificate made{QSslCertificate(certFile.readAll(), QSsl::Pem),
                             QSslKey(keyFile.readAll(), QSsl::Ec, QSsl::Pem)};
        // These constructors report unreadable input only by yielding null objects.
        if (made.certificate.isNull() || made.key.isNull()) {
            *error = QStringLiteral("the key or certificate does not read back");
            return std::nullopt;
        }
        return made;
    }
};

// Two identities made once per test program: one that the client under test is told to trust, and a
// stranger. Null (with the reason) when they could not be made.
struct TestIdentities {
    std::optional<TestCertificate> trusted;
    std::optional<TestCertificate> stranger;
    QString error;

    // Check this before dereferencing either certificate; error holds the reason when it is false.
    bool ok() const { return trusted && stranger; }
    static const TestIdentities &shared()
    {
        // Built on the first call and kept for the program's lifetime. A failure is kept too, so
        // later callers get the same error without running openssl again.
        static const TestIdentities identities = [] {
            TestIdentities made;
            made.trusted = TestCertificate::make(&made.error);
            // The second is tried only after the first succeeded, so the first reason is not
            // overwritten.
            if (made.trusted)
                made.stranger = TestCertificate::make(&made.error);
            return made;
        }();
        return identities;
    }
};

// Each connection gets its own read buffer, and each complete request head is logged and then
// answered from the routes. Everything happens in the event loop, so a test that blocks without
// running it gets no answer.
class LocalHttpsServer
{
  public:
    struct Response {
        Response() = default;
        // Needed because the default member values do not let a call such as Response(404, "not
        // here") pick its fields by itself while keeping the remaining defaults explicit.
        Response(int status, QByteArray body, bool sendLength = true, bool hang = false)
            : status(status), body(std::move(body)), sendLength(sendLength), hang(hang)
        {
        }

        int status = 200;
        QByteArray body;
        QList<std::pair<QByteArray, QByteArray>> headers;
        // Without a length the body ends where the server closes the connection.
        bool sendLength = true;
        // Accept the request and never answer it.
        bool hang = false;
    };

    explicit LocalHttpsServer(const TestCertificate &identity)
    {
        // The identity must be in place before listening, since the handshake of each connection
        // uses it. VerifyNone means that clients are not asked for a certificate.
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setLocalCertificate(identity.certificate);
        tls.setPrivateKey(identity.key);
        tls.setPeerVerifyMode(QSslSocket::VerifyNone);
        m_server.setSslConfiguration(tls);
        QObject::connect(&m_server, &QTcpServer::pendingConnectionAvailable, &m_server, [this] {
            // Empties the queue, so connections that arrived together are all served.
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                serve(socket);
        });
    }

    // With no port given the system picks a free one, so port, authority and url are useful only
    // after this has succeeded.
    bool listen() { return m_server.listen(QHostAddress::LocalHost); }
    quint16 port() const { return m_server.serverPort(); }
    QString authority() const { return QStringLiteral("127.0.0.1:%1").arg(port()); }
    QUrl url(const QString &path) const { return QUrl(QStringLiteral("https://") + authority() + path); }

    // Setting a path again replaces its earlier answer. The path must match the request exactly,
    // including any query.
    void route(const QString &path, Response response) { m_routes.insert(path, std::move(response)); }
    void clearRoutes() { m_routes.clear(); }
    // Paths in the order they were asked for.
    const QStringList &requests() const { return m_requests; }

    static Response redirectTo(const QUrl &target)
    {
        Response response;
        response.status = 302;
        // The encoded form keeps the header plain ASCII, with special characters percent-escaped.
        response.headers.append({QByteArray("Location"), target.toEncoded()});
        return response;
    }

  private:
    void serve(QTcpSocket *socket)
    {
        // A request may arrive in several pieces, so the bytes outlive one readyRead call. The
        // buffer is freed with its socket.
        auto *buffer = new QByteArray;
        QObject::connect(socket, &QObject::destroyed, [buffer] { delete buffer; });
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            buffer->append(socket->readAll());
            qsizetype end;
            // A blank line ends a head. Only heads are parsed, so requests are expected to have no
            // body.
            while ((end = buffer->indexOf("\r\n\r\n")) >= 0) {
                const QByteArray head = buffer->left(end);
                buffer->remove(0, end + 4);
                // "GET /a HTTP/1.1" splits into three parts, and the path "/a" is the second.
                const QList<QByteArray> requestLine = head.left(head.indexOf("\r\n")).split(' ');
                const QString path =
                    requestLine.size() >= 2 ? QString::fromLatin1(requestLine[1]) : QString();
                // Recorded before the answer is chosen, so unknown paths and requests left hanging
                // are listed too.
                m_requests.append(path);
                answer(socket, m_routes.value(path, Response(404, "not here")));
            }
        });
        // Deletion is put off until control returns to the event loop, because the signal comes
        // from within the socket's own code.
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

    static void answer(QTcpSocket *socket, const Response &response)
    {
        // The connection stays open, so the client keeps waiting until it gives up; useful for
        // testing timeouts.
        if (response.hang)
            return;
        QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + " Answer\r\n";
        for (const auto &[name, value] : response.headers)
            out += name + ": " + value + "\r\n";
        if (response.sendLength)
            out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
        out += "Connection: close\r\n\r\n" + response.body;
        socket->write(out);
        // Closes only after the pending bytes are written, so the body is not cut off.
        socket->disconnectFromHost();
    }

    QSslServer m_server;
    QHash<QString, Response> m_routes;
    QStringList m_requests;
};

// A server on 127.0.0.1 that speaks plain HTTP: whatever it is sent, it answers with a page, as a
// web server on a port without TLS does.
class PlainHttpServer
{
  public:
    bool listen()
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    socket->readAll();
                    ++m_answered;
                    socket->write("HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: close\r\n\r\nhello");
                    socket->disconnectFromHost();
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        return m_server.listen(QHostAddress::LocalHost);
    }
    QString authority() const { return QStringLiteral("127.0.0.1:%1").arg(m_server.serverPort()); }
    int answered() const { return m_answered; }

  private:
    QTcpServer m_server;
    int m_answered = 0;
};

} // namespace testsupport
