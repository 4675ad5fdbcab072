#include "document/FindText.h"

#include <QTextBoundaryFinder>

#include <algorithm>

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

} // namespace findtext
