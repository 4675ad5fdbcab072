// Whether the desktop names an application that opens a URL (its default handler for the scheme).
#pragma once

#include <QUrl>

namespace platform::ui
{

// True when the desktop has a default application for the URL's scheme.
bool hasDefaultApplicationForURL(const QUrl &url);

} // namespace platform::ui
