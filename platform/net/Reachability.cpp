/*
 * Answers whether a request to a host is worth starting by trying three sources in a fixed order:
 * an installed replacement answer, the loopback test and then the system's network information.
 * The first one that applies decides.
 */
#include "platform/net/Reachability.h"

#include <QHostAddress>
#include <QNetworkInformation>

namespace platform::net
{

namespace
{

std::function<bool(const QString &)> &reachabilitySeam()
{
    static std::function<bool(const QString &)> seam;
    return seam;
}

bool isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

QNetworkInformation *networkInformation()
{
    static bool tried = false;
    if (!tried) {
        // Set before the load, so a backend that fails to load is not tried again on the next
        // call.
        tried = true;
        QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
    }
    QNetworkInformation *information = QNetworkInformation::instance();
    return information && information->supports(QNetworkInformation::Feature::Reachability) ? information
                                                                                            : nullptr;
}

} // namespace

bool mayReachHost(const QString &host)
{
    if (reachabilitySeam())
        return reachabilitySeam()(host);
    if (isLoopbackHost(host))
        return true;
    const QNetworkInformation *information = networkInformation();
    // Only a definite Disconnected answers false; an unknown state or a purely local network still
    // lets the request try.
    return !information || information->reachability() != QNetworkInformation::Reachability::Disconnected;
}

void setReachabilityForTesting(std::function<bool(const QString &)> answer)
{
    reachabilitySeam() = std::move(answer);
}

} // namespace platform::net
