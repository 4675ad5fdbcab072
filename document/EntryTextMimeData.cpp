/*
 * Offers one text selection under several formats at once, each built only when a receiver asks
 * for it. Requests arrive in retrieveData, which tries the attachment's formats first, then RTFD,
 * then the inherited data. Both file-name formats go through writeAttachmentFile, which makes a
 * single attempt and leaves the result in m_path. A non-empty m_path therefore means a complete
 * file that the destructor or discardFile still has to hand on or delete.
 */
#include "document/EntryTextMimeData.h"

#include "base/String2File.h"
#include "base/TemporaryFile.h"
#include "platform/text/RichText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QSaveFile>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>

namespace
{

const QString kUriList = QStringLiteral("text/uri-list");
const QString kGnomeCopiedFiles = QStringLiteral("x-special/gnome-copied-files");

// A path extension as the platform sees one: after the last dot, which neither starts nor ends the name.
bool hasPathExtension(const QString &name)
{
    // "a.txt" has one (dot 1 of 5 characters); ".profile" (dot 0) and "notes." (dot 5 of 6) have
    // none.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 && dot + 1 < name.size();
}

// Without the temporary directory's keeper (gone with its test), the file goes at once.
void removeUntracked(const QString &path)
{
    if (QFileInfo(path).isDir())
        QDir(path).removeRecursively();
    else
        QFile::remove(path);
}

} // namespace

// m_useShared records at construction that no keeper was given. m_temporaryFiles is a QPointer and
// turns null when its keeper is destroyed, so a later null alone could not tell "use the shared
// one" from "the keeper is gone".
EntryTextMimeData::EntryTextMimeData(QMimeData *inherited, const QTextDocumentFragment &selection,
                                     std::optional<platform::text::FileWrapper> attachment,
                                     TemporaryFile *temporaryFiles, double lifetime)
    : m_inherited(inherited), m_selection(selection), m_attachment(std::move(attachment)),
      m_temporaryFiles(temporaryFiles), m_useShared(temporaryFiles == nullptr), m_lifetime(lifetime)
{
    // A directory has no single run of bytes to offer, so its content type stays empty and only
    // the file-name formats stand for it.
    if (m_attachment && !m_attachment->isDirectory) {
        const QMimeType type =
            QMimeDatabase().mimeTypeForFileNameAndData(m_attachment->fileName, m_attachment->contents);
        // The default type only says that nothing was recognised, so it is not offered.
        if (type.isValid() && !type.isDefault())
            m_contentType = type.name();
    }
}

EntryTextMimeData::~EntryTextMimeData()
{
    if (m_path.isEmpty())
        return;
    // A receiver that read the path just now may still be copying: the file stays a while longer.
    TemporaryFile *files = m_useShared ? TemporaryFile::sharedInstance() : m_temporaryFiles.data();
    if (files)
        files->track(m_path, m_lifetime);
    else
        removeUntracked(m_path);
}

void EntryTextMimeData::discardFile()
{
    // Set even when no file exists yet: a later request then finds the attempt spent and m_path
    // empty, and gets nothing.
    m_writeTried = true;
    if (m_path.isEmpty())
        return;
    // Clearing m_path first keeps the destructor from tracking a file that is already deleted.
    const QString path = std::exchange(m_path, QString());
    TemporaryFile *files = m_useShared ? TemporaryFile::sharedInstance() : m_temporaryFiles.data();
    if (files)
        files->removeNow(path);
    else
        removeUntracked(path);
}

QString EntryTextMimeData::rtfdMimeType()
{
    return QStringLiteral("application/x-quillmarigold-rtfd");
}

QStringList EntryTextMimeData::attachmentFormats() const
{
    QStringList formats;
    if (!m_attachment)
        return formats;
    if (!m_contentType.isEmpty())
        formats << m_contentType;
    formats << kUriList << kGnomeCopiedFiles;
    return formats;
}

// Listing writes no file, so a file-name format can be listed and still yield nothing if the write
// fails later.
QStringList EntryTextMimeData::formats() const
{
    QStringList all = attachmentFormats();
    all << rtfdMimeType();
    if (m_inherited) {
        for (const QString &format : m_inherited->formats()) {
            if (!all.contains(format))
                all << format;
        }
    }
    return all;
}

bool EntryTextMimeData::hasFormat(const QString &mimeType) const
{
    return formats().contains(mimeType);
}

bool EntryTextMimeData::writeAttachmentFile() const
{
    // A failed attempt is remembered too and is not repeated.
    if (m_writeTried)
        return !m_path.isEmpty();
    m_writeTried = true;
    TemporaryFile *files = m_useShared ? TemporaryFile::sharedInstance() : m_temporaryFiles.data();
    if (!files || !m_attachment)
        return false;
    const QString directory = files->getTemporaryDirectory();
    if (directory.isEmpty())
        return false;
    QString name = m_attachment->fileName;
    if (name.isEmpty())
        name = QStringLiteral("Attachment");
    // The name is picked and created in one step, so nothing else can slip in under it.
    const std::optional<QString> created = createUniqueFileSystemEntry(
        name, directory, hasPathExtension(name),
        m_attachment->isDirectory ? FileSystemEntryKind::Directory : FileSystemEntryKind::File);
    if (!created)
        return false;
    const QString path = directory + QLatin1Char('/') + *created;
    bool written = false;
    if (m_attachment->isDirectory) {
        // The reserved (empty, private) directory makes way for the written one.
        written = QDir().rmdir(path) && platform::text::writeFileWrapperToDisk(*m_attachment, path);
        // A failed write may leave part of the tree behind, and a failed rmdir leaves the reserved
        // directory.
        if (!written && QFileInfo::exists(path))
            QDir(path).removeRecursively();
    } else {
        // QSaveFile replaces the reserved empty file only on commit; after a failure that empty
        // file is still there and must be removed.
        QSaveFile file(path);
        written = file.open(QIODevice::WriteOnly) &&
                  file.write(m_attachment->contents) == m_attachment->contents.size() && file.commit();
        if (!written)
            QFile::remove(path);
    }
    if (written) {
        m_path = path;
        if (m_written)
            m_written(path);
    }
    return written;
}

QVariant EntryTextMimeData::retrieveData(const QString &mimeType, QMetaType type) const
{
    if (m_attachment) {
        if (mimeType == kUriList) {
            if (!writeAttachmentFile())
                return {};
            return QByteArray(QUrl::fromLocalFile(m_path).toEncoded() + "\r\n");
        }
        if (mimeType == kGnomeCopiedFiles) {
            if (!writeAttachmentFile())
                return {};
            return QByteArray("copy\n" + QUrl::fromLocalFile(m_path).toEncoded());
        }
        if (!m_contentType.isEmpty() && mimeType == m_contentType)
            return m_attachment->contents;
    }
    if (mimeType == rtfdMimeType()) {
        // The RTFD is kept after the first request, as the selection does not change.
        if (m_rtfd.isEmpty()) {
            QTextDocument document;
            QTextCursor(&document).insertFragment(m_selection);
            m_rtfd = platform::text::writeRtfd(document);
        }
        return m_rtfd;
    }
    if (m_inherited && m_inherited->hasFormat(mimeType))
        return m_inherited->data(mimeType);
    return QMimeData::retrieveData(mimeType, type);
}
