// Searching an entry's text as Find and Replace All do: literal comparison of UTF-16 code units,
// optionally ignoring case, forward or backward within a range, and the whole-word test. Positions
// and lengths count UTF-16 code units, as the text view's selection does.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>

#include <limits>
#include <optional>

namespace findtext
{

// "No position", as a start position or a range's location.
inline constexpr quint64 NotFound = quint64(std::numeric_limits<qint64>::max());

// Compare options, as the find commands pass them.
enum Option : quint32 {
    CaseInsensitive = 1,
    Literal = 2,
    Backwards = 4,
};

struct Range {
    qsizetype location = 0;
    qsizetype length = 0;
    qsizetype end() const { return location + length; }
    bool operator==(const Range &) const = default;
};

// The range of a text of the given length that a search from position searches: the whole text
// for NotFound; forward [position, length), where the text's very end counts as no position;
// backward [0, position). A position past the end is held to the end.
Range searchRange(qsizetype length, quint64 position, quint32 options);

// The first match (the last with Backwards) of needle lying wholly inside range of haystack; none
// for an empty needle. With CaseInsensitive, foldedHaystack (when given) is haystack case-folded
// unit for unit (see foldedForSearch), searched for the folded needle: the same answers, faster.
std::optional<Range> search(const QString &haystack, const QString &needle, Range range, quint32 options,
                            const QString *foldedHaystack = nullptr);

// The text case-folded code unit for code unit, or nothing where folding would change its length
// (then the unfolded text is searched with the comparison ignoring case).
std::optional<QString> foldedForSearch(const QString &text);

// Whether match begins where a word begins and ends where a word ends in text.
bool isWholeWord(const QString &text, Range match);

// A search string prepared once for searching many kept texts.
struct Needle {
    explicit Needle(const QString &text);
    QString text;
    std::optional<QString> folded;          // as foldedForSearch gives it
    std::optional<QByteArray> foldedLatin1; // the same in Latin-1, where every unit fits
};

// A text as the searches keep it, in one form for both comparisons: case-folded unit for unit (or
// the text itself where folding would change its length), in Latin-1 where every unit fits, so
// that most texts take a byte a character. Positions and lengths are the text's own.
class KeptText
{
  public:
    KeptText() = default;
    explicit KeptText(QStringView text);

    qsizetype size() const { return m_isLatin1 ? m_latin1.size() : m_wide.size(); }
    bool isEmpty() const { return size() == 0; }
    // The bytes the kept form takes.
    std::size_t bytes() const;
    // Overwrites the kept characters (they stand for a note) and forgets them.
    void wipe();

    // Whether search answers exactly with these options, or only tells where a match may be (a
    // search that counts case, in a folded text: no match there is no match in the text).
    bool answersExactly(quint32 options) const { return (options & CaseInsensitive) || !m_folded; }
    // As findtext::search over the text, within the limit answersExactly gives.
    std::optional<Range> search(const Needle &needle, Range range, quint32 options) const;

  private:
    QByteArray m_latin1;
    QString m_wide;
    bool m_isLatin1 = true;
    bool m_folded = true;
};

} // namespace findtext
