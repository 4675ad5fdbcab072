#include "document/FindText.h"

#include "platform/memory/Wipe.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

namespace findtext
{

namespace
{

// Word boundaries depend on a few characters on either side; a window around the position keeps
// the test independent of the text's length (long notes with many matches).
constexpr qsizetype kWordContext = 64;

bool boundaryIs(const QString &text, qsizetype position, QTextBoundaryFinder::BoundaryReason reason)
{
    const qsizetype from = std::max<qsizetype>(0, position - kWordContext);
    const qsizetype to = std::min(text.size(), position + kWordContext);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, text.constData() + from, to - from);
    finder.setPosition(position - from);
    return finder.isAtBoundary() && (finder.boundaryReasons() & reason);
}

// The fold of each Latin-1 unit where toCaseFolded makes it one Latin-1 unit, else -1.
const std::array<int, 256> &latin1Folds()
{
    static const std::array<int, 256> folds = [] {
        std::array<int, 256> made{};
        for (int c = 0; c < 256; ++c) {
            const QString folded = QString(QChar(char16_t(c))).toCaseFolded();
            made[std::size_t(c)] =
                folded.size() == 1 && folded[0].unicode() <= 0xFF ? folded[0].unicode() : -1;
        }
        return made;
    }();
    return folds;
}

// The text's units as Latin-1 bytes, where every one fits.
std::optional<QByteArray> latin1Of(const QString &text)
{
    QByteArray bytes(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        if (unit > 0xFF) {
            platform::memory::wipe(bytes);
            return std::nullopt;
        }
        bytes[i] = char(unit);
    }
    return bytes;
}

} // namespace

Range searchRange(qsizetype length, quint64 position, quint32 options)
{
    if (position == NotFound)
        return {0, length};
    const qsizetype p = qsizetype(std::min<quint64>(position, quint64(length)));
    if (options & Backwards)
        return {0, p};
    if (p == length)
        return {0, length};
    return {p, length - p};
}

std::optional<QString> foldedForSearch(const QString &text)
{
    QString folded = text.toCaseFolded();
    if (folded.size() != text.size())
        return std::nullopt;
    return folded;
}

std::optional<Range> search(const QString &haystack, const QString &needle, Range range, quint32 options,
                            const QString *foldedHaystack)
{
    const qsizetype n = needle.size();
    range.location = std::clamp<qsizetype>(range.location, 0, haystack.size());
    range.length = std::clamp<qsizetype>(range.length, 0, haystack.size() - range.location);
    if (n == 0 || n > range.length)
        return std::nullopt;
    const bool ignoreCase = options & CaseInsensitive;
    const QString *text = &haystack;
    QString foldedNeedle;
    const QString *wanted = &needle;
    Qt::CaseSensitivity sensitivity = ignoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive;
    if (ignoreCase && foldedHaystack && foldedHaystack->size() == haystack.size()) {
        if (std::optional<QString> folded = foldedForSearch(needle)) {
            foldedNeedle = std::move(*folded);
            text = foldedHaystack;
            wanted = &foldedNeedle;
            sensitivity = Qt::CaseSensitive;
        }
    }
    // Searching a view of the range keeps matches from reaching past its end.
    const QStringView within = QStringView(*text).mid(range.location, range.length);
    const qsizetype found = (options & Backwards)
                                ? within.lastIndexOf(*wanted, within.size() - n, sensitivity)
                                : within.indexOf(*wanted, 0, sensitivity);
    if (found < 0)
        return std::nullopt;
    return Range{range.location + found, n};
}

bool isWholeWord(const QString &text, Range match)
{
    if (match.length <= 0 || match.location < 0 || match.end() > text.size())
        return false;
    // Moving one word back from just inside the match lands on its start exactly when a word starts
    // there; moving one word on from its last character lands on its end when a word ends there.
    return boundaryIs(text, match.location, QTextBoundaryFinder::StartOfItem) &&
           boundaryIs(text, match.end(), QTextBoundaryFinder::EndOfItem);
}

Needle::Needle(const QString &text) : text(text), folded(foldedForSearch(text))
{
    if (folded)
        foldedLatin1 = latin1Of(*folded);
}

