/*
 * Asks Hunspell whether words are spelled right and what a wrong one might have been. forLocale
 * finds a dictionary pair in the system's folders and hands out one checker per locale name, held
 * weakly, so that it is freed once its last user lets go. A word is turned into the dictionary's
 * own encoding before it is asked about, and isCorrect remembers the answers. Without a usable
 * dictionary, words pass as correct and suggestions come back empty.
 */
#include "document/SpellChecker.h"

#include <QFile>
#include <QMap>

#include <hunspell.hxx>

#include <optional>

namespace
{

// Gives nothing for a word that the dictionary's encoding cannot hold, so a mangled one is never
// asked about. In Latin-1 "Łódź" fails on Ł (0x141), while "café" fits, é being 0xe9.
std::optional<std::string> encode(QStringView word, bool utf8)
{
    if (utf8)
        return word.toUtf8().toStdString();
    for (QChar c : word) {
        if (c.unicode() > 0xff)
            return std::nullopt;
    }
    return word.toLatin1().toStdString();
}

QString decode(const std::string &bytes, bool utf8)
{
    return utf8 ? QString::fromStdString(bytes) : QString::fromLatin1(bytes.data(), qsizetype(bytes.size()));
}

} // namespace

SpellChecker::SpellChecker(const QString &affixPath, const QString &dictionaryPath)
{
    if (!QFile::exists(affixPath) || !QFile::exists(dictionaryPath))
        return;
    m_hunspell = std::make_unique<Hunspell>(QFile::encodeName(affixPath).constData(),
                                            QFile::encodeName(dictionaryPath).constData());
    const QByteArray encoding = QByteArray(m_hunspell->get_dic_encoding()).toUpper();
    if (encoding == "UTF-8") {
        m_utf8 = true;
    } else if (encoding == "ISO8859-1" || encoding == "ISO-8859-1") {
        m_utf8 = false;
    } else {
        // Dictionaries in other encodings cannot be asked reliably: nothing is judged.
        m_hunspell.reset();
    }
}

// Defined here, where Hunspell is a complete type: the header only declares it, and unique_ptr
// could not delete it there.
SpellChecker::~SpellChecker() = default;

QStringList SpellChecker::dictionaryFolders()
{
    return {QStringLiteral("/usr/share/hunspell"), QStringLiteral("/usr/share/myspell"),
            QStringLiteral("/usr/share/myspell/dicts")};
}

std::shared_ptr<SpellChecker> SpellChecker::forLocale(const QLocale &locale)
{
    QString name = locale.name();
    if (locale.language() == QLocale::C)
        name = QStringLiteral("en_US");
    // Main thread only, like every user of the text views.
    static QMap<QString, std::weak_ptr<SpellChecker>> shared;
    if (std::shared_ptr<SpellChecker> existing = shared.value(name).lock())
        return existing;
    for (const QString &folder : dictionaryFolders()) {
        const QString base = folder + QLatin1Char('/') + name;
        if (QFile::exists(base + QStringLiteral(".dic")) && QFile::exists(base + QStringLiteral(".aff"))) {
            auto checker =
                std::make_shared<SpellChecker>(base + QStringLiteral(".aff"), base + QStringLiteral(".dic"));
            // An unusable pair ends the search. The null result is not stored, so the next call
            // looks again.
            if (!checker->isAvailable())
                return nullptr;
            shared.insert(name, checker);
            return checker;
        }
    }
    return nullptr;
}

bool SpellChecker::isCorrect(QStringView word) const
{
    if (!m_hunspell || word.isEmpty())
        return true;
    const QString key = word.toString();
    if (const auto found = m_known.constFind(key); found != m_known.cend())
        return *found;
    const std::optional<std::string> bytes = encode(word, m_utf8);
    // A word that cannot be encoded counts as correct, and that answer is stored too.
    const bool correct = !bytes || m_hunspell->spell(*bytes);
    m_known.insert(key, correct);
    return correct;
}

QStringList SpellChecker::suggestions(QStringView word) const
{
    QStringList answer;
    if (!m_hunspell)
        return answer;
    const std::optional<std::string> bytes = encode(word, m_utf8);
    if (!bytes)
        return answer;
    for (const std::string &guess : m_hunspell->suggest(*bytes))
        answer.append(decode(guess, m_utf8));
    return answer;
}
