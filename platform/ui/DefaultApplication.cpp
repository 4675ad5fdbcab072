/*
 * Asks GIO, the desktop's application registry, for a scheme's default handler, and starts
 * applications by desktop entry.
 */
#include "platform/ui/DefaultApplication.h"

#include <gio/gdesktopappinfo.h>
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
    // The lookup hands over a reference that must be released, though only its existence matters.
    g_object_unref(info);
    return true;
}

bool launchDesktopEntry(const QString &desktopId)
{
    const QByteArray id = desktopId.toUtf8();
    GDesktopAppInfo *info = g_desktop_app_info_new(id.constData());
    if (!info)
        return false;
    GError *error = nullptr;
    // No files and no launch context are passed; error is set only on failure.
    const bool launched = g_app_info_launch(G_APP_INFO(info), nullptr, nullptr, &error);
    if (error)
        g_error_free(error);
    g_object_unref(info);
    return launched;
}

} // namespace platform::ui
