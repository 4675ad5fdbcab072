/*
 * Runs one GET per Fetch object over https and reports the outcome through a single finished()
 * signal. The constructor checks the address and starts a deadline; request() then wires a reply
 * whose signals collect the body and end in onReplyFinished(). That either starts the next
 * redirect hop on the same origin or settles the status and calls finish(), after which the object
 * deletes itself. m_pendingStatus ties the paths together: it stays Ok until the first failure,
 * and later ones do not overwrite it.
 */
#include "platform/net/HttpsClient.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QTimer>

namespace platform::net
{

bool isHttpsAddress(const QUrl &url)
{
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty() &&
           url.userInfo().isEmpty();
}

namespace
{

// The same origin: another port of a host may be another server altogether.
bool sameHost(const QUrl &a, const QUrl &b)
{
    // An address without a port counts as 443, so leaving the port out and writing 443 match,
    // while 8443 does not.
    return a.scheme() == b.scheme() && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
           a.port(443) == b.port(443);
}

bool isSuccessStatus(int status)
{
    return status >= 200 && status < 300;
}

// A redirect that was not followed (the network stack stops at its limit and hands it over).
bool isRedirectStatus(int status)
{
    return status >= 300 && status < 400;
}

FetchStatus statusOfHttp(int status)
{
    if (isSuccessStatus(status))
        return FetchStatus::Ok;
    return isRedirectStatus(status) ? FetchStatus::Redirect : FetchStatus::HttpStatus;
}

} // namespace

Fetch::Fetch(QNetworkAccessManager *manager, const QUrl &url, const FetchLimits &limits,
             const QList<QSslCertificate> &extraTrust)
    : m_manager(manager), m_url(url), m_limits(limits)
{
    m_result.url = url;
    if (!isHttpsAddress(url)) {
        // Queued rather than emitted here, because nobody can have connected to finished() while
        // the constructor runs.
        finishLater(FetchStatus::InvalidAddress);
        return;
    }
    m_tls = QSslConfiguration::defaultConfiguration();
    m_tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!extraTrust.isEmpty())
        m_tls.addCaCertificates(extraTrust);

    // Without a limit of its own a silent server would hold the request for ever; the network
    // stack's transfer timeout restarts with every byte, so a trickling server would too.
    m_deadline = new QTimer(this);
    m_deadline->setSingleShot(true);
    connect(m_deadline, &QTimer::timeout, this, [this] { fail(FetchStatus::Timeout); });
    // Started once and not restarted by request(), so the limit covers all redirect hops together.
    m_deadline->start(m_limits.timeLimit);
    request(url);
}

void Fetch::request(const QUrl &url)
{
    QNetworkRequest request(url);
    // Redirects are followed here, hop by hop, after each target was looked at.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // The manager is shared between fetches, so without these two settings cookies from one fetch
    // would travel with another.
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setSslConfiguration(m_tls);

    m_result.url = url;
    m_result.body.clear();
    // Cleared for each hop, since onReplyFinished() uses it to tell a refused certificate from a
    // server that does not speak TLS.
    m_certificateRefused = false;
    m_reply = m_manager->get(request);
    connect(m_reply, &QNetworkReply::metaDataChanged, this, &Fetch::onMetaDataChanged);
    connect(m_reply, &QNetworkReply::readyRead, this, &Fetch::onReadyRead);
    connect(m_reply, &QNetworkReply::finished, this, &Fetch::onReplyFinished);
    // The errors are only noted, never ignored: an error that nobody ignores ends the handshake.
    connect(m_reply, &QNetworkReply::sslErrors, this, [this] { m_certificateRefused = true; });
}

void Fetch::abort()
{
    fail(FetchStatus::Cancelled);
}

void Fetch::finishLater(FetchStatus status)
{
    m_pendingStatus = status;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // abort() may have finished the fetch before this queued call runs.
            if (!m_finished)
                finish();
        },
        Qt::QueuedConnection);
}

void Fetch::fail(FetchStatus status)
{
    if (m_finished)
        return;
    // Must be set before the abort below: that runs onReplyFinished() synchronously, which would
    // otherwise record Cancelled for a timeout or an oversized body.
    if (m_pendingStatus == FetchStatus::Ok)
        m_pendingStatus = status;
    if (m_reply && m_reply->isRunning()) {
        // Emits finished() at once, which ends this request through onReplyFinished().
        m_reply->abort();
        // By now m_reply is null again, so going on would call finish() a second time.
        return;
    }
    // A reply that is still held but no longer running is left to onReplyFinished(), which
    // finishes the fetch itself.
    if (!m_reply)
        finish();
}

