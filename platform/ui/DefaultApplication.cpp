/*
 * Asks GIO whether the desktop has a default handler for a URL's scheme; a URL without a scheme
 * has none.
 */
#include "platform/ui/DefaultApplication.h"

#include <gio/gio.h>

namespace platform::ui
{

bool hasDefaultApplicationForURL(const QUrl &url)
{
    const QByteArray scheme = url.scheme().toLatin1();
    if (scheme.isEmpty())
        return false;
    GAppInfo *info = g_app_info_get_default_for_uri_scheme(scheme.constData());
    if (!info)
        return false;
    // The lookup hands over a reference, which must be given back.
    g_object_unref(info);
    return true;
}

} // namespace platform::ui
