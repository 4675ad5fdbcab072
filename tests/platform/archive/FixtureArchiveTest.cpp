// Archives made on macOS: each decodes to its known content and writes back byte for byte.
#include "Describe.h"

#include "platform/archive/Archiver.h"
#include "platform/archive/Unarchiver.h"
#include "support/Fixtures.h"
#include "support/ParamNames.h"

#include <gtest/gtest.h>

#include <set>

using namespace platform::archive;

namespace
{

// Loads archives from the fixtures directory and checks each in two directions: decoding must give
// the known content, and encoding the decoded graph again must give the original bytes. The
// table-driven test compares the full text from describe(), while the two tests after it look into
// larger archives at chosen places. The byte comparison also covers what the text leaves out, such
// as class versions and which objects are shared. It needs the archive's own byte order, so each
// encoding is told which one to use.
QByteArray fixture(const std::string &relative)
{
    const std::string bytes = qmtest::readFile(qmtest::fixturesDir() / relative);
    // The explicit length matters because archives contain zero bytes, at which a plain C string
    // would end. QByteArray copies the bytes, so the local string may go away.
    return QByteArray(bytes.data(), qsizetype(bytes.size()));
}

// The order is used twice: as the value the decoder must report, and as the order in which the
// graph is written back.
struct FixtureRow {
    const char *file;
    ByteOrder order;
    const char *content; // the decoded form, as describe() writes it
};

// GoogleTest finds this overload by the argument's type and names the file in its messages, in
// place of dumping the row's raw bytes.
void PrintTo(const FixtureRow &c, std::ostream *os)
{
    *os << c.file;
}

// The letter before a number is its type code and part of the expectation: q1 and c1 are different
// contents. The Q row holds 2^64 - 3, which shows that large unsigned values are not turned
// negative.
const FixtureRow fixtureRows[] = {
    {"typedstream/uetchy/NSString.typedstream", ByteOrder::LittleEndian, "\"abcdefgABCDEFG!?@[]/+*^&-_\""},
    {"typedstream/uetchy/NSStringNil.typedstream", ByteOrder::LittleEndian, "\"\""},
    {"typedstream/uetchy/NSNumberWith1digit.typedstream", ByteOrder::LittleEndian, "q1"},
    {"typedstream/uetchy/NSNumberWith2digits.typedstream", ByteOrder::LittleEndian, "q22"},
    {"typedstream/uetchy/NSNumberWithMinus2digits.typedstream", ByteOrder::LittleEndian, "q-22"},
    {"typedstream/uetchy/NSNumberWith3digits.typedstream", ByteOrder::LittleEndian, "q333"},
    {"typedstream/uetchy/NSNumberWith4digits.typedstream", ByteOrder::LittleEndian, "q4444"},
    {"typedstream/uetchy/NSNumberWith5digits.typedstream", ByteOrder::LittleEndian, "q55555"},
    {"typedstream/uetchy/NSNumberWithMinus5digits.typedstream", ByteOrder::LittleEndian, "q-55555"},
    {"typedstream/uetchy/NSNumberWithULongLong.typedstream", ByteOrder::LittleEndian,
     "Q18446744073709551613"},
    {"typedstream/uetchy/NSNumberWithFloat.typedstream", ByteOrder::LittleEndian, "d0.1358"},
    {"typedstream/uetchy/NSArrayWithNSNumber.typedstream", ByteOrder::LittleEndian, "[q0,q1,q2,q3,q4,q5]"},
    {"typedstream/uetchy/NSArrayWithNSString.typedstream", ByteOrder::LittleEndian,
     "[\"abc\",\"def\",\"012\"]"},
    {"typedstream/uetchy/NSArrayWithMixedType.typedstream", ByteOrder::LittleEndian,
     "[\"abc\",q123,d0.5,c1]"},
    {"typedstream/uetchy/NSArrayWithNestedArray.typedstream", ByteOrder::LittleEndian,
     "[\"first\",[\"second\",[\"third\",q3],q2],q1]"},
    {"typedstream/uetchy/NSArrayEmpty.typedstream", ByteOrder::LittleEndian, "[]"},
    {"typedstream/uetchy/NSArrayWithBool.typedstream", ByteOrder::LittleEndian, "[c1,c0]"},
    {"typedstream/uetchy/NSDictionary.typedstream", ByteOrder::LittleEndian, "{\"key\":q123}"},
    // Calibrated colours: colour space 1 (RGB) with four components, 3 (white) with two.
    {"typedstream/reportlab-cre8/NSColor_1.typedstream", ByteOrder::BigEndian,
     "NSColor(c: 1; ffff: 0 1 0 1)"},
    {"typedstream/reportlab-cre8/NSColor_2.typedstream", ByteOrder::BigEndian, "NSColor(c: 3; ff: 1 1)"},
    {"typedstream/reportlab-cre8/NSColor_3.typedstream", ByteOrder::BigEndian,
     "NSColor(c: 1; ffff: 0 0 1 1)"},
    {"typedstream/reportlab-cre8/NSColor_4.typedstream", ByteOrder::BigEndian, "NSColor(c: 3; ff: 0 1)"},
    {"typedstream/reportlab-cre8/NSColor_5.typedstream", ByteOrder::BigEndian,
     "NSColor(c: 1; ffff: 1 0 0 1)"},
    {"typedstream/reportlab-cre8/NSColor_6.typedstream", ByteOrder::BigEndian,
     "NSColor(c: 3; ff: 0.666667 1)"},
    {"printinfo/omnigroup_OFSEncryption_graffle_PrintInfo_coded_NSNumber.typedstream",
     ByteOrder::LittleEndian, "q0"},
    {"printinfo/omnigroup_OFXMLMakerTests_NSPrintInfo.bin", ByteOrder::BigEndian,
     "NSPrintInfo(@: {\"NSBottomMargin\":f36,\"NSVerticallyCentered\":c0,\"NSLeftMargin\":f36,"
     "\"NSRightMargin\":f36,\"NSVerticalPagination\":i0,\"NSHorizontallyCentered\":c0,\"NSTopMargin\":f36,"
     "\"NSHorizonalPagination\":i0})"},
};

// The empty body only ties the row type to GoogleTest's parameters. Plain tests below can use the
// same suite name because the rows are registered with a prefix, as Samples/FixtureArchive.
class FixtureArchive : public testing::TestWithParam<FixtureRow>
{
};

TEST_P(FixtureArchive, DecodesToItsContentAndWritesBackUnchanged)
{
    // Stands before the first read, since everything below depends on the fixture files.
    QM_REQUIRE_FIXTURES();
    const FixtureRow &row = GetParam();
    const QByteArray data = fixture(row.file);
    // Stops here with the file's name, so that a fixture without bytes is not mistaken for a
    // decoding error.
    ASSERT_FALSE(data.isEmpty()) << row.file;

    Unarchiver coder(data);
    const ObjectPtr root = coder.decodeObject();
    ASSERT_FALSE(coder.failed()) << coder.errorString().toStdString();
    // Bytes left over after the root object would mean that the decoder stopped too early.
    EXPECT_TRUE(coder.atEnd());
    EXPECT_EQ(coder.byteOrder(), row.order);
    // Every archive in the table states this version, in either byte order. 1000 is 0x03E8; with
    // its two bytes exchanged it would read 0xE803.
    EXPECT_EQ(coder.systemVersion(), 1000);
    EXPECT_EQ(archivetest::describe(root), row.content);

    // Hex is compared in place of raw bytes to make a mismatch readable; the result is the same,
    // as each byte has exactly one hex form.
    EXPECT_EQ(Archiver::archivedDataWithRootObject(root, row.order).toHex(), data.toHex());
}

// Runs the test body once for each row, so a new fixture needs only a new row.
INSTANTIATE_TEST_SUITE_P(Samples, FixtureArchive, testing::ValuesIn(fixtureRows), qmtest::PrintedName());

// Print settings written by an older system: every key the page setup needs is there, and the
// archive survives a round trip through the generic record unchanged.
TEST(FixtureArchive, PrintInfoKeepsEveryKey)
{
    QM_REQUIRE_FIXTURES();
    const QByteArray data = fixture("printinfo/reportlab_rllogo_cre8_NSPrintInfo.bin");
    const ObjectPtr root = Unarchiver::unarchiveObjectWithData(data);
    // Covers a failed decoding as well: the static call returns null then, and the cast of a null
    // pointer stays null.
    auto *printInfo = dynamic_cast<GenericObject *>(root.get());
    ASSERT_NE(printInfo, nullptr);
    EXPECT_EQ(printInfo->className(), "NSPrintInfo");
    // The chain starts with the object's own class, so this is the version of NSPrintInfo and not
    // of a superclass.
    EXPECT_EQ(printInfo->classChain().front().version, 1);
    // Must be an assertion that ends the test, because the next line indexes the groups without a
    // check.
    ASSERT_EQ(printInfo->groups().size(), 1u);
    auto *dictionary = dynamic_cast<DictionaryObject *>(printInfo->groups()[0].values.at(0).object.get());
    ASSERT_NE(dictionary, nullptr);
    EXPECT_EQ(dictionary->pairs().size(), 18u);
    EXPECT_EQ(archivetest::describe(dictionary->value("NSPaperName")), "\"A4\"");
    // A size is a struct of two floats kept in one NSValue: the type string comes first, then
    // width and height.
    EXPECT_EQ(archivetest::describe(dictionary->value("NSPaperSize")), "NSValue({_NSSize=ff} 595 842)");
    // The largest value of a signed 32-bit integer, so it also tests the upper end of type i.
    EXPECT_EQ(archivetest::describe(dictionary->value("NSLastPage")), "i2147483647");
    EXPECT_EQ(archivetest::describe(dictionary->value("NSJobDisposition")), "\"NSPrintSpoolJob\"");
    EXPECT_EQ(archivetest::describe(dictionary->value("NSCopies")), "S1");
    // Equal immutable numbers are shared by reference in the archive, and stay shared.
    std::set<const Object *> distinctValues;
    // Collects addresses, not contents. With a separate object for each of the 18 keys the set
    // would hold 18 entries; fewer means that at least two keys point to the same object.
    for (size_t i = 0; i < dictionary->pairs().size(); ++i)
        distinctValues.insert(dictionary->valueAt(i).get());
    EXPECT_LT(distinctValues.size(), dictionary->pairs().size());
    EXPECT_EQ(Archiver::archivedDataWithRootObject(root, ByteOrder::BigEndian), data);
}

// Interface archives are full of classes this program does not know, and of references back
// to objects still being decoded; both byte orders walk to the end and write back unchanged.
TEST(FixtureArchive, InterfaceArchivesRoundTrip)
{
    QM_REQUIRE_FIXTURES();
    // One archive for each byte order, as the order affects how every number of more than one byte
    // is read.
    const struct {
        const char *file;
        ByteOrder order;
    } nibs[] = {
        {"typedstream/nib/apple_ClipboardViewer_MainMenu_objects.nib", ByteOrder::BigEndian},
        {"typedstream/nib/apple_UIElementInspector_MainMenu_objects_LE.nib", ByteOrder::LittleEndian},
    };
    for (const auto &nib : nibs) {
        // Adds the file name to any failure in this round, which the loop would otherwise leave
        // unnamed.
        SCOPED_TRACE(nib.file);
        const QByteArray data = fixture(nib.file);
        Unarchiver coder(data);
        const ObjectPtr root = coder.decodeObject();
        ASSERT_FALSE(coder.failed()) << coder.errorString().toStdString();
        EXPECT_TRUE(coder.atEnd());
        EXPECT_EQ(root->className(), "NSIBObjectData");
        // The text is searched and not compared in full: repeats are cut to "&" and deep levels to
        // "...". The opening bracket in the searched names makes sure that an object was spelled
        // out, and not merely named in a string.
        const std::string text = archivetest::describe(root);
        EXPECT_NE(text.find("NSMenuItem("), std::string::npos);
        EXPECT_NE(text.find("NSWindowTemplate("), std::string::npos);
        EXPECT_EQ(Archiver::archivedDataWithRootObject(root, nib.order), data);
    }
}

} // namespace
