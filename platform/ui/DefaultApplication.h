// Whether the desktop names an application that opens a URL (its default handler for the scheme).
#pragma once

#include <QUrl>

#include <functional>

namespace platform::ui
{

// True when the desktop has a default application for the URL's scheme.
bool hasDefaultApplicationForURL(const QUrl &url);

// Test seam: while set, hasDefaultApplicationForURL answers through it.
void setDefaultApplicationQueryForTesting(std::function<bool(const QUrl &)> query);

} // namespace platform::ui
