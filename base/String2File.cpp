/*
 * Turns a title into one path component that fits a directory's name limit, and can claim that
 * name on disk. SafeName splits, cleans and measures the title once in its constructor; candidate
 * then builds the plain or numbered form from the pieces. Both naming functions count up from 0
 * until a form is accepted or the suffix outgrows the room: one looks for a free name, the other
 * tries to create it and lets the file system decide. The line splitter at the end is independent
 * of them.
 */
#include "base/String2File.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// Used when the limit query answers -1, whether for no limit or for a failure.
constexpr long kNoLimitNameMax = 255;
constexpr long kSmallestNameMax = 13;

long pathconfNameMax(const QByteArray &directoryPath)
{
    return pathconf(directoryPath.constData(), _PC_NAME_MAX);
}

// Cuts UTF-8 bytes to at most maxBytes, moving back to the start of a character that would be split.
QByteArray cutAtCharacter(const QByteArray &utf8, qsizetype maxBytes)
{
    if (maxBytes <= 0)
        return QByteArray();
    if (utf8.size() <= maxBytes)
        return utf8;
    // utf8[end] is the first byte dropped; if it continues a character, that character began
    // earlier and must go whole. Cutting "aé" (61 C3 A9) to 2 bytes finds A9, steps back to C3 and
    // leaves "a".
    qsizetype end = maxBytes;
    while (end > 0 && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80)
        --end;
    return utf8.left(end);
}

// The pieces of one safe name; candidate(m) forms the plain name for m = 0, else the name with "_m".
class SafeName
{
  public:
    SafeName(const QString &name, const QString &directory, bool hasExtension, NameMaxQuery nameMax)
    {
        QString base = name;
        if (hasExtension) {
            // The extension follows the last dot of the last path component; a dot that starts the
            // component, or ends it, does not make one.
            const qsizetype componentStart = name.lastIndexOf(QLatin1Char('/')) + 1;
            const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
            // "archive.tar.gz" splits into "archive.tar" and "gz"; ".profile" and "notes." have no
            // extension, nor does "a.b/c", whose dot lies in an earlier component. The extension
            // therefore cannot contain a slash, and only the base needs the replacements below.
            if (dot > componentStart && dot + 1 < name.size()) {
                m_extension = name.mid(dot + 1).toUtf8();
                base = name.left(dot);
            }
        }
        base.replace(QLatin1Char('/'), QLatin1Char(':'));
        if (base.startsWith(QLatin1Char('.')))
            base[0] = QLatin1Char('_');
        if (base.isEmpty())
            base = QStringLiteral("_");

        m_directoryPath = QFile::encodeName(directory);
        long limit = (nameMax ? nameMax : pathconfNameMax)(m_directoryPath);
        if (limit == -1)
            limit = kNoLimitNameMax;
        else if (limit < 14)
            limit = kSmallestNameMax;
        // Bytes left for base and suffix, one short of the limit: 255 with extension "txt" gives
        // 255 - 4 - 1 = 250. An extension that is too long makes this zero or negative, the cut
        // then returns nothing and fits() is false.
        m_room = limit - (m_extension.isEmpty() ? 0 : m_extension.size() + 1) - 1;
        m_base = cutAtCharacter(base.toUtf8(), m_room);
    }

    // No base of even one byte fits beside the extension (or a multi-byte first character does not).
    bool fits() const { return !m_base.isEmpty(); }

    // Empty when the suffix itself no longer fits.
    QByteArray candidate(int m) const
    {
        QByteArray base = m_base;
        if (m > 0) {
            const QByteArray suffix = "_" + QByteArray::number(m);
            if (suffix.size() > m_room)
                return QByteArray();
            // The base gives way to the suffix, so the full name stays within the limit: a
            // 250-byte base in a room of 250 is cut to 248 for "_1" and to 247 for "_10".
            if (base.size() + suffix.size() > m_room)
                base = cutAtCharacter(base, m_room - suffix.size());
            base += suffix;
        }
        if (!m_extension.isEmpty())
            base += "." + m_extension;
        return base;
    }

    QByteArray pathOf(const QByteArray &candidate) const { return m_directoryPath + "/" + candidate; }

  private:
    QByteArray m_directoryPath;
    QByteArray m_extension;
    QByteArray m_base;
    qsizetype m_room = 0;
};

// lstat sees a link itself, so a dangling one counts as taken. Any failure of the call counts as
// nothing there.
bool somethingExistsAt(const QByteArray &path)
{
    struct stat st;
    return lstat(path.constData(), &st) == 0;
}

} // namespace

QString fileSystemStringForDirectory(const QString &name, const QString &directory, bool unique,
                                     bool hasExtension, NameMaxQuery nameMax)
{
    const SafeName safe(name, directory, hasExtension, nameMax);
    if (!safe.fits())
        return QString();
    // Without unique the first pass returns. Otherwise the loop ends at a free name or when the
    // suffix no longer fits: a room of 2 allows "_1" to "_9" and gives up at "_10".
    for (int m = 0;; ++m) {
        const QByteArray candidate = safe.candidate(m);
        if (candidate.isEmpty())
            return QString();
        if (!unique || !somethingExistsAt(safe.pathOf(candidate)))
            return QString::fromUtf8(candidate);
    }
}

std::optional<QString> createUniqueFileSystemEntry(const QString &name, const QString &directory,
                                                   bool hasExtension, FileSystemEntryKind kind,
                                                   NameMaxQuery nameMax)
{
    const SafeName safe(name, directory, hasExtension, nameMax);
    if (!safe.fits())
        return std::nullopt;
    for (int m = 0;; ++m) {
        const QByteArray candidate = safe.candidate(m);
        if (candidate.isEmpty())
            return std::nullopt;
        const QByteArray path = safe.pathOf(candidate);
        bool created = false;
        if (kind == FileSystemEntryKind::File) {
            // O_EXCL makes the existence check and the creation one step, and fails with EEXIST
            // even on a dangling link. The descriptor is closed at once, as the caller gets just
            // the name.
            const int fd = open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            created = fd >= 0;
            if (created)
                close(fd);
        } else {
            created = mkdir(path.constData(), 0700) == 0;
        }
        if (created)
            return QString::fromUtf8(candidate);
        // errno still belongs to the failed open or mkdir, because close runs only after a
        // success. Errors such as a missing directory would recur for each suffix, so they end the
        // search.
        if (errno != EEXIST)
            return std::nullopt;
    }
}

// For "a\r\n\nb" the pair ends "a", the next line feed ends an empty line, and "b" is added after
// the loop, giving "a", "", "b".
QStringList componentsSeparatedByNewline(const QString &text)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = text.at(i).unicode();
        if (c != u'\n' && c != u'\r' && c != 0x0085 && c != 0x2028 && c != 0x2029)
            continue;
        lines.append(text.mid(start, i - start));
        if (c == u'\r' && i + 1 < size && text.at(i + 1) == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    // Text ending in a break leaves start equal to size, so no empty last line is added.
    if (start < size)
        lines.append(text.mid(start));
    return lines;
}
