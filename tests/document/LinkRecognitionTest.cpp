// The word rules that turn addresses in entry text into links, and the walk over a text.
#include "document/LinkRecognition.h"

#include <gtest/gtest.h>

using namespace linkrecognition;

namespace
{

// Takes the place of the question whether the desktop has a program for the URL. It agrees to each
// scheme that may be opened at all, so that the word rules decide the results in the table.
bool anyApplication(const QUrl &url)
{
    return isOpenableScheme(url.scheme());
}

struct WordCase {
    const char *name;
    const char16_t *word;
    const char *link; // nullptr: no link
    int offset = 0;   // of the linked characters inside the word
    int length = -1;  // -1: the whole word less the offset
};

class WordRules : public ::testing::TestWithParam<WordCase>
{
};

TEST_P(WordRules, LinkValueAndRange)
{
    const WordCase &c = GetParam();
    const QString word = QString::fromUtf16(c.word);
    std::vector<Link> links;
    // The word is given as if it began at 100 in a longer text, which shows that the positions are
    // counted from that base.
    recognizeLinks(word, 100, anyApplication, links);
    if (!c.link) {
        // The message after the check is built only when the check fails, and then there is a
        // first link to read.
        EXPECT_TRUE(links.empty()) << links.front().url.toString().toStdString();
        return;
    }
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].url.toString().toStdString(), c.link);
    EXPECT_EQ(links[0].position, 100 + c.offset);
    EXPECT_EQ(links[0].length, c.length < 0 ? int(word.size()) - 2 * c.offset : c.length);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WordRules,
    ::testing::Values(
        WordCase{"WebAddress", u"http://example.com/a?b=c#d", "http://example.com/a?b=c#d"},
        WordCase{"SecureAddress", u"https://example.com", "https://example.com"},
        WordCase{"BracketsTrimmed", u"<http://example.com>", "http://example.com", 1},
        WordCase{"BracketedMail", u"<me@example.org>", "mailto:me@example.org", 1},
        WordCase{"TwoBracketsAlone", u"<>", nullptr}, WordCase{"ColonFirst", u":http://x", nullptr},
        WordCase{"ColonLastNoOtherRule", u"mailto:", nullptr},
        WordCase{"ColonLastTakenByMail", u"me@example.org:", "mailto:me@example.org:"},
        WordCase{"ColonRuleWithoutSchemeStopsTheSearch", u"me@example.org:80", nullptr},
        WordCase{"MailtoWritten", u"mailto:me@example.org", "mailto:me@example.org"},
        WordCase{"Mail", u"me@example.org", "mailto:me@example.org"},
        WordCase{"MailAtFirst", u"@example.org", "mailto:@example.org"},
        WordCase{"MailTwoAts", u"a@b@example.org", nullptr}, WordCase{"MailDotLast", u"me@example.", nullptr},
        WordCase{"MailNoDotAfterAt", u"me.you@example", nullptr},
        WordCase{"MailAtLast", u"example.org@", nullptr},
        WordCase{"Web", u"www.example.com", "https://www.example.com"},
        WordCase{"WebTrailingDotKept", u"www.example.com.", "https://www.example.com."},
        WordCase{"WebShortest", u"www.ab.c", "https://www.ab.c"},
        WordCase{"WebDotAtSixthCharacter", u"www.a.bc", "https://www.a.bc"},
        WordCase{"WebSevenCharacters", u"www.a.b", nullptr},
        WordCase{"WebOnlyDotRightAfterPrefix", u"www..abc", nullptr},
        WordCase{"WebDotOnlyLast", u"www.abcd.", nullptr},
        WordCase{"WebUpperCase", u"WWW.EXAMPLE.COM", nullptr},
        WordCase{"WebMixedCase", u"Www.example.com", nullptr},
        WordCase{"SchemeInCapitals", u"HTTP://example.com", "http://example.com"},
        WordCase{"FileSchemeNeverALink", u"file:///etc/passwd", nullptr},
        WordCase{"ScriptSchemeNeverALink", u"javascript:alert(1)", nullptr},
        WordCase{"OtherScheme", u"ftp://example.com", nullptr}, WordCase{"NoAddress", u"note:this", nullptr},
        WordCase{"InvalidCharacter", u"http://exa\"mple.com", nullptr},
        WordCase{"NonAscii", u"http://ex\u00e4mple.com", nullptr},
        WordCase{"StrayPercent", u"http://example.com/%zz", nullptr},
        WordCase{"Parenthesised", u"(www.example.com)", nullptr}, WordCase{"PlainWord", u"hello", nullptr}),
    [](const ::testing::TestParamInfo<WordCase> &info) { return std::string(info.param.name); });

// The separators are two spaces, a tab, a no-break space and a line separator. The double space
// encloses an empty word, and "see" is an ordinary word, so five words give four links.
TEST(LinkWalk, SplitsAtEveryKindOfWhiteSpaceAndSkipsEmptyWords)
{
    const QString text =
        QStringLiteral("see  http://a.example\tme@b.example\u00a0www.c.example\u2028<http://d.example>");
    std::vector<Link> links;
    recognizeLinks(text, 0, anyApplication, links);
    ASSERT_EQ(links.size(), 4u);
    const std::vector<std::pair<QString, QString>> expected = {
        {"http://a.example", "http://a.example"},
        {"me@b.example", "mailto:me@b.example"},
        {"www.c.example", "https://www.c.example"},
        {"http://d.example", "http://d.example"},
    };
    // Cutting the text at each position and length shows that the ranges fit the whole text, with
    // the brackets of the last address left out.
    for (std::size_t i = 0; i < links.size(); ++i) {
        EXPECT_EQ(text.mid(links[i].position, links[i].length), expected[i].first);
        EXPECT_EQ(links[i].url.toString(), expected[i].second);
    }
}

TEST(LinkWalk, AWordWithoutADesktopHandlerGetsNoLink)
{
    std::vector<Link> links;
    // The question is put with the finished URL, not the written word: the mail address has no
    // scheme until the rule adds "mailto". The refused web address does not stop the walk.
    recognizeLinks(
        QStringLiteral("http://a.example me@b.example"), 0,
        [](const QUrl &url) { return url.scheme() == QLatin1String("mailto"); }, links);
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].url.scheme(), QStringLiteral("mailto"));
}

TEST(LinkWalk, EmptyTextAndSeparatorsOnly)
{
    // Both calls add to the same list, so a link from either one would make the check fail.
    std::vector<Link> links;
    recognizeLinks(QString(), 0, anyApplication, links);
    recognizeLinks(QStringLiteral(" \t\n "), 0, anyApplication, links);
    EXPECT_TRUE(links.empty());
}

} // namespace
