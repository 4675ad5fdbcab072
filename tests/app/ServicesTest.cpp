// The two services over a front document: which pasteboard type makes the entry, what the reply
// carries, and the errors in the order of their checks.
#include "app/QuillMarigoldServices.h"

#include "base/Prefs.h"
#include "platform/text/FileWrapper.h"
#include "platform/text/RichText.h"

#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace
{

// Both services tests and expectations get their rich text from the same writers, so a row differs
// only in the format asked for: the RTFD wrapper when rtfd is true, otherwise a bare RTF stream.
QByteArray richText(const QString &text, bool rtfd)
{
    QTextDocument document;
    QTextCursor(&document).insertText(text);
    return rtfd ? platform::text::writeRtfd(document) : platform::text::writeRtf(document);
}

// Plain words in RTF, one byte over the services' text bound.
QByteArray largeRtf()
{
    // The header and the closing brace make this readable RTF, so a row that uses it can only be
    // refused for its size and not as text that does not read.
    QByteArray rtf = "{\\rtf1\\ansi ";
    while (rtf.size() < QuillMarigoldServices::maximumTextSize)
        rtf += "words ";
    // Five bytes are added at a time, so the loop may stop up to four bytes past the bound.
    // Cutting back to the bound and then adding the brace gives exactly the bound plus one, and
    // the brace still closes the group.
    rtf.truncate(QuillMarigoldServices::maximumTextSize);
    return rtf + "}";
}

// The entry's own isRTFD flag picks the reader, because RTFData() hands back the stored bytes for
// both kinds. A flag that disagreed with the bytes would show up as a wrong text in the caller's
// comparison.
QString plainTextOf(const Secret &entry)
{
    QTextDocument document;
    entry.isRTFD() ? platform::text::readRtfd(entry.RTFData(), document)
                   : platform::text::readRtf(entry.RTFData(), document);
    return document.toPlainText();
}

// A front document as the services see it: a list of entries, a lock, and what was inserted.
struct FakeFront {
    bool exists = true;
    bool locked = false;
    std::vector<Secret::Ptr> entries;
    std::vector<Secret::Ptr> inserted;
    int activations = 0;

    // The callbacks hold this object's address and read its fields at each call. The front must
    // therefore stay in place and outlive the services made from it, which the tests ensure by
    // declaring it first.
    QuillMarigoldServices::Target target()
    {
        // The members are filled by position: exists, locked, insert, find, activate. The first
        // two both return bool, so swapping them would still compile and would exchange the two
        // errors.
        return {
            [this] { return exists; },
            [this] { return locked; },
            [this](const Secret::Ptr &entry) { inserted.push_back(entry); },
            [this](const QString &text) -> Secret::Ptr {
                // The first match in list order wins and folders are passed over. With "Bank
                // folder" ahead of "My Bank", a search for "BANK" skips the first and returns the
                // second.
                for (const Secret::Ptr &entry : entries)
                    if (!entry->isFolder() && entry->name().contains(text, Qt::CaseInsensitive))
                        return entry;
                // A null entry is how the services learn that nothing matched; the replace test
                // expects it to come out as notFound.
                return nullptr;
            },
            [this] { ++activations; },
        };
    }
};

} // namespace