void Fetch::onMetaDataChanged()
{
    if (isRedirectStatus(m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt()))
        return;
    bool known = false;
    // A missing or unreadable length leaves known false; the count in onReadyRead() then decides
    // alone.
    const qint64 announced = m_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
    if (known && announced > m_limits.maxBytes)
        fail(FetchStatus::TooLarge);
}

void Fetch::onReadyRead()
{
    if (m_finished || m_pendingStatus != FetchStatus::Ok)
        return;
    // With a limit of 100 and 60 bytes held, room is 40 and up to 41 are read: a total of 100
    // passes, 101 fails. Room cannot go negative, because exceeding the limit sets a status that
    // stops further reads.
    const qint64 room = m_limits.maxBytes - m_result.body.size();
    // One byte more than fits is enough to know that the body is too large.
    m_result.body += m_reply->read(room + 1);
    if (m_result.body.size() > m_limits.maxBytes)
        fail(FetchStatus::TooLarge);
}

void Fetch::onReplyFinished()
{
    if (m_finished)
        return;
    // Takes what is still buffered in the reply. If this exceeds the limit, fail() only records
    // TooLarge, as the reply has stopped running, and the code below finishes.
    if (m_pendingStatus == FetchStatus::Ok)
        onReadyRead();
    QNetworkReply *reply = m_reply;
    m_result.httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (m_pendingStatus == FetchStatus::Ok) {
        if (reply->error() == QNetworkReply::NoError && isRedirectStatus(m_result.httpStatus)) {
            const QVariant target = reply->attribute(QNetworkRequest::RedirectionTargetAttribute);
            // The old reply is let go first because followRedirect() puts the next one in m_reply;
            // deletion is deferred as this runs inside its signal.
            reply->disconnect(this);
            reply->deleteLater();
            m_reply = nullptr;
            if (target.isValid() && followRedirect(target.toUrl()))
                return;
            finish();
            return;
        }
        switch (reply->error()) {
        case QNetworkReply::NoError:
            m_pendingStatus = statusOfHttp(m_result.httpStatus);
            break;
        case QNetworkReply::SslHandshakeFailedError:
            // A server that answers in plain HTTP fails the handshake before any certificate.
            m_pendingStatus = m_certificateRefused ? FetchStatus::Certificate : FetchStatus::NotHttps;
            break;
        // Reached only when something other than fail() cancelled the reply.
        case QNetworkReply::OperationCanceledError:
            m_pendingStatus = FetchStatus::Cancelled;
            break;
        case QNetworkReply::TimeoutError:
            m_pendingStatus = FetchStatus::Timeout;
            break;
        case QNetworkReply::TooManyRedirectsError:
        case QNetworkReply::InsecureRedirectError:
            m_pendingStatus = FetchStatus::Redirect;
            break;
        default:
            // An error with status 404 becomes HttpStatus; with no status at all (0), or a 200
            // whose transfer broke off, it becomes Network.
            m_pendingStatus = m_result.httpStatus != 0 && !isSuccessStatus(m_result.httpStatus)
                                  ? statusOfHttp(m_result.httpStatus)
                                  : FetchStatus::Network;
            break;
        }
        if (m_pendingStatus != FetchStatus::Ok)
            m_result.errorText = reply->errorString();
    }
    reply->disconnect(this);
    reply->deleteLater();
    m_reply = nullptr;
    finish();
}

bool Fetch::followRedirect(const QUrl &target)
{
    // A relative target is resolved against the current hop, but its origin is compared with the
    // address first asked for.
    const QUrl next = m_result.url.resolved(target);
    if (++m_redirects > HttpsClient::kMaxRedirects || !isHttpsAddress(next) || !sameHost(next, m_url)) {
        m_result.errorText = next.toDisplayString();
        m_pendingStatus = FetchStatus::Redirect;
        return false;
    }
    request(next);
    return true;
}

void Fetch::finish()
{
    // Set before the signal, so that a receiver calling abort() changes nothing.
    m_finished = true;
    if (m_deadline)
        m_deadline->stop();
    m_result.status = m_pendingStatus;
    // A failed fetch hands over no partial body.
    if (!m_result.ok())
        m_result.body.clear();
    Q_EMIT finished(m_result);
    deleteLater();
}

HttpsClient::HttpsClient() : m_manager(new QNetworkAccessManager(this))
{
    m_manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

HttpsClient &HttpsClient::shared()
{
    // Never deleted, so the network manager is not torn down during static destruction. It belongs
    // to the thread that calls this first.
    static HttpsClient *client = new HttpsClient;
    return *client;
}

Fetch *HttpsClient::get(const QUrl &url, const FetchLimits &limits)
{
    // The Fetch has no parent and deletes itself after finished(), so the caller must not delete
    // it or keep the pointer beyond that signal.
    return new Fetch(m_manager, url, limits, m_extraTrust);
}

} // namespace platform::net
