// The byte forms of integers, reals, references, conditional objects and both byte orders.
#include "Describe.h"
#include "support/ArchiveBytes.h"

#include "Probe.h"
#include "platform/archive/Archiver.h"
#include "platform/archive/ClassRegistry.h"
#include "platform/archive/Unarchiver.h"
#include "support/ParamNames.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace platform::archive;
using archivetest::bytes;
using archivetest::Probe;

namespace
{

// The bytes of the single value group a probe writes: after the type string, before the end.
QByteArray valueBytes(const QByteArray &archive, char type)
{
    // The prefix spells out the class chain Probe, NSObject and the opening of the value group, so
    // it matches when the probe is the root and the group's type string is the one character
    // passed in.
    const QByteArray prefix = bytes("84 01 40 84 84 84 05 'Probe' 00 84 84 08 'NSObject' 00 85 84 01") + type;
    const qsizetype start = archive.indexOf(prefix);
    // An empty result cannot equal an expected form, since no row expects zero bytes; a changed
    // prefix therefore shows up as a failed comparison.
    if (start < 0)
        return {};
    // The value runs from the end of the prefix to just before the archive's last byte, the
    // closing 86. For 333 in little-endian the tail is 81 4d 01 86 and the result is 81 4d 01.
    const qsizetype from = start + prefix.size();
    return archive.mid(from, archive.size() - 1 - from);
}

// One integer case: the type character given to the coder, the value, and the expected value bytes
// as hex text for each byte order.
struct IntegerRow {
    char type;
    qint64 value;
    const char *little;
    const char *big;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// IntegerRow. Without it the row would be printed as raw bytes, pointers included.
void PrintTo(const IntegerRow &c, std::ostream *os)
{
    *os << c.type << ' ' << c.value;
}

// The rows sit on the edges between the forms. -110 to 127 take one byte; beyond that a marker
// precedes two bytes (81), four (82) or eight (87), and byte order affects just the bytes after
// the marker. 333 is 0x014d, hence 4d 01 or 01 4d. With type 'I', 200 does not fit the signed
// one-byte range and takes 81, while 4294967295 has the 32-bit pattern of -1 and shrinks to ff.
const IntegerRow integerRows[] = {
    {'q', 0, "00", "00"},
    {'q', 127, "7f", "7f"},
    {'q', -110, "92", "92"},
    {'q', -111, "81 91 ff", "81 ff 91"},
    {'q', 128, "81 80 00", "81 00 80"},
    {'q', 333, "81 4d 01", "81 01 4d"},
    {'q', 32767, "81 ff 7f", "81 7f ff"},
    {'q', 32768, "82 00 80 00 00", "82 00 00 80 00"},
    {'q', -32769, "82 ff 7f ff ff", "82 ff ff 7f ff"},
    {'q', 2147483648LL, "87 00 00 00 80 00 00 00 00", "87 00 00 00 00 80 00 00 00"},
    // Unsigned values take their declared width and the signed-range rule.
    {'I', 200, "81 c8 00", "81 00 c8"},
    {'I', 4294967295LL, "ff", "ff"},
    {'S', 65535, "ff", "ff"},
    {'Q', -3, "fd", "fd"},
    {'s', -1, "ff", "ff"},
};

// The fixture has no state; it exists to carry the row type for the parameterized test.
class IntegerForm : public testing::TestWithParam<IntegerRow>
{
};

// Checks both directions for one row: the written bytes are compared with the table, then the same
// archive is decoded with the same type character. A fault made alike in writer and reader would
// survive a round trip but not the comparison with the table.
TEST_P(IntegerForm, WritesTheShortestFormAndReadsItBack)
{
    const IntegerRow &row = GetParam();
    for (const ByteOrder order : {ByteOrder::LittleEndian, ByteOrder::BigEndian}) {
        SCOPED_TRACE(order == ByteOrder::LittleEndian ? "little-endian" : "big-endian");
        // The callback writes a single integer, which gives the one value group that valueBytes
        // looks for.
        auto probe =
            std::make_shared<Probe>([&](Archiver &coder) { coder.encodeInteger(row.type, row.value); });
        const QByteArray archive = Archiver::archivedDataWithRootObject(probe, order);
        EXPECT_EQ(valueBytes(archive, row.type).toHex(' '),
                  bytes(order == ByteOrder::LittleEndian ? row.little : row.big).toHex(' '));

        // A registry local to the iteration ties the name Probe to a factory that reads the
        // integer with the row's type. The value leaves through the captured variable, because the
        // returned probe has a null callback and holds nothing to compare.
        ClassRegistry registry;
        qint64 decoded = 0;
        registry.registerClass("Probe", [&](Unarchiver &coder, const ClassChainPtr &) -> ObjectPtr {
            coder.decodeInteger(row.type, decoded);
            return coder.failed() ? nullptr : std::make_shared<Probe>(nullptr);
        });
        Unarchiver coder(archive, registry);
        coder.decodeObject();
        ASSERT_FALSE(coder.failed()) << coder.errorString().toStdString();
        // Unsigned types must come back zero-extended: the byte ff read as 'I' is 4294967295, and
        // as 'S' it is 65535, not -1. A 'Q' value travels in a signed 64-bit variable, so -3 is
        // expected back as -3.
        const qint64 expected = row.type == 'I'   ? qint64(quint32(row.value))
                                : row.type == 'S' ? qint64(quint16(row.value))
                                                  : row.value;
        EXPECT_EQ(decoded, expected);
    }
}

// Every row becomes a test of its own, so an assertion that stops one row leaves the others
// running.
INSTANTIATE_TEST_SUITE_P(Values, IntegerForm, testing::ValuesIn(integerRows), qmtest::PrintedName());

// Like IntegerRow, but the type character also decides the width of the raw form: four bytes for
// 'f', eight for 'd'.
struct RealRow {
    char type;
    double value;
    const char *little;
    const char *big;
};

// A real with an integral value borrows the integer forms: 595.0 is 0x0253 and becomes 81 53 02 in
// little-endian. Others get the marker 83 and their IEEE bytes, so 0.5 takes nine bytes as 'd' and
// five as 'f'. 1e20 is integral but beyond the 64-bit integer range, so it stays raw.
const RealRow realRows[] = {
    {'d', 1.0, "01", "01"},
    {'f', 595.0, "81 53 02", "81 02 53"},
    {'d', -2.0, "fe", "fe"},
    {'d', 0.5, "83 00 00 00 00 00 00 e0 3f", "83 3f e0 00 00 00 00 00 00"},
    {'f', 0.5, "83 00 00 00 3f", "83 3f 00 00 00"},
    // Integral, but the integer form would lose the sign or the value.
    {'d', -0.0, "83 00 00 00 00 00 00 00 80", "83 80 00 00 00 00 00 00 00"},
    {'d', 1e20, "83 40 8c b5 78 1d af 15 44", "83 44 15 af 1d 78 b5 8c 40"},
};

// Runs the whole table in one test, so a failed ASSERT ends the remaining rows too; the two traces
// tell which value was being checked.
TEST(RealForm, IntegralValuesAsIntegersOthersRaw)
{
    for (const RealRow &row : realRows) {
        SCOPED_TRACE(row.value);
        for (const ByteOrder order : {ByteOrder::LittleEndian, ByteOrder::BigEndian}) {
            auto probe =
                std::make_shared<Probe>([&](Archiver &coder) { coder.encodeReal(row.type, row.value); });
            const QByteArray archive = Archiver::archivedDataWithRootObject(probe, order);
            const QByteArray value = valueBytes(archive, row.type);
            EXPECT_EQ(value.toHex(' '),
                      bytes(order == ByteOrder::LittleEndian ? row.little : row.big).toHex(' '));
            ClassRegistry registry;
            // 42 occurs in no row, so a decoder that leaves the variable alone is noticed.
            double decoded = 42;
            registry.registerClass("Probe", [&](Unarchiver &coder, const ClassChainPtr &) -> ObjectPtr {
                coder.decodeReal(row.type, decoded);
                return std::make_shared<Probe>(nullptr);
            });
            Unarchiver coder(archive, registry);
            coder.decodeObject();
            ASSERT_FALSE(coder.failed()) << coder.errorString().toStdString();
            EXPECT_EQ(decoded, row.value);
            // -0.0 compares equal to 0.0, so the comparison above cannot see a lost sign; the sign
            // bit has to be checked by itself.
            EXPECT_EQ(std::signbit(decoded), std::signbit(row.value));
        }
    }
}

// Built by hand from the format facts: a big-endian array of numbers of three widths and a data
// object whose length is written in a wider form than needed.
TEST(ByteOrder, ReadsHandBuiltBigEndianArchive)
{
    // The numbers can be followed in the bytes: 81 01 2c is 0x012c = 300, 82 00 01 11 70 is
    // 0x11170 = 70000, and 83 3f e0 with six zero bytes is 0.5. The data length 3 is spelled 82 00
    // 00 00 03 where a single 03 would do, so the reader must accept forms the writer would not
    // choose.
    const QByteArray archive =
        bytes(archivetest::bigHeader +
              "84 01 40 84 84 84 07 'NSArray' 00 84 84 08 'NSObject' 00 85 84 01 69 04"
              "| 92 84 84 84 08 'NSNumber' 00 84 84 07 'NSValue' 00 94 84 01 2a 84 84 01 73"
              "  99 81 01 2c 86"
              "| 92 84 96 98 84 95 95 82 00 01 11 70 86"
              "| 92 84 96 98 84 84 01 64 9a 83 3f e0 00 00 00 00 00 00 86"
              "| 92 84 84 84 06 'NSData' 00 94 95 82 00 00 00 03 84 04 '[3c]' 'abc' 86"
              "| 86");
    // No registry is passed, so the array, number, value and data classes have to be known to the
    // unarchiver without registration.
    Unarchiver coder(archive);
    const ObjectPtr root = coder.decodeObject();
    ASSERT_FALSE(coder.failed()) << coder.errorString().toStdString();
    // The order was not passed in either; the reader can have it from the archive's header alone.
    EXPECT_EQ(coder.byteOrder(), ByteOrder::BigEndian);
    EXPECT_EQ(archivetest::describe(root), "[s300,i70000,d0.5,<616263>]");
    // Reaching the end shows that the closing bytes were consumed as well, not just enough of them
    // to build the root.
    EXPECT_TRUE(coder.atEnd());
}

// A string's bytes are its characters exactly: a leading EF BB BF is the character U+FEFF, not a
// byte-order mark to drop, in either class and either byte order. Archives built by hand.
TEST(Strings, ReadBackEveryCharacterAsStored)
{
    struct Row {
        const char *what;
        QString text;
    };
    const Row rows[] = {
        {"leading U+FEFF", QString(QChar(0xFEFF)) + QStringLiteral("Mail")},
        {"only U+FEFF", QString(QChar(0xFEFF))},
        {"two of them", QString(2, QChar(0xFEFF)) + QStringLiteral("x")},
        {"inner U+FEFF", QStringLiteral("a") + QChar(0xFEFF) + QStringLiteral("b")},
    };
    // The second chain has NSString as the superclass of NSMutableString; both are expected to
    // decode to a StringObject.
    const std::string chains[] = {
        "84 84 84 08 'NSString' 01 84 84 08 'NSObject' 00 85",
        "84 84 84 0F 'NSMutableString' 01 84 84 08 'NSString' 01 84 84 08 'NSObject' 00 85",
    };
    for (const Row &row : rows) {
        const QByteArray utf8 = row.text.toUtf8();
        // The length is written as a single byte, which holds for texts up to 127 UTF-8 bytes; the
        // longest row has 7. A one-byte length looks the same in both byte orders, so one group
        // serves both headers and the writer check below.
        const QByteArray group = bytes("84 01 2B") + char(utf8.size()) + utf8 + bytes("86");
        for (const std::string &chain : chains) {
            for (const std::string &header : {archivetest::littleHeader, archivetest::bigHeader}) {
                SCOPED_TRACE(std::string(row.what) + " | " + chain + " | " + header);
                // The group is joined after bytes() has run because it already holds raw text, not
                // hex notation.
                const QByteArray archive = bytes(header + "84 01 40 " + chain) + group;
                // The cast gives null both for a failed read and for an object of another class,
                // so the assertion below covers the two cases.
                const auto string =
                    std::dynamic_pointer_cast<StringObject>(Unarchiver::unarchiveObjectWithData(archive));
                ASSERT_TRUE(string);
                EXPECT_EQ(string->value(), row.text);
            }
        }
        // And the writer stores those bytes unchanged.
        EXPECT_TRUE(
            Archiver::archivedDataWithRootObject(std::make_shared<StringObject>(row.text)).endsWith(group))
            << row.what;
    }
}

// Objects past the 110th and past the 238th are referred to with the one-byte and the 16-bit
// forms; identity survives both.
TEST(References, ManyObjectsKeepTheirIdentity)
{
    // Strings "0" to "399" are followed by two repeats. Element 120 lies between the two limits,
    // so its second mention needs the one-byte reference; element 399 lies past both and needs the
    // 16-bit one.
    std::vector<ObjectPtr> elements;
    for (int i = 0; i < 400; ++i)
        elements.push_back(std::make_shared<StringObject>(QString::number(i)));
    elements.push_back(elements[120]);
    elements.push_back(elements[399]);
    const QByteArray archive = Archiver::archivedDataWithRootObject(std::make_shared<ArrayObject>(elements));
    const auto decoded = std::dynamic_pointer_cast<ArrayObject>(Unarchiver::unarchiveObjectWithData(archive));
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->count(), 402u);
    // Shared pointers are compared here, so this asks for the same object and not for equal text.
    EXPECT_EQ(decoded->element(400), decoded->element(120));
    EXPECT_EQ(decoded->element(401), decoded->element(399));
    // Guards against a reader that resolves everything to one object, which would satisfy the two
    // checks above.
    EXPECT_NE(decoded->element(398), decoded->element(399));
    EXPECT_EQ(archivetest::describe(decoded->element(401)), "\"399\"");
}

TEST(ConditionalObjects, WrittenOnlyWhenTheGraphHoldsThem)
{
    auto held = std::make_shared<StringObject>("held");
    auto stray = std::make_shared<StringObject>("stray");
    // The conditional reference comes before the unconditional one: it is then written in full.
    auto probe = std::make_shared<Probe>([&](Archiver &coder) {
        // Each call makes one group, and the checks below index the groups in this order. Only
        // held is also encoded unconditionally, so it alone belongs to the graph; the writer must
        // know that before it reaches this first mention.
        coder.encodeConditionalObject(held);
        coder.encodeConditionalObject(stray);
        coder.encodeObject(held);
    });
    const QByteArray archive = Archiver::archivedDataWithRootObject(probe);
    // Probe is not registered here, so the object is read as a GenericObject, which exposes its
    // value groups for inspection.
    const auto record =
        std::dynamic_pointer_cast<GenericObject>(Unarchiver::unarchiveObjectWithData(archive));
    ASSERT_TRUE(record);
    ASSERT_EQ(record->groups().size(), 3u);
    EXPECT_EQ(archivetest::describe(record->groups()[0].values[0].object), "\"held\"");
    // The stray object is replaced by null and its group stays, so the positions of later groups
    // do not shift.
    EXPECT_EQ(record->groups()[1].values[0].object, nullptr);
    // The later unconditional mention must lead to the object already decoded in group 0, not to a
    // second copy.
    EXPECT_EQ(record->groups()[2].values[0].object, record->groups()[0].values[0].object);
}

TEST(EmptyData, WrittenWithAnEmptyGroupAndReadWithOrWithoutIt)
{
    // QByteArray("") is empty but not null, unlike a default-constructed one; the isNull check
    // below relies on the difference.
    const QByteArray archive =
        Archiver::archivedDataWithRootObject(std::make_shared<DataObject>(QByteArray("")));
    // The length 00 is followed by a '[0c]' group that carries no bytes before the closing 86.
    EXPECT_TRUE(archive.endsWith(bytes("84 01 69 00 84 04 '[0c]' 86")));
    const auto withGroup =
        std::dynamic_pointer_cast<DataObject>(Unarchiver::unarchiveObjectWithData(archive));
    ASSERT_TRUE(withGroup);
    EXPECT_TRUE(withGroup->value().isEmpty());
    EXPECT_FALSE(withGroup->value().isNull());

    // The same object by hand, ending right after the zero length. A reader that insisted on the
    // byte group would fail on the closing 86.
    const QByteArray withoutGroup =
        bytes(archivetest::littleHeader +
              "84 01 40 84 84 84 06 'NSData' 00 84 84 08 'NSObject' 00 85 84 01 69 00 86");
    const auto decoded =
        std::dynamic_pointer_cast<DataObject>(Unarchiver::unarchiveObjectWithData(withoutGroup));
    ASSERT_TRUE(decoded);
    EXPECT_TRUE(decoded->value().isEmpty());
}

TEST(Dates, SecondsSinceTheReferenceDate)
{
    // Given in UTC so that the expected second count does not depend on the machine's time zone;
    // the leap day exercises the calendar arithmetic.
    const QDateTime when(QDate(2024, 2, 29), QTime(12, 30, 15), Qt::UTC);
    const QByteArray archive = Archiver::archivedDataWithRootObject(DateObject::fromDateTime(when));
    // 730 902 615 s after 2001-01-01, an integral value: written as an int32.
    EXPECT_TRUE(archive.endsWith(bytes("84 01 64 82 57 b0 90 2b 86")));
    const auto date = std::dynamic_pointer_cast<DateObject>(Unarchiver::unarchiveObjectWithData(archive));
    ASSERT_TRUE(date);
    // QDateTime equality compares the moment in time, so this holds whatever time zone the result
    // is expressed in.
    EXPECT_EQ(date->toDateTime(), when);
}

} // namespace
