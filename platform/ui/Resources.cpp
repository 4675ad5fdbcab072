/*
 * Turns resource names into file paths, and those paths into texts, icons and sounds. The look-ups
 * go through Resources::pathFor, which asks directory() for the folder each time. The string table
 * and the icons stay in one process-wide state after their first use, and setDirectory drops both,
 * so a change of folder reaches later look-ups. A string file is decoded first and then parsed by
 * hand, giving either the whole table or an error with its line. No lock guards the shared state,
 * so callers have to stay on one thread.
 */
#include "platform/ui/Resources.h"

#include "platform/cf/HexDigit.h"

#include <canberra.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace platform::ui
{

namespace
{

// An unset `strings` means the table was not tried yet, while an empty table means it was tried
// and gave nothing. In `images` a null icon likewise records a name that was looked up without
// success.
struct ResourceState {
    QString explicitDirectory;
    std::optional<QHash<QString, QString>> strings;
    QHash<QString, QIcon> images;
    std::function<void()> beepHandler;
    std::function<void(const QString &)> soundPlayer;
};

// The state is built on the first call, so it is ready even for code that runs during static
// initialisation.
ResourceState &state()
{
    static ResourceState s;
    return s;
}

// --- string table -------------------------------------------------------------------------------

class StringTableParser
{
  public:
    explicit StringTableParser(QString text) : m_text(std::move(text)) {}

    // Reads entries up to the end of the text. The first error discards the entries read so far,
    // so a caller gets a whole table or none. When a key occurs twice, the later value replaces
    // the earlier one.
    std::optional<QHash<QString, QString>> parse(QString *errorText)
    {
        QHash<QString, QString> table;
        for (;;) {
            if (!skipSpaceAndComments())
                return fail(errorText, QStringLiteral("unterminated comment"));
            if (atEnd())
                return table;
            QString key;
            if (!readToken(&key))
                return fail(errorText, m_error.isEmpty() ? QStringLiteral("key expected") : m_error);
            if (!skipSpaceAndComments())
                return fail(errorText, QStringLiteral("unterminated comment"));
            // An entry may leave out its value: `"Open";` maps Open to itself.
            QString value = key;
            if (peek() == u'=') {
                ++m_pos;
                if (!skipSpaceAndComments())
                    return fail(errorText, QStringLiteral("unterminated comment"));
                if (!readToken(&value))
                    return fail(errorText, m_error.isEmpty() ? QStringLiteral("value expected") : m_error);
                if (!skipSpaceAndComments())
                    return fail(errorText, QStringLiteral("unterminated comment"));
            }
            // At the end of the text peek() gives a null character, so a last entry without its
            // semicolon is reported here as well.
            if (peek() != u';')
                return fail(errorText, QStringLiteral("';' expected"));
            ++m_pos;
            table.insert(key, value);
        }
    }

  private:
    bool atEnd() const { return m_pos >= m_text.size(); }
    QChar peek() const { return atEnd() ? QChar() : m_text.at(m_pos); }

    std::nullopt_t fail(QString *errorText, const QString &what) const
    {
        if (errorText) {
            const int line = int(m_text.left(m_pos).count(u'\n')) + 1;
            *errorText = QStringLiteral("line %1: %2").arg(QString::number(line), what);
        }
        return std::nullopt;
    }

    // False only for a comment that never ends.
    bool skipSpaceAndComments()
    {
        while (!atEnd()) {
            const QChar c = peek();
            if (c.isSpace()) {
                ++m_pos;
            } else if (c == u'/' && m_pos + 1 < m_text.size() && m_text.at(m_pos + 1) == u'*') {
                const qsizetype end = m_text.indexOf(QStringLiteral("*/"), m_pos + 2);
                if (end < 0)
                    return false;
                m_pos = end + 2;
            } else if (c == u'/' && m_pos + 1 < m_text.size() && m_text.at(m_pos + 1) == u'/') {
                const qsizetype end = m_text.indexOf(u'\n', m_pos);
                // A line comment may end the text without a newline; the position then goes to the
                // end.
                m_pos = end < 0 ? m_text.size() : end + 1;
            } else {
                break;
            }
        }
        return true;
    }

    static bool isBareChar(QChar c)
    {
        return c.isLetterOrNumber() || c == u'_' || c == u'$' || c == u'/' || c == u':' || c == u'.' ||
               c == u'-';
    }

    // Reads a quoted or a bare token from the current position. A quoted one may be empty and may
    // run over several lines; a bare one needs at least one character. On a false answer m_error
    // is set for a broken quoted string and stays empty for a missing token, and parse() picks its
    // message by that.
    bool readToken(QString *out)
    {
        out->clear();
        if (peek() != u'"') {
            while (!atEnd() && isBareChar(peek()))
                out->append(m_text.at(m_pos++));
            return !out->isEmpty();
        }
        ++m_pos;
        while (!atEnd()) {
            const QChar c = m_text.at(m_pos++);
            if (c == u'"')
                return true;
            if (c != u'\\') {
                out->append(c);
                continue;
            }
            // A backslash as the very last character leaves the loop and is reported as an
            // unterminated string.
            if (atEnd())
                break;
            const QChar e = m_text.at(m_pos++);
            switch (e.unicode()) {
            case 'n':
                out->append(u'\n');
                break;
            case 't':
                out->append(u'\t');
                break;
            case 'r':
                out->append(u'\r');
                break;
            case 'a':
                out->append(QChar(7));
                break;
            case 'b':
                out->append(QChar(8));
                break;
            case 'f':
                out->append(QChar(12));
                break;
            case 'v':
                out->append(QChar(11));
                break;
            case 'U':
            case 'u': {
                char16_t unit = 0;
                // Exactly four digits make one UTF-16 unit: `\U00e9` gives 0, 0, 14 and then 14 *
                // 16 + 9 = 233. A character beyond U+FFFF is written as two such escapes, one for
                // each surrogate.
                for (int i = 0; i < 4; ++i) {
                    const int digit = atEnd() ? -1 : platform::cf::hexDigitValue(m_text.at(m_pos).unicode());
                    if (digit < 0) {
                        m_error = QStringLiteral("\\U needs four hexadecimal digits");
                        return false;
                    }
                    unit = char16_t(unit * 16 + digit);
                    ++m_pos;
                }
                out->append(QChar(unit));
                break;
            }
            default:
                // Up to three octal digits, the first already read: `\101` goes 1, 8, 65 and gives
                // A. The largest, `\777`, is 511 and fits a single unit.
                if (e >= u'0' && e <= u'7') {
                    int value = e.unicode() - u'0';
                    for (int i = 0; i < 2 && !atEnd() && peek() >= u'0' && peek() <= u'7'; ++i)
                        value = value * 8 + (m_text.at(m_pos++).unicode() - u'0');
                    out->append(QChar(char16_t(value)));
                } else {
                    out->append(e); // \" \\ \' and any other character stand for themselves
                }
            }
        }
        m_error = QStringLiteral("unterminated string");
        return false;
    }

    QString m_text;
    qsizetype m_pos = 0;
    QString m_error;
};

// The first two bytes choose the encoding, with UTF-8 when no UTF-16 mark is there. Invalid bytes
// make the whole file fail rather than put replacement characters into the texts.
std::optional<QString> decodeStringTable(const QByteArray &bytes)
{
    QStringConverter::Encoding encoding = QStringConverter::Utf8;
    if (bytes.startsWith("\xFF\xFE"))
        encoding = QStringConverter::Utf16LE;
    else if (bytes.startsWith("\xFE\xFF"))
        encoding = QStringConverter::Utf16BE;
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    // A mark left in the text would stand before the first key, where it is neither space nor a
    // token character, and parsing would stop there.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}

} // namespace

// --- resource folder ----------------------------------------------------------------------------

QString Resources::directory()
{
    // An explicit folder is answered as it was given, without a check that it exists.
    if (!state().explicitDirectory.isEmpty())
        return state().explicitDirectory;
    QStringList candidates;
    // applicationDirPath() needs the application object; before that exists the candidates beside
    // the program are left out.
    if (QCoreApplication::instance()) {
        const QString programDir = QCoreApplication::applicationDirPath();
        candidates << programDir + QStringLiteral("/../share/quillmarigold/resources")
                   << programDir + QStringLiteral("/resources");
    }
    candidates << QStringLiteral(QM_SOURCE_RESOURCES_DIR);
    for (const QString &candidate : candidates)
        if (QFileInfo(candidate).isDir())
            return QDir::cleanPath(candidate);
    // With no folder found the caller still gets a path, and pathFor() then finds no file in it.
    return QStringLiteral(QM_SOURCE_RESOURCES_DIR);
}

void Resources::setDirectory(const QString &directory)
{
    state().explicitDirectory = directory;
    state().strings.reset();
    // Icons already cached came from the former folder, and so did the misses recorded beside
    // them.
    state().images.clear();
}

QString Resources::pathFor(const QString &name, const QStringList &extensions)
{
    // Names come from the program, but a name must never reach outside the folder.
    if (name.isEmpty() || name.contains(u'/') || name.startsWith(u'.'))
        return {};
    const QDir dir(directory());
    for (const QString &extension : extensions) {
        // An empty extension stands for the bare name. The order of the list decides between files
        // that share a name: with svg before png, the svg wins.
        const QString path = dir.filePath(extension.isEmpty() ? name : name + u'.' + extension);
        if (QFileInfo(path).isFile())
            return path;
    }
    return {};
}

// errorText may be null; it is written only on failure.
std::optional<QHash<QString, QString>> parseStringTable(const QByteArray &bytes, QString *errorText)
{
    const std::optional<QString> text = decodeStringTable(bytes);
    if (!text) {
        if (errorText)
            *errorText = QStringLiteral("the text is neither UTF-8 nor UTF-16 with a byte-order mark");
        return std::nullopt;
    }
    return StringTableParser(*text).parse(errorText);
}

QString localizedString(const QString &key)
{
    ResourceState &s = state();
    if (!s.strings) {
        // The empty table is put in place before the file is read, so a missing or broken file is
        // tried once and not again at each text. Until setDirectory() is called, keys then stand
        // for themselves.
        s.strings.emplace();
        QFile file(Resources::pathFor(QStringLiteral("Localizable"), {QStringLiteral("strings")}));
        if (file.open(QIODevice::ReadOnly)) {
            QString error;
            if (auto table = parseStringTable(file.readAll(), &error))
                s.strings = std::move(*table);
            else
                qWarning("Localizable.strings: %s", qPrintable(error));
        }
    }
    return s.strings->value(key, key);
}

// One pass over the format, so inserted text is not scanned: `%@ of %@` with the arguments `%@`
// and `3` gives `%@ of 3`. Surplus arguments are ignored.
QString localizedFormat(const QString &key, const QStringList &arguments)
{
    const QString format = localizedString(key);
    QString text;
    qsizetype next = 0;
    for (qsizetype i = 0; i < format.size(); ++i) {
        if (format.at(i) == u'%' && i + 1 < format.size() && format.at(i + 1) == u'@' &&
            next < arguments.size()) {
            text += arguments.at(next++);
            ++i;
        } else {
            text += format.at(i);
        }
    }
    return text;
}

QIcon imageNamed(const QString &name)
{
    ResourceState &s = state();
    if (auto it = s.images.constFind(name); it != s.images.constEnd())
        return *it;
    const QString path = Resources::pathFor(
        name, {QStringLiteral("svg"), QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("tiff")});
    QIcon icon;
    if (!path.isEmpty()) {
        icon = QIcon(path);
        // QIcon answers a non-null icon for any path; only an image that decodes counts.
        if (icon.availableSizes().isEmpty() && icon.pixmap(16, 16).isNull())
            icon = QIcon();
    }
    // Misses are stored too, which spares the search of the folder when the same missing name is
    // asked for again.
    s.images.insert(name, icon);
    return icon;
}

void beep()
{
    if (state().beepHandler) {
        state().beepHandler();
        return;
    }
    QApplication::beep();
}

void setBeepHandlerForTesting(std::function<void()> handler)
{
    state().beepHandler = std::move(handler);
}

bool playSound(const QString &name)
{
    const QString path =
        Resources::pathFor(name, {QStringLiteral("wav"), QStringLiteral("ogg"), QStringLiteral("oga")});
    // A missing file answers false before the test player is asked, so tests see the same result
    // as a real run.
    if (path.isEmpty())
        return false;
    if (state().soundPlayer) {
        state().soundPlayer(path);
        return true;
    }
    // The sound context is made at the first sound that gets this far and then shared. If that
    // fails, the null is kept and later calls answer false without a new attempt.
    static ca_context *context = [] {
        ca_context *c = nullptr;
        return ca_context_create(&c) == CA_SUCCESS ? c : nullptr;
    }();
    if (!context)
        return false;
    // The null ends the list of property pairs. Success means that the sound was accepted for
    // playing, not that it has finished.
    return ca_context_play(context, 0, CA_PROP_MEDIA_FILENAME, QFile::encodeName(path).constData(),
                           CA_PROP_MEDIA_ROLE, "event", nullptr) == CA_SUCCESS;
}

// An empty function restores real playing.
void setSoundPlayerForTesting(std::function<void(const QString &path)> player)
{
    state().soundPlayer = std::move(player);
}

} // namespace platform::ui
