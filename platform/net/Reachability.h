// Whether a host can be reached at all, before a request is made for it. The system's network
// information is asked where a backend exists; when there is none, or it does not know, the host
// counts as reachable and the request's own failure tells.
#pragma once

#include <QString>

#include <functional>

namespace platform::net
{

// False only when the system knows that it has no network (loopback hosts are always reachable).
bool mayReachHost(const QString &host);

// Test seam: while set, mayReachHost answers what this returns.
void setReachabilityForTesting(std::function<bool(const QString &host)> answer);

} // namespace platform::net
