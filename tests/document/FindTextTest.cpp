// Searching an entry's text: the range a position gives, literal matching with and without case,
// backward matches lying wholly in the range, the whole-word test on word starts and ends, and the
// folded text and the kept form giving the same answers as the comparison ignoring case.
#include "document/FindText.h"

#include "support/ParamNames.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

using findtext::Range;

namespace
{

// One row of the range table. A Range is a location and a length, not a start and an end, so {4,
// 6} in a text of 10 covers units 4 to 9.
struct RangeCase {
    const char *what;
    qsizetype length;
    quint64 position;
    quint32 options;
    Range expected;
};

// googletest finds this overload through the argument's namespace, so it must stay beside
// RangeCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const RangeCase &c, std::ostream *os)
{
    *os << c.what;
}

class SearchRange : public testing::TestWithParam<RangeCase>
{
};

TEST_P(SearchRange, IsTheTextsPartAPositionLeaves)
{
    const RangeCase &c = GetParam();
    EXPECT_EQ(findtext::searchRange(c.length, c.position, c.options), c.expected);
}

// Forward is the absence of Backwards; there is no flag of its own for it.
constexpr quint32 kForward = findtext::Literal;
constexpr quint32 kBackward = findtext::Literal | findtext::Backwards;

// Position 4 in a text of 10 splits it: forward leaves the 6 units from 4 on, backward the 4 units
// before it. The two ends are not alike. Forward from 10 or beyond takes the whole text again,
// while backward from 0 stays empty and does not start over from the end. NotFound stands for no
// position and gives the whole text both ways.
INSTANTIATE_TEST_SUITE_P(
    Positions, SearchRange,
    testing::Values(RangeCase{"no position forward", 10, findtext::NotFound, kForward, {0, 10}},
                    RangeCase{"no position backward", 10, findtext::NotFound, kBackward, {0, 10}},
                    RangeCase{"forward from inside", 10, 4, kForward, {4, 6}},
                    RangeCase{"forward from the very end starts again", 10, 10, kForward, {0, 10}},
                    RangeCase{"forward from past the end starts again", 10, 99, kForward, {0, 10}},
                    RangeCase{"backward from inside", 10, 4, kBackward, {0, 4}},
                    RangeCase{"backward from the start is empty", 10, 0, kBackward, {0, 0}},
                    RangeCase{"backward from the end", 10, 10, kBackward, {0, 10}},
                    RangeCase{"empty text", 0, 0, kForward, {0, 0}}),
    qmtest::PrintedName());

// The strings are read up to their terminating zero, so a row cannot hold a zero character. An
// expected value of nullopt means that no match may be reported.
struct SearchCase {
    const char *what;
    const char16_t *text;
    const char16_t *needle;
    Range range;
    quint32 options;
    std::optional<Range> expected;
};

void PrintTo(const SearchCase &c, std::ostream *os)
{
    *os << c.what;
}

class Search : public testing::TestWithParam<SearchCase>
{
};

// Runs each row through up to three searches that must agree: the plain text, the plain text with
// its folded copy passed along, and the kept form.
TEST_P(Search, FindsTheMatchLyingInTheRange)
{
    const SearchCase &c = GetParam();
    const QString text = QString::fromUtf16(c.text);
    const QString needle = QString::fromUtf16(c.needle);
    EXPECT_EQ(findtext::search(text, needle, c.range, c.options), c.expected);
    // The folded text, where there is one, answers the same.
    const std::optional<QString> folded = findtext::foldedForSearch(text);
    // Rows that count case come through here too. In "AB ab" the folded copy has "ab" at 0, yet
    // the answer must stay 3, so the folded copy may not decide the match when case counts.
    if (folded) {
        EXPECT_EQ(findtext::search(text, needle, c.range, c.options, &*folded), c.expected);
    }
    // So does the kept form, where it answers exactly; elsewhere it finds a place no later than
    // the match (no earlier, backward), and may find one where there is none.
    const findtext::KeptText kept(text);
    const std::optional<Range> inKept = kept.search(findtext::Needle(needle), c.range, c.options);
    // An inexact answer is only a bound. With the match at 3 in a forward search, an answer of 0
    // passes, but 4 would mean that a match was skipped. When no match is expected, an inexact
    // form may answer anything, so nothing is checked.
    if (kept.answersExactly(c.options)) {
        EXPECT_EQ(inKept, c.expected);
    } else if (c.expected) {
        // Has to stop the test here, since the comparisons below read the value inside the
        // optional.
        ASSERT_TRUE(inKept.has_value());
        if (c.options & findtext::Backwards)
            EXPECT_GE(inKept->location, c.expected->location);
        else
            EXPECT_LE(inKept->location, c.expected->location);
    }
}

constexpr quint32 kIgnoreCase = findtext::Literal | findtext::CaseInsensitive;

// Ranges limit the whole match, not just its start. In "ab ab" the range {0, 4} ends before unit
// 4, so the second "ab" (units 3 and 4) is out and the backward search falls back to 0. In "abab"
// the range {1, 2} holds only "ba". The emoji takes two units, which puts "ab" at 3. The micro
// sign U+00B5 and the capital U+039C both fold to U+03BC, so a Latin-1 text can match a needle
// from outside Latin-1.
INSTANTIATE_TEST_SUITE_P(
    Matches, Search,
    testing::Values(
        SearchCase{"empty needle matches nothing", u"abc", u"", {0, 3}, kForward, std::nullopt},
        SearchCase{"first match forward", u"xx ab ab", u"ab", {0, 8}, kForward, Range{3, 2}},
        SearchCase{"forward from within", u"xx ab ab", u"ab", {4, 4}, kForward, Range{6, 2}},
        SearchCase{"case counts", u"AB ab", u"ab", {0, 5}, kForward, Range{3, 2}},
        SearchCase{"case ignored", u"AB ab", u"ab", {0, 5}, kIgnoreCase, Range{0, 2}},
        SearchCase{"accents are literal", u"caf\u00e9 cafe", u"cafe", {0, 9}, kIgnoreCase, Range{5, 4}},
        SearchCase{
            "composed and decomposed differ", u"cafe\u0301", u"caf\u00e9", {0, 5}, kIgnoreCase, std::nullopt},
        SearchCase{"greek case ignored",
                   u"\u03a3\u039f\u03a6\u0399\u0391",
                   u"\u03c3\u03bf\u03c6",
                   {0, 5},
                   kIgnoreCase,
                   Range{0, 3}},
        SearchCase{"last match backward", u"ab ab xx", u"ab", {0, 8}, kBackward, Range{3, 2}},
        SearchCase{"backward match must end inside", u"ab ab", u"ab", {0, 4}, kBackward, Range{0, 2}},
        SearchCase{"backward in an empty range", u"ab", u"ab", {0, 0}, kBackward, std::nullopt},
        SearchCase{"a match may not reach past the range", u"abab", u"ab", {1, 2}, kForward, std::nullopt},
        SearchCase{"positions count UTF-16 units", u"\U0001F600 ab", u"ab", {0, 5}, kForward, Range{3, 2}},
        SearchCase{"attachment character", u"a\ufffcb", u"\ufffcb", {0, 3}, kForward, Range{1, 2}},
        SearchCase{"latin-1 capitals ignored",
                   u"\u00c9T\u00c9 \u00e9t\u00e9",
                   u"\u00e9t\u00e9",
                   {0, 7},
                   kIgnoreCase,
                   Range{0, 3}},
        SearchCase{"latin-1 capitals counted",
                   u"\u00c9T\u00c9 \u00e9t\u00e9",
                   u"\u00e9t\u00e9",
                   {0, 7},
                   kForward,
                   Range{4, 3}},
        SearchCase{"latin-1 capitals counted backward",
                   u"\u00e9t\u00e9 \u00c9T\u00c9",
                   u"\u00e9t\u00e9",
                   {0, 7},
                   kBackward,
                   Range{0, 3}},
        SearchCase{"a capital beyond latin-1 that folds into it",
                   u"x\u0178",
                   u"\u00ff",
                   {0, 2},
                   kIgnoreCase,
                   Range{1, 1}},
        SearchCase{"the same with case counted", u"x\u0178", u"\u00ff", {0, 2}, kForward, std::nullopt},
        SearchCase{"the micro sign folds beyond latin-1",
                   u"5 \u00b5g",
                   u"\u039cG",
                   {0, 4},
                   kIgnoreCase,
                   Range{2, 2}},
        SearchCase{"sharp s ignoring case", u"Stra\u00dfe", u"STRA\u00dfE", {0, 6}, kIgnoreCase, Range{0, 6}},
        SearchCase{"sharp s is no double s", u"Strasse", u"stra\u00dfe", {0, 7}, kIgnoreCase, std::nullopt},
        SearchCase{"a needle beyond latin-1 in a latin-1 text",
                   u"abc",
                   u"\u03c3",
                   {0, 3},
                   kIgnoreCase,
                   std::nullopt}),
    qmtest::PrintedName());

// The match is given by the row and not searched for, so only the test of its two ends is at work.
struct WordCase {
    const char *what;
    const char16_t *text;
    Range match;
    bool whole;
};

void PrintTo(const WordCase &c, std::ostream *os)
{
    *os << c.what;
}

class WholeWord : public testing::TestWithParam<WordCase>
{
};

TEST_P(WholeWord, NeedsAWordStartAndAWordEnd)
{
    const WordCase &c = GetParam();
    EXPECT_EQ(findtext::isWholeWord(QString::fromUtf16(c.text), c.match), c.whole);
}

// Both ends are judged separately: in "betamax" the start is good and the end is not, in
// "alphabeta" the other way round. What lies between does not matter, so {0, 10} over "alpha beta"
// is whole. {0, 6} is not, because its last unit is the space.
INSTANTIATE_TEST_SUITE_P(Words, WholeWord,
                         testing::Values(WordCase{"a word alone", u"beta", {0, 4}, true},
                                         WordCase{"between spaces", u"alpha beta gamma", {6, 4}, true},
                                         WordCase{"before punctuation", u"(beta).", {1, 4}, true},
                                         WordCase{"start of a longer word", u"betamax", {0, 4}, false},
                                         WordCase{"end of a longer word", u"alphabeta", {5, 4}, false},
                                         WordCase{"inside a longer word", u"xbetax", {1, 4}, false},
                                         WordCase{"two words", u"alpha beta gamma", {0, 10}, true},
                                         WordCase{"ending in a space", u"alpha beta", {0, 6}, false},
                                         WordCase{"beginning with a space", u"alpha beta", {5, 5}, false},
                                         WordCase{"digits are words", u"pin 4711 ok", {4, 4}, true},
                                         WordCase{"part of a number", u"pin 4711 ok", {4, 2}, false},
                                         WordCase{"across a line end", u"alpha\nbeta", {6, 4}, true},
                                         WordCase{"word after an emoji", u"\U0001F600beta", {2, 4}, true}),
                         qmtest::PrintedName());

// Every Latin-1 character, and its capital, is found in the kept form of a text that holds them
// all exactly where the comparison ignoring case finds it in the text: in Latin-1 (one byte a
// character) where every character folds within it, in UTF-16 where one (the micro sign) does not.
TEST(KeptText, AnswersAsTheComparisonIgnoringCaseForEveryLatin1Character)
{
    QString latin1;
    // The counter is wider than a byte, so it can pass 0xFF and end the loop.
    for (char16_t c = 0x20; c <= 0xFF; ++c)
        if (c != 0xB5)
            latin1.append(QChar(c));
    // The third row shows that the folded characters decide the storage: U+0178 is outside Latin-1
    // but folds to U+00FF, so one byte is still enough.
    const struct {
        const char *name;
        QString text;
        bool oneByteACharacter;
    } rows[] = {
        {"without the micro sign", latin1, true},
        {"with the micro sign", latin1 + QChar(0xB5), false},
        {"with a capital beyond latin-1 folding into it", latin1 + QChar(0x178), true},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const findtext::KeptText kept(row.text);
        // Positions in the two forms are compared below, which means something only if both count
        // the same units.
        ASSERT_EQ(kept.size(), row.text.size());
        // UTF-16 needs at least two bytes a character, so anything under that bound must be the
        // one-byte form.
        EXPECT_EQ(kept.bytes() < std::size_t(row.text.size()) * 2, row.oneByteACharacter);
        const Range all{0, row.text.size()};
        for (const QChar c : row.text) {
            // A capital may leave Latin-1: U+00FF becomes U+0178. Both needles of a letter pair
            // should find whichever stands first, so "a" is found at 33, the place of "A" (0x41
            // less 0x20).
            for (const QString &needle : {QString(c), QString(c).toUpper()}) {
                SCOPED_TRACE(needle.toStdString());
                EXPECT_EQ(kept.search(findtext::Needle(needle), all, kIgnoreCase),
                          findtext::search(row.text, needle, all, kIgnoreCase));
            }
        }
    }
}

// A position found in folded text is usable in the original only if folding kept the length. Here
// the sigma and the accented E each fold to one unit.
TEST(FindTextFolding, KeepsLengthsOrGivesNothing)
{
    const QString plain = QStringLiteral("Hello \u03a3 World \u00c9");
    const std::optional<QString> folded = findtext::foldedForSearch(plain);
    ASSERT_TRUE(folded.has_value());
    EXPECT_EQ(folded->size(), plain.size());
    EXPECT_EQ(*folded, plain.toCaseFolded());
}

} // namespace
