// Outside data: damaged and hostile archives fail cleanly, without a crash, a leak or a cycle.
#include "Describe.h"
#include "support/ArchiveBytes.h"

#include "platform/archive/Archiver.h"
#include "platform/archive/Unarchiver.h"
#include "support/ParamNames.h"

#include <gtest/gtest.h>

using namespace platform::archive;
using archivetest::bytes;

namespace
{

// Feeds the decoder archives written as hex text with quoted characters, and checks that it either
// reads them or stops with an error text and a null object. Several tests go through `failureOf`,
// which reduces a decode to its error text. In the bytes, 84 introduces a new string, class or
// object and 92 is the first back reference, counted separately for strings and for objects. The
// heads below therefore fix what 93, 94 and 95 mean in the text appended to them, and changing a
// head shifts those references.
const std::string arrayOfMixed =
    archivetest::littleHeader + "84 01 40 84 84 84 07 'NSArray' 00 84 84 08 'NSObject' 00 85 84 01 69 03"
                                "| 92 84 84 84 08 'NSString' 01 94 84 01 2b 03 'abc' 86"
                                "| 92 84 84 84 08 'NSNumber' 00 84 84 07 'NSValue' 00 94 84 01 2a 84 84 01 64"
                                "  9b 83 00 00 00 00 00 00 e0 3f 86"
                                "| 92 84 84 84 06 'NSData' 00 94 95 02 84 04 '[2c]' 'xy' 86 | 86";

// Success gives a null QString, which compares equal to an empty one, so a decode that failed
// without a text would look like a success to the callers.
QString failureOf(const QByteArray &data)
{
    Unarchiver coder(data);
    coder.decodeObject();
    return coder.failed() ? coder.errorString() : QString();
}

TEST(HostileArchive, EveryTruncationFails)
{
    const QByteArray whole = bytes(arrayOfMixed);
    ASSERT_EQ(failureOf(whole), QString());
    // 78 and 79 are the bytes of 'xy'. The number's type reference 9b is 92 + 9, the tenth string:
    // @, NSArray, NSObject, i, NSString, +, NSNumber, NSValue, *, d.
    EXPECT_EQ(archivetest::describe(Unarchiver::unarchiveObjectWithData(whole)), "[\"abc\",d0.5,<7879>]");
    // Runs from no bytes to one byte short, so even losing the last 86, which closes the array,
    // must fail.
    for (qsizetype length = 0; length < whole.size(); ++length) {
        SCOPED_TRACE(length);
        EXPECT_NE(failureOf(whole.left(length)), QString());
        EXPECT_EQ(Unarchiver::unarchiveObjectWithData(whole.left(length)), nullptr);
    }
}

struct HostileRow {
    const char *what;
    std::string body;   // after the little-endian header
    const char *reason; // part of the error text
};

void PrintTo(const HostileRow &c, std::ostream *os)
{
    *os << c.what;
}

// Stops just before the element count. Strings so far: 92 is @, 93 NSArray, 94 NSObject, 95 i.
// Objects: 92 is the array, 93 its class, 94 NSObject.
const std::string arrayHead = "84 01 40 84 84 84 07 'NSArray' 00 84 84 08 'NSObject' 00 85 84 01 69 ";

const std::string fooHead = "84 01 40 84 84 84 03 'Foo' 00 84 84 08 'NSObject' 00 85 ";

// An integer fits in one byte when small (ff is -1); 81 puts two little-endian bytes after it and
// 82 four. So 82 ff ff ff 7f claims 2147483647 elements, and 81 01 04 a type string of 0x0401 =
// 1025 characters. In 92 99 the type is @ and the object would be the eighth, where only three
// exist. The heads must stay defined above this table, since strings at namespace scope are
// initialised in order.
const HostileRow hostileRows[] = {
    {"not an archive", "", "unsupported streamer version"},
    {"array count beyond the data", arrayHead + "82 ff ff ff 7f 86", "exceeds"},
    {"negative array count", arrayHead + "ff 86", "exceeds"},
    {"data length beyond the data",
     "84 01 40 84 84 84 06 'NSData' 00 84 84 08 'NSObject' 00 85 84 01 69 82 00 00 00 10 84 05 '[16c]' 'ab' "
     "86",
     "exceeds"},
    {"string length beyond the data",
     "84 01 40 84 84 84 08 'NSString' 01 84 84 08 'NSObject' 00 85 84 01 2b 82 00 00 00 40 'abc' 86",
     "truncated"},
    {"array holding itself", arrayHead + "01 92 92 86", "cycle"},
    {"reference to a later object", arrayHead + "01 92 99 86", "does not exist"},
    {"class reference to a string",
     arrayHead + "01 92 84 84 84 08 'NSString' 01 94 84 01 2b 01 'a' 86 92 84 93 96 01 'b' 86 86", ""},
    {"element of the wrong type string", arrayHead + "01 84 01 69 00 86", "expected a value of type"},
    {"object with more content than its class reads",
     "84 01 40 84 84 84 08 'NSString' 01 84 84 08 'NSObject' 00 85 84 01 2b 01 'a' 95 01 'b' 86",
     "more content"},
    {"number of a struct type",
     "84 01 40 84 84 84 08 'NSNumber' 00 84 84 07 'NSValue' 00 84 84 08 'NSObject' 00 85 84 01 2a 84 84 05 "
     "'{a=i}'"
     " 97 01 86",
     "unsupported type"},
    {"unknown tag as an integer", arrayHead + "88 86", "unexpected tag"},
    // Type strings that stand for billions of values: refused before any work is done for them.
    {"array of empty structs", fooHead + "84 10 '[2147483647{a=}]' 01 86", "malformed type"},
    {"type string past any real one", fooHead + "84 81 01 04 '" + std::string(1025, 'i') + "' 86",
     "too long"},
    {"nested arrays of a billion values", fooHead + "84 19 '[1000[1000[1000[1000i]]]]' 01 86",
     "integer stands"},
};

class Hostile : public testing::TestWithParam<HostileRow>
{
};

TEST_P(Hostile, FailsWithAReason)
{
    const HostileRow &row = GetParam();
    const QByteArray data = bytes(row.body.empty() ? "00 01 02" : archivetest::littleHeader + row.body);
    const QString failure = failureOf(data);
    // Checked apart from the reason, because an empty reason is contained in any text and would
    // let a successful decode pass.
    EXPECT_NE(failure, QString()) << row.what;
    EXPECT_TRUE(failure.contains(QString::fromLatin1(row.reason)))
        << row.what << ": " << failure.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Rows, Hostile, testing::ValuesIn(hostileRows), qmtest::PrintedName());

TEST(HostileArchive, NestingIsBounded)
{
    // Arrays nested far deeper than any real archive: refused before the stack runs out.
    std::string text = archivetest::littleHeader + arrayHead + "01 ";
    // Each level is type @ (92), a new object (84) of class NSArray (93), type i (95) and count 1.
    // The innermost array has count 0, and every array needs its own closing 86.
    const int levels = 5000;
    for (int i = 0; i < levels; ++i)
        text += "92 84 93 95 01 ";
    text += "92 84 93 95 00 86";
    for (int i = 0; i < levels; ++i)
        text += " 86";
    text += " 86";
    EXPECT_TRUE(failureOf(bytes(text)).contains("nested too deeply"));
}

TEST(HostileArchive, ClassFilterRefusesOtherClasses)
{
    const ClassFilter strings{{"NSString"}, nullptr};
    Unarchiver coder(bytes(arrayOfMixed));
    EXPECT_EQ(coder.decodeObject(&strings), nullptr);
    EXPECT_TRUE(coder.failed());
    EXPECT_TRUE(coder.errorString().contains("unexpected object of class NSArray"));

    // Element filters reach into containers.
    const ClassFilter onlyStrings{{"NSString"}, nullptr};
    // The element filter is given by address, so `onlyStrings` has to outlive the decode. The root
    // and 'abc' pass; the NSNumber after them is refused.
    const ClassFilter arrayOfStrings{{"NSArray"}, &onlyStrings};
    Unarchiver elements(bytes(arrayOfMixed));
    EXPECT_EQ(elements.decodeObject(&arrayOfStrings), nullptr);
    EXPECT_TRUE(elements.errorString().contains("unexpected object of class NSNumber"));
}

TEST(HostileArchive, StrictRegistryRefusesUnknownClasses)
{
    const QByteArray data = bytes(archivetest::littleHeader +
                                  "84 01 40 84 84 84 03 'Foo' 00 84 84 08 'NSObject' 00 85 84 01 69 07 86");
    EXPECT_EQ(archivetest::describe(Unarchiver::unarchiveObjectWithData(data)), "Foo(i: 7)");
    ClassRegistry strict = ClassRegistry::foundation();
    strict.setAcceptsUnknownClasses(false);
    Unarchiver coder(data, strict);
    coder.decodeObject();
    EXPECT_TRUE(coder.errorString().contains("unexpected object of class Foo"));
}

// An object of an unknown class may refer to itself or an ancestor (interface archives do):
// kept as a weak back reference, so the decoded graph frees itself and writes back unchanged.
TEST(HostileArchive, BackReferenceToAnAncestorNeitherLeaksNorFails)
{
    // Foo is object 92, so its first value, 92 92, is type @ with Foo itself, and the array's
    // single element is Foo again.
    const QByteArray data =
        bytes(archivetest::littleHeader + "84 01 40 84 84 84 03 'Foo' 00 84 84 08 'NSObject' 00 85 92 92"
                                          " 92 84 84 84 07 'NSArray' 00 94 84 01 69 01 92 92 86 86");
    // Outlives `root` on purpose: a strong reference inside the loop would keep the graph alive
    // after the block, and this would not expire.
    std::weak_ptr<Object> watch;
    {
        const ObjectPtr root = Unarchiver::unarchiveObjectWithData(data);
        ASSERT_TRUE(root);
        EXPECT_EQ(archivetest::describe(root), "Foo(@: ^; @: [&])");
        EXPECT_EQ(Archiver::archivedDataWithRootObject(root), data);
        watch = root;
    }
    EXPECT_TRUE(watch.expired());
}

} // namespace

