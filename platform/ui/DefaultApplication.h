// Whether the desktop names an application that opens a URL (its default handler for the scheme), and
// starting an application by its desktop entry.
#pragma once

#include <QString>
#include <QUrl>

namespace platform::ui
{

// True when the desktop has a default application for the URL's scheme.
bool hasDefaultApplicationForURL(const QUrl &url);
// Starts the application of the desktop entry with this id (as "org.gnome.seahorse.Application.desktop",
// looked up in the desktop's application folders) as its entry says; false when there is no such entry
// or it does not start.
bool launchDesktopEntry(const QString &desktopId);

} // namespace platform::ui
