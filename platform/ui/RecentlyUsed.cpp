#include "platform/ui/RecentlyUsed.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <glib.h>

#include <memory>

namespace platform::ui
{

QString recentlyUsedFilePath()
{
    std::unique_ptr<gchar, decltype(&g_free)> path(
        g_build_filename(g_get_user_data_dir(), "recently-used.xbel", nullptr), &g_free);
    return QFile::decodeName(path.get());
}

bool addToRecentlyUsed(const QString &listPath, const QString &path, const QString &mimeType,
                       const QString &applicationName, const QString &exec)
{
    const QByteArray listName = QFile::encodeName(listPath);
    const QByteArray fileName = QFile::encodeName(path);
    std::unique_ptr<gchar, decltype(&g_free)> uri(g_filename_to_uri(fileName.constData(), nullptr, nullptr),
                                                  &g_free);
    if (!uri)
        return false;
    std::unique_ptr<GBookmarkFile, decltype(&g_bookmark_file_free)> list(g_bookmark_file_new(),
                                                                         &g_bookmark_file_free);
    GError *error = nullptr;
    // A list that is not there yet is made; one that cannot be read is left alone, never replaced
    // by a list of one.
    if (!g_bookmark_file_load_from_file(list.get(), listName.constData(), &error)) {
        const bool missing = g_error_matches(error, G_FILE_ERROR, G_FILE_ERROR_NOENT);
        g_clear_error(&error);
        if (!missing)
            return false;
    }
    g_bookmark_file_set_mime_type(list.get(), uri.get(), mimeType.toUtf8().constData());
    // Registers the program for the file and stamps it as used now.
    g_bookmark_file_add_application(list.get(), uri.get(), applicationName.toUtf8().constData(),
                                    exec.toUtf8().constData());
    QDir().mkpath(QFileInfo(listPath).path());
    const bool written = g_bookmark_file_to_file(list.get(), listName.constData(), &error);
    g_clear_error(&error);
    return written;
}

} // namespace platform::ui