KeptText::KeptText(QStringView text)
{
    // Most notes are Latin-1 text whose every unit folds to one Latin-1 unit: folded in one pass.
    const std::array<int, 256> &folds = latin1Folds();
    QByteArray bytes(text.size(), Qt::Uninitialized);
    char *out = bytes.data();
    const char16_t *units = text.utf16();
    qsizetype i = 0;
    for (; i < text.size(); ++i) {
        const char16_t unit = units[i];
        if (unit > 0xFF || folds[unit] < 0)
            break;
        out[i] = char(folds[unit]);
    }
    if (i == text.size()) {
        m_latin1 = std::move(bytes);
        return;
    }
    platform::memory::wipe(bytes);
    QString whole = text.toString();
    std::optional<QString> folded = foldedForSearch(whole);
    if (!folded) {
        m_isLatin1 = false;
        m_folded = false;
        m_wide = std::move(whole);
        return;
    }
    platform::memory::wipe(whole);
    if (std::optional<QByteArray> latin1 = latin1Of(*folded)) {
        m_latin1 = std::move(*latin1);
        platform::memory::wipe(*folded);
        return;
    }
    m_isLatin1 = false;
    m_wide = std::move(*folded);
}

std::size_t KeptText::bytes() const
{
    return m_isLatin1 ? std::size_t(m_latin1.capacity()) : std::size_t(m_wide.capacity()) * sizeof(QChar);
}

void KeptText::wipe()
{
    platform::memory::wipe(m_latin1);
    platform::memory::wipe(m_wide);
    m_latin1 = QByteArray();
    m_wide = QString();
    m_isLatin1 = true;
    m_folded = true;
}

std::optional<Range> KeptText::search(const Needle &needle, Range range, quint32 options) const
{
    const qsizetype n = needle.text.size();
    range.location = std::clamp<qsizetype>(range.location, 0, size());
    range.length = std::clamp<qsizetype>(range.length, 0, size() - range.location);
    if (n == 0 || n > range.length)
        return std::nullopt;
    const bool backwards = options & Backwards;
    const bool ignoreCase = options & CaseInsensitive;
    qsizetype found = -1;
    const auto searchWide = [&](const QString &text, const QString &wanted, Qt::CaseSensitivity sensitivity) {
        const QStringView within = QStringView(text).mid(range.location, range.length);
        found = backwards ? within.lastIndexOf(wanted, within.size() - n, sensitivity)
                          : within.indexOf(wanted, 0, sensitivity);
    };
    if (!m_folded) {
        searchWide(m_wide, needle.text, ignoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive);
    } else if (!needle.folded) {
        // Folding lengthens a character of the needle, which a text that folds to its own length
        // does not hold; ignoring case, Qt's comparison by simple folds answers as in the text.
        if (!ignoreCase)
            return std::nullopt;
        if (!m_isLatin1) {
            searchWide(m_wide, needle.text, Qt::CaseInsensitive);
        } else {
            QString wide = QString::fromLatin1(m_latin1);
            searchWide(wide, needle.text, Qt::CaseInsensitive);
            platform::memory::wipe(wide);
        }
    } else if (!m_isLatin1) {
        searchWide(m_wide, *needle.folded, Qt::CaseSensitive);
    } else {
        // A folded needle with a unit beyond Latin-1 is in no Latin-1 text.
        if (!needle.foldedLatin1)
            return std::nullopt;
        const char *within = m_latin1.constData() + range.location;
        const char *wanted = needle.foldedLatin1->constData();
        if (backwards) {
            const std::size_t at = std::string_view(within, std::size_t(range.length))
                                       .rfind(std::string_view(wanted, std::size_t(n)));
            found = at == std::string_view::npos ? -1 : qsizetype(at);
        } else {
            const void *at = ::memmem(within, std::size_t(range.length), wanted, std::size_t(n));
            found = at ? static_cast<const char *>(at) - within : -1;
        }
    }
    if (found < 0)
        return std::nullopt;
    return Range{range.location + found, n};
}

} // namespace findtext
