// The quick filter's matching without a window: what stays visible, where the first match is, case
// and accents, unreadable notes, the kept texts following note changes, and the parallel scan
// agreeing with the plain one.
#include "document/QuillMarigoldSearchFilter.h"

#include "platform/text/RichText.h"
#include "store/RootSecret.h"
#include "support/ParamNames.h"

#include <QTextDocument>

#include <gtest/gtest.h>

namespace
{

QByteArray rtf(const QString &text)
{
    QByteArray body;
    for (const QChar c : text) {
        if (c == QLatin1Char('\n'))
            body += "\\par\n";
        else if (c.unicode() < 0x80 && c != QLatin1Char('\\') && c != QLatin1Char('{') &&
                 c != QLatin1Char('}'))
            body += char(c.unicode());
        else
            body += "\\u" + QByteArray::number(qint16(c.unicode())) + "?";
    }
    return "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Helvetica;}}\\f0 " + body + "}";
}

// A null text, the default, leaves the entry without a note. An empty but non-null string would
// store an RTF note that has no text.
Secret::Ptr entry(const Secret::Ptr &parent, const QString &name, const QString &text = {})
{
    auto secret = std::make_shared<Secret>(false, name);
    if (!text.isNull())
        secret->setRTFData(rtf(text));
    parent->addChild(secret);
    return secret;
}

Secret::Ptr folder(const Secret::Ptr &parent, const QString &name)
{
    auto secret = std::make_shared<Secret>(true, name);
    parent->addChild(secret);
    return secret;
}

} // namespace

struct MatchCase {
    const char *name;
    QString text;
    QString search;
    qint64 location; // -1: not found in the text
};

void PrintTo(const MatchCase &c, std::ostream *os)
{
    *os << c.name;
}

class SearchFilterMatch : public ::testing::TestWithParam<MatchCase>
{
};

// The entry's name, "note", contains none of the search strings, so visibility here is decided by
// the text alone.
TEST_P(SearchFilterMatch, FirstOccurrenceInTheNoteIgnoringCaseOnly)
{
    const MatchCase &c = GetParam();
    auto root = std::make_shared<RootSecret>();
    const Secret::Ptr note = entry(root, QStringLiteral("note"), c.text);
    // A starting range that no case expects as its match, so an unmatched note can be seen to keep
    // it.
    note->setSelection({7, 7});
    QuillMarigoldSearchFilter filter;
    // The result is true when nothing is left visible, the opposite of a success flag.
    const bool nothingVisible = filter.apply(*root, c.search);
    EXPECT_EQ(nothingVisible, c.location < 0);
    EXPECT_EQ(note->isVisible(), c.location >= 0);
    // The length is that of the search string in UTF-16 units, the same units the location counts
    // in.
    const SecretSelection expected = c.location >= 0
                                         ? SecretSelection{quint64(c.location), quint64(c.search.size())}
                                         : SecretSelection{7, 7};
    EXPECT_EQ(note->getSelection(), expected);
}

// Locations follow from the text: "Account " is 8 units; "line one" is 8 and its paragraph end
// counts as one, giving 9; the key symbol takes two units and the space one, giving 3.
INSTANTIATE_TEST_SUITE_P(
    Notes, SearchFilterMatch,
    ::testing::Values(MatchCase{"lower finds upper", "Account PIN 1234", "pin", 8},
                      MatchCase{"upper finds lower", "account pin", "PIN", 8},
                      MatchCase{"first of two", "pin and PIN", "Pin", 0},
                      MatchCase{"after a paragraph end", "line one\nsecret", "SECRET", 9},
                      MatchCase{"accents are literal", QString::fromUtf8("caf\u00e9"), "cafe", -1},
                      MatchCase{"accents match as typed", QString::fromUtf8("Caf\u00c9 noir"),
                                QString::fromUtf8("caf\u00e9"), 0},
                      MatchCase{"positions count UTF-16 units", QString::fromUtf8("\U0001F511 key"), "KEY",
                                3},
                      MatchCase{"greek case", QString::fromUtf8("\u03a3\u039f\u03a6\u0399\u0391"),
                                QString::fromUtf8("\u03c3\u03bf\u03c6"), 0},
                      MatchCase{"absent", "nothing here", "pin", -1}),
    qmtest::PrintedName());

TEST(SearchFilter, FoldersShowWhatMatchesBelowOrTheirOwnName)
{
    // root ─ Bank (folder) ─ Visa "pin 1111"
    //      ─ Mail (folder) ─ Home "no"
    //      ─ Pins (folder, empty)
    //      ─ Deep ─ Deeper ─ Note "a pin"
    //      ─ pinboard (entry without a note)
    auto root = std::make_shared<RootSecret>();
    const Secret::Ptr bank = folder(root, "Bank");
    const Secret::Ptr visa = entry(bank, "Visa", "pin 1111");
    const Secret::Ptr mail = folder(root, "Mail");
    const Secret::Ptr home = entry(mail, "Home", "no");
    const Secret::Ptr pins = folder(root, "Pins");
    const Secret::Ptr deep = folder(root, "Deep");
    const Secret::Ptr deeper = folder(deep, "Deeper");
    const Secret::Ptr note = entry(deeper, "Note", "a pin");
    const Secret::Ptr board = entry(root, "pinboard");

    QuillMarigoldSearchFilter filter;
    // The upper case search also has to match the names "Pins" and "pinboard", so names ignore
    // case as notes do.
    EXPECT_FALSE(filter.apply(*root, "PIN"));
    EXPECT_TRUE(bank->isVisible());
    EXPECT_TRUE(visa->isVisible());
    EXPECT_FALSE(mail->isVisible());
    EXPECT_FALSE(home->isVisible());
    EXPECT_TRUE(pins->isVisible()); // by its name, with nothing visible inside
    EXPECT_TRUE(deep->isVisible());
    EXPECT_TRUE(deeper->isVisible());
    EXPECT_TRUE(note->isVisible());
    EXPECT_TRUE(board->isVisible()); // by its name alone
    EXPECT_TRUE(root->isVisible());  // the root's own flag is never touched

    // Hides everything first, so that the empty string below has something to bring back.
    EXPECT_TRUE(filter.apply(*root, "zzz"));
    for (const Secret::Ptr &s : {bank, visa, mail, home, pins, deep, deeper, note, board})
        EXPECT_FALSE(s->isVisible()) << s->name().toStdString();

    // The empty string shows everything again.
    EXPECT_FALSE(filter.apply(*root, QString()));
    for (const Secret::Ptr &s : {bank, visa, mail, home, pins, deep, deeper, note, board})
        EXPECT_TRUE(s->isVisible()) << s->name().toStdString();
    // The result concerns what is below the node passed in, so a childless folder reports nothing
    // visible even though the empty string hides nothing.
    EXPECT_TRUE(filter.apply(*pins, QString())); // a folder without children
}