// Text from the file in a message is text, never a placeholder of the message: a type string that
// looks like one stands in the message as it was read, and formatting it warns of nothing.
TEST(HostileArchive, OutsideTextInAMessageIsNotAFormat)
{
    struct Warnings {
        static void record(QtMsgType type, const QMessageLogContext &, const QString &message)
        {
            if (type != QtDebugMsg)
                seen().push_back(message);
        }
        static QStringList &seen()
        {
            static QStringList list;
            return list;
        }
    };
    // Each is a malformed type: an array without its count, then the text.
    const std::pair<const char *, QString> rows[] = {
        {"5b 25 31", QStringLiteral("[%1")},
        {"5b 25 32", QStringLiteral("[%2")},
        {"5b 25 b2", QStringLiteral("[%\u00b2")},
        {"5b 25 30", QStringLiteral("[%0")},
        {"5b 25 4c 31", QStringLiteral("[%L1")},
        {"5b 25 39 39", QStringLiteral("[%99")},
        {"5b 25 25 31 25 32", QStringLiteral("[%%1%2")},
        {"5b 25 31 25 31 25 32 25 33", QStringLiteral("[%1%1%2%3")},
        {"5b 25", QStringLiteral("[%")},
    };
    for (const auto &[hex, type] : rows) {
        SCOPED_TRACE(type.toStdString());
        const QByteArray typeBytes = bytes(hex);
        // The length is written as a single byte, which suits these short types; the longest has
        // nine bytes.
        const QByteArray data = bytes(archivetest::littleHeader + fooHead) + char(0x84) +
                                char(typeBytes.size()) + typeBytes + char(0x01) + char(0x86);
        Warnings::seen().clear();
        const QtMessageHandler previous = qInstallMessageHandler(&Warnings::record);
        const QString failure = failureOf(data);
        // Restored right after the decode, so later tests keep their usual handler.
        qInstallMessageHandler(previous);
        EXPECT_TRUE(Warnings::seen().isEmpty()) << Warnings::seen().join(u'\n').toStdString();
        // Joined with + because arg() would replace the %1 in the very text under test.
        const QString expected = QStringLiteral("type \"") + type + QStringLiteral("\" (at byte ");
        EXPECT_TRUE(failure.contains(expected)) << failure.toStdString();
    }
}
