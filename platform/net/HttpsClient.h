// Asynchronous HTTPS GET requests on the main thread, each with a time limit and a size limit.
// Only https addresses are fetched; certificate errors are never ignored; a redirect is followed
// only while it stays on https and on the host and port of the address first asked for.
#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>

#include <chrono>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

namespace platform::net
{

enum class FetchStatus {
    Ok,
    InvalidAddress, // not an https address with a host
    Network,        // no connection, host not found, connection reset, refused...
    Timeout,        // the whole request took longer than its time limit
    TooLarge,       // the body is (or announces to be) larger than the size limit
    Certificate,    // the server's certificate is not trusted or not for this host
    NotHttps,       // the TLS handshake failed without a certificate to judge: no HTTPS at the address
    Redirect,       // a redirect away from https or from the host, or too many of them
    HttpStatus,     // the server answered with a status other than 2xx
    Cancelled,      // abort() was called
};

struct FetchLimits {
    std::chrono::milliseconds timeLimit{30000};
    qint64 maxBytes = 1024 * 1024;
};

struct FetchResult {
    FetchStatus status = FetchStatus::Ok;
    QByteArray body;
    int httpStatus = 0;
    // Where the body came from, after the redirects that were followed.
    QUrl url;
    // The network stack's own description of a failure, for messages; empty on success.
    QString errorText;

    bool ok() const { return status == FetchStatus::Ok; }
};

// One request in flight. It ends exactly once, always on a later pass of the event loop than the
// call that started it, with finished(); then it deletes itself.
class Fetch : public QObject
{
    Q_OBJECT
  public:
    // Ends the request with FetchStatus::Cancelled unless it already ended.
    void abort();
    bool isFinished() const { return m_finished; }

  Q_SIGNALS:
    void finished(const platform::net::FetchResult &result);

  private:
    friend class HttpsClient;
    Fetch(QNetworkAccessManager *manager, const QUrl &url, const FetchLimits &limits,
          const QList<QSslCertificate> &extraTrust);
    void request(const QUrl &url);
    void fail(FetchStatus status);
    void finishLater(FetchStatus status);
    // False when the target is refused (pending status set); otherwise the next hop is on its way.
    bool followRedirect(const QUrl &target);
    void onMetaDataChanged();
    void onReadyRead();
    void onReplyFinished();
    void finish();

    QNetworkAccessManager *m_manager = nullptr;
    QSslConfiguration m_tls;
    QPointer<QNetworkReply> m_reply;
    QTimer *m_deadline = nullptr;
    QUrl m_url;
    FetchLimits m_limits;
    FetchResult m_result;
    FetchStatus m_pendingStatus = FetchStatus::Ok;
    // The handshake reached the server's certificate and found fault with it.
    bool m_certificateRefused = false;
    int m_redirects = 0;
    bool m_finished = false;
};

class HttpsClient : public QObject
{
    Q_OBJECT
  public:
    static constexpr int kMaxRedirects = 5;

    // The client of the main thread; made on first use.
    static HttpsClient &shared();

    // Starts a GET of url; connect to the answer's finished() (with a context object of the caller's,
    // so that a caller that goes first hears nothing). Never null.
    Fetch *get(const QUrl &url, const FetchLimits &limits = {});

    // Test seam: certificates trusted beside the system's authorities, for a server made by the test.
    void setTrustedCertificatesForTesting(const QList<QSslCertificate> &certificates)
    {
        m_extraTrust = certificates;
    }

  private:
    HttpsClient();
    QNetworkAccessManager *m_manager;
    QList<QSslCertificate> m_extraTrust;
};

// Whether url is an https address with a host (and nothing that would make it ambiguous: no user
// name or password).
bool isHttpsAddress(const QUrl &url);

} // namespace platform::net