TEST(SearchFilter, UnreadableNotesMatchOnlyByNameAndRtfdNotesAreRead)
{
    auto root = std::make_shared<RootSecret>();
    const Secret::Ptr broken = entry(root, "Broken");
    // The raw bytes do contain "pin". The entry must stay hidden all the same, because bytes that
    // cannot be read as RTF are not searched as text.
    broken->setRTFData("not rtf at all: pin");
    const Secret::Ptr brokenByName = entry(root, "pin list");
    // Same kind of unreadable note, but here the name contains the search string, and that is
    // enough.
    brokenByName->setRTFDData("garbage");
    QTextDocument text;
    text.setPlainText(QStringLiteral("the pin is here"));
    const Secret::Ptr rich = entry(root, "Rich");
    rich->setRTFDData(platform::text::writeRtfd(text));

    QuillMarigoldSearchFilter filter;
    filter.apply(*root, "pin");
    EXPECT_FALSE(broken->isVisible());
    EXPECT_TRUE(brokenByName->isVisible());
    EXPECT_TRUE(rich->isVisible());
    // "the " is four characters, so the match is at 4 with length 3, which shows that the RTFD
    // note was read and not just its name compared.
    EXPECT_EQ(rich->getSelection(), (SecretSelection{4, 3}));
}

TEST(SearchFilter, KeptTextsFollowChangedNotes)
{
    auto root = std::make_shared<RootSecret>();
    const Secret::Ptr note = entry(root, "Note", "alpha");
    QuillMarigoldSearchFilter filter;
    filter.apply(*root, "alpha");
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(filter.cachedEntryCount(), 1u);
    const std::size_t bytes = filter.cachedTextBytes();
    // "alpha" has five characters and each needs at least one byte. The check leaves the storage
    // format open.
    EXPECT_GE(bytes, 5u);

    note->setRTFData(rtf("beta"));
    // The same string as before is applied on purpose: a text kept from the first run would still
    // match "alpha". The filter itself does not skip a repeated string.
    filter.apply(*root, "alpha");
    EXPECT_FALSE(note->isVisible());
    filter.apply(*root, "BETA");
    EXPECT_TRUE(note->isVisible());

    // A copy is another node with its own text, even where its note is the same.
    const Secret::Ptr copy = note->copy();
    root->addChild(copy);
    // Empties the note of the copy only. If the copy shared a kept text with the original, it
    // would still be found by "beta", or the original would be lost with it.
    copy->setRTFDData(QByteArray());
    filter.apply(*root, "beta");
    EXPECT_TRUE(note->isVisible());
    EXPECT_FALSE(copy->isVisible());
}

// Builds 5000 entries in ten folders, where every seventh note has the needle. The names, F or E
// with a number, never match, so each result comes from a note.
TEST(SearchFilter, ManyEntriesScanInParallelWithTheSameResult)
{
    auto root = std::make_shared<RootSecret>();
    std::vector<Secret::Ptr> entries;
    for (int f = 0; f < 10; ++f) {
        const Secret::Ptr parent = folder(root, QStringLiteral("F%1").arg(f));
        for (int i = 0; i < 500; ++i) {
            // A running number equal to the entry's index in the vector: folder 2, entry 1 gives
            // 1001, which is divisible by 7 and so gets the needle. The loop below relies on this
            // to work out the expected result from the index alone.
            const int n = f * 500 + i;
            entries.push_back(
                entry(parent, QStringLiteral("E%1").arg(n),
                      n % 7 == 0 ? QStringLiteral("x needle %1").arg(n) : QStringLiteral("hay %1").arg(n)));
        }
    }
    QuillMarigoldSearchFilter filter;
    EXPECT_FALSE(filter.apply(*root, "NEEDLE"));
    for (std::size_t n = 0; n < entries.size(); ++n) {
        // Stops at the first wrong entry, since a mistake in dividing the work could otherwise
        // report thousands of failures.
        ASSERT_EQ(entries[n]->isVisible(), n % 7 == 0) << n;
        if (n % 7 == 0) {
            // "needle" follows "x " and so starts at 2 with length 6. Checking the range as well
            // as the visibility shows that each match was stored on its own entry.
            ASSERT_EQ(entries[n]->getSelection(), (SecretSelection{2, 6})) << n;
        }
    }
    // One kept text per entry, including those that did not match; the ten folders add none.
    EXPECT_EQ(filter.cachedEntryCount(), entries.size());
}