TEST(Services, NewEntryTakesRtfdThenRtfThenTheString)
{
    // The first two rows carry a string with a different text, so the expected text also proves
    // which type was taken: "rich" or "rtf" rather than "plain".
    const struct {
        const char *name;
        ServicePasteboard pasteboard;
        bool rtfd;
        const char *text;
    } rows[] = {
        {"RTFD and a string",
         {{servicetypes::rtfd, richText("rich", true)}, {servicetypes::string, "plain"}},
         true,
         "rich"},
        {"RTF and a string",
         {{servicetypes::rtf, richText("rtf", false)}, {servicetypes::string, "plain"}},
         false,
         "rtf"},
        {"a string alone", {{servicetypes::string, "plain text"}}, false, "plain text"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // A new front for each row keeps the counts below at exactly one, whatever the rows before
        // did.
        FakeFront front;
        QuillMarigoldServices services(front.target());
        QString errorName;
        services.serviceNewEntry(row.pasteboard, QString(), &errorName);
        EXPECT_TRUE(errorName.isEmpty()) << errorName.toStdString();
        // This has to be the fatal form, since front() on an empty vector in the next step is
        // undefined.
        ASSERT_EQ(front.inserted.size(), 1u);
        const Secret::Ptr &entry = front.inserted.front();
        EXPECT_FALSE(entry->isFolder());
        EXPECT_EQ(entry->isRTFD(), row.rtfd);
        EXPECT_EQ(plainTextOf(*entry), QString::fromUtf8(row.text));
        EXPECT_EQ(front.activations, 1);
    }
}

TEST(Services, AStringAloneIsSetInTheDefaultFont)
{
    FakeFront front;
    QuillMarigoldServices services(front.target());
    // The null error pointer is deliberate: a caller that does not want the error's name may leave
    // it out.
    services.serviceNewEntry({{servicetypes::string, "x"}}, QString(), nullptr);
    ASSERT_EQ(front.inserted.size(), 1u);
    QTextDocument document;
    ASSERT_TRUE(platform::text::readRtf(front.inserted.front()->RTFData(), document));
    QTextCursor cursor(&document);
    // charFormat() describes the character before the cursor, so position 1 gives the format of
    // the single "x".
    cursor.setPosition(1);
    const QFont font = cursor.charFormat().font();
    EXPECT_EQ(font.family(), oxel::defaultTextFont().family());
    EXPECT_EQ(font.pointSizeF(), oxel::defaultTextFont().pointSizeF());
}

TEST(Services, ErrorsComeInTheOrderOfTheChecksAndChangeNothing)
{
    // The first row is both missing and locked and expects noDocument, which fixes the order of
    // those two checks. Rows that pair bad or oversized rich text with a good "x" string show that
    // the richest type present decides alone: there is no falling back to the string.
    const struct {
        const char *name;
        bool exists, locked;
        ServicePasteboard pasteboard;
        QString errorName;
    } rows[] = {
        {"no document, whatever the pasteboard",
         false,
         true,
         {{servicetypes::string, "x"}},
         serviceerrors::noDocument},
        {"locked", true, true, {{servicetypes::string, "x"}}, serviceerrors::documentLocked},
        {"no usable type", true, false, {{QStringLiteral("image/png"), "x"}}, serviceerrors::failed},
        {"RTF that does not read",
         true,
         false,
         {{servicetypes::rtf, "not rich text"}},
         serviceerrors::failed},
        {"RTFD that does not read", true, false, {{servicetypes::rtfd, "rtfd\0junk"}}, serviceerrors::failed},
        {"an empty RTF",
         true,
         false,
         {{servicetypes::rtf, ""}, {servicetypes::string, "x"}},
         serviceerrors::failed},
        // More text than the window shows whole without holding it: refused before it is read.
        {"a string over the text bound",
         true,
         false,
         {{servicetypes::string, QByteArray(QuillMarigoldServices::maximumTextSize + 1, 'x')}},
         serviceerrors::tooLarge},
        {"RTF over the text bound",
         true,
         false,
         {{servicetypes::rtf, largeRtf()}, {servicetypes::string, "x"}},
         serviceerrors::tooLarge},
        {"RTFD whose text is over the bound",
         true,
         false,
         {{servicetypes::rtfd,
           platform::text::writeSerializedFileWrapper(
               {QString(), true, {}, {{QStringLiteral("TXT.rtf"), false, largeRtf(), {}}}})},
          {servicetypes::string, "x"}},
         serviceerrors::tooLarge},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        FakeFront front;
        front.exists = row.exists;
        front.locked = row.locked;
        QuillMarigoldServices services(front.target());
        QString errorName;
        services.serviceNewEntry(row.pasteboard, QString(), &errorName);
        EXPECT_EQ(errorName, row.errorName);
        // An error must leave no trace: nothing inserted and the window not brought forward.
        EXPECT_TRUE(front.inserted.empty());
        EXPECT_EQ(front.activations, 0);
    }
}

TEST(Services, ReplaceGivesTheEntrysDataAndPlainTextOrLeavesThePasteboard)
{
    FakeFront front;
    // The folder comes first and its name also holds "Bank", so the first row would fail if a
    // folder could be found.
    auto folder = std::make_shared<Secret>(true, QStringLiteral("Bank folder"));
    auto rtf = std::make_shared<Secret>(false, QStringLiteral("My Bank"));
    rtf->setRTFData(richText("account 1", false));
    auto rtfd = std::make_shared<Secret>(false, QStringLiteral("Mail"));
    rtfd->setRTFDData(richText("mail text", true));
    front.entries = {folder, rtf, rtfd};
    QuillMarigoldServices services(front.target());

    const struct {
        const char *name;
        ServicePasteboard pasteboard;
        QString errorName;
        QString kind;
        const char *text;
    } rows[] = {
        {"RTF entry by part of its name, any case",
         {{servicetypes::string, "BANK"}},
         {},
         servicetypes::rtf,
         "account 1"},
        {"RTFD entry", {{servicetypes::string, "ail"}}, {}, servicetypes::rtfd, "mail text"},
        {"no string", {{servicetypes::rtf, "x"}}, serviceerrors::failed, {}, nullptr},
        {"no entry has it", {{servicetypes::string, "nothing"}}, serviceerrors::notFound, {}, nullptr},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // The service writes its answer into the pasteboard it is given, so it works on a copy and
        // the row keeps the request for the comparison below.
        ServicePasteboard pasteboard = row.pasteboard;
        QString errorName;
        services.serviceReplaceWithContents(pasteboard, QString(), &errorName);
        EXPECT_EQ(errorName, row.errorName);
        if (!row.errorName.isEmpty()) {
            EXPECT_EQ(pasteboard, row.pasteboard) << "the pasteboard is left as it was";
            continue;
        }
        // Exactly two types remain, the rich data and its plain text. The string that carried the
        // search is overwritten: "BANK" goes in and "account 1" comes out under the same type.
        EXPECT_EQ(pasteboard.size(), 2);
        EXPECT_TRUE(pasteboard.contains(row.kind));
        const Secret::Ptr &entry = row.kind == servicetypes::rtf ? rtf : rtfd;
        // Comparing bytes rather than text shows that the stored data is passed on without being
        // read and written again.
        EXPECT_EQ(pasteboard.value(row.kind), entry->RTFData()) << "the data as stored";
        EXPECT_EQ(pasteboard.value(servicetypes::string), QByteArray(row.text));
    }
}
