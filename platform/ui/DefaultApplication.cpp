#include "platform/ui/DefaultApplication.h"

#include <gio/gio.h>

namespace platform::ui
{

namespace
{

std::function<bool(const QUrl &)> &testQuery()
{
    static std::function<bool(const QUrl &)> query;
    return query;
}

} // namespace

bool hasDefaultApplicationForURL(const QUrl &url)
{
    if (testQuery())
        return testQuery()(url);
    const QByteArray scheme = url.scheme().toLatin1();
    if (scheme.isEmpty())
        return false;
    GAppInfo *info = g_app_info_get_default_for_uri_scheme(scheme.constData());
    if (!info)
        return false;
    g_object_unref(info);
    return true;
}

void setDefaultApplicationQueryForTesting(std::function<bool(const QUrl &)> query)
{
    testQuery() = std::move(query);
}

} // namespace platform::ui
