// The desktop's list of recently used files (the XBEL file that file managers and launchers read),
// to which the program adds the documents it opens.
#pragma once

#include <QString>

namespace platform::ui
{

// The list's file in the user's data folder.
QString recentlyUsedFilePath();

// Adds (or refreshes) path in the list at listPath as used now by this program, with its type;
// false when the list could not be written.
bool addToRecentlyUsed(const QString &listPath, const QString &path, const QString &mimeType,
                       const QString &applicationName, const QString &exec);

} // namespace platform::ui
