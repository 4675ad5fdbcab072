// The page setup: real macOS archives decode to their values and write back byte for byte; a changed
// value is written in the form it was read in; what the value does not model is kept.
#include "platform/archive/Describe.h"
#include "support/ArchiveBytes.h"

#include "platform/archive/Archiver.h"
#include "platform/archive/Foundation.h"
#include "platform/archive/Unarchiver.h"
#include "platform/print/PrintInfo.h"
#include "support/Fixtures.h"
#include "support/ParamNames.h"

#include <gtest/gtest.h>

using namespace platform::archive;
using platform::print::Orientation;
using platform::print::PrintInfo;

namespace
{

// Passes the length along, because archives contain zero bytes at which a plain C string would
// end.
QByteArray fixture(const std::string &relative)
{
    const std::string bytes = qmtest::readFile(qmtest::fixturesDir() / relative);
    return QByteArray(bytes.data(), qsizetype(bytes.size()));
}

// The archive as generic records, independent of the page-setup class.
std::string genericForm(const QByteArray &data)
{
    // Turns the archive into text that shows classes, keys, type letters and values in stored
    // order, so differences can be compared and read as strings.
    return archivetest::describe(Unarchiver::unarchiveObjectWithData(data));
}

// One sample archive with the values it must decode to. A null paperName makes the test skip the
// paper size as well, so width and height are then unused.
struct SampleRow {
    const char *file;
    const char *paperName; // null: not stored, the default stays
    double width, height;
    double top, bottom, left, right;
    bool horizontallyCentered, verticallyCentered;
    double scaling;
};

// GoogleTest finds this through the namespace of SampleRow, so it must stay beside the type.
// Without it a row would be printed as raw bytes.
void PrintTo(const SampleRow &c, std::ostream *os)
{
    *os << c.file;
}

// The truncation test takes the second row by its index, so reordering the rows changes the
// archive it cuts.
const SampleRow sampleRows[] = {
    {"printinfo/omnigroup_OFXMLMakerTests_NSPrintInfo.bin", nullptr, 0, 0, 36, 36, 36, 36, false, false, 1},
    {"printinfo/reportlab_rllogo_cre8_NSPrintInfo.bin", "A4", 595, 842, 90, 90, 72, 72, true, true, 1},
};

class PrintInfoSample : public testing::TestWithParam<SampleRow>
{
};

TEST_P(PrintInfoSample, DecodesToItsValuesAndWritesBackByteForByte)
{
    QM_REQUIRE_FIXTURES();
    const SampleRow &row = GetParam();
    const QByteArray data = fixture(row.file);
    // An empty file would fail to decode too; stopping here tells a missing sample from a decoding
    // error.
    ASSERT_FALSE(data.isEmpty());
    const std::optional<PrintInfo> info = PrintInfo::fromArchivedData(data);
    ASSERT_TRUE(info);
    if (row.paperName) {
        EXPECT_EQ(info->paperName(), row.paperName);
        EXPECT_EQ(info->paperSize(), QSizeF(row.width, row.height));
    }
    EXPECT_EQ(info->topMargin(), row.top);
    EXPECT_EQ(info->bottomMargin(), row.bottom);
    EXPECT_EQ(info->leftMargin(), row.left);
    EXPECT_EQ(info->rightMargin(), row.right);
    EXPECT_EQ(info->isHorizontallyCentered(), row.horizontallyCentered);
    EXPECT_EQ(info->isVerticallyCentered(), row.verticallyCentered);
    EXPECT_EQ(info->scalingFactor(), row.scaling);
    EXPECT_EQ(info->orientation(), Orientation::Portrait);
    // Compares against the file and not against a second encoding, so a detail lost both on
    // reading and on writing would still show.
    EXPECT_EQ(info->archivedData(), data);
    // A copy is the same value.
    const PrintInfo copy = *info;
    EXPECT_EQ(copy.archivedData(), data);
}

TEST_P(PrintInfoSample, ChangedValueKeepsItsTypeAndEverythingElse)
{
    QM_REQUIRE_FIXTURES();
    const QByteArray data = fixture(GetParam().file);
    std::optional<PrintInfo> info = PrintInfo::fromArchivedData(data);
    ASSERT_TRUE(info);
    // 12.5 is exact in single and in double precision, so the expected text is the same whichever
    // number type the sample uses.
    info->setLeftMargin(12.5);
    // Flips the value instead of setting a fixed one, because the two samples differ here and both
    // must really change.
    info->setVerticallyCentered(!info->isVerticallyCentered());
    const QByteArray written = info->archivedData();
    EXPECT_NE(written, data);

    // Same keys in the same order; the two changed values in their original number types.
    std::string expected = genericForm(data);
    const std::string original = expected;
    // Keeps the stored type letter and replaces the number after it.
    const auto replaceValue = [&](const std::string &key, const std::string &value) {
        const size_t at = expected.find("\"" + key + "\":");
        ASSERT_NE(at, std::string::npos) << key;
        // Skips the two quotes, the colon and the type letter. For NSLeftMargin, 12 characters
        // long, the number starts 16 after the opening quote; d72 thus becomes d12.5 and the
        // letter stays.
        const size_t start = at + key.size() + 4;
        const size_t end = expected.find_first_of(",}", start);
        expected.replace(start, end - start, value);
    };
    replaceValue("NSLeftMargin", "12.5");
    // Called after the flip, so this is already the new value.
    replaceValue("NSVerticallyCentered", info->isVerticallyCentered() ? "1" : "0");
    EXPECT_EQ(genericForm(written), expected) << "was " << original;

    const std::optional<PrintInfo> again = PrintInfo::fromArchivedData(written);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->leftMargin(), 12.5);
    EXPECT_EQ(again->isVerticallyCentered(), info->isVerticallyCentered());
    EXPECT_EQ(again->topMargin(), info->topMargin());
}

INSTANTIATE_TEST_SUITE_P(Samples, PrintInfoSample, testing::ValuesIn(sampleRows), qmtest::PrintedName());

TEST(PrintInfoSample, EveryTruncationIsRefusedCleanly)
{
    QM_REQUIRE_FIXTURES();
    const QByteArray data = fixture(sampleRows[1].file);
    // Runs from the empty array to one byte short of the whole archive; the full length is left
    // out because it must be readable.
    for (qsizetype n = 0; n < data.size(); ++n)
        EXPECT_FALSE(PrintInfo::fromArchivedData(data.left(n))) << n;
}

// A page setup as another platform version might archive it: a printer object of a class we do not
// know, a private key, and a group after the dictionary.
class ForeignPrintInfo : public Object
{
  public:
    // Gives the class name NSPrintInfo, so the archive is taken for a page setup although another
    // class wrote it. The chain is static because it is returned by reference.
    const ClassChain &classChain() const override
    {
        static const ClassChain chain{{"NSPrintInfo", 1}, {"NSObject", 0}};
        return chain;
    }
    void encodeWithCoder(Archiver &coder) const override
    {
        // Stands for an object whose class is known only by name: the chain is given as data, and
        // its content is one group of type @ holding a string.
        auto printer = std::make_shared<GenericObject>(
            std::make_shared<const ClassChain>(ClassChain{{"NSPrinter", 2}, {"NSObject", 0}}));
        Group name;
        name.type = "@";
        Value nameValue;
        nameValue.kind = Value::Kind::Object;
        nameValue.object = std::make_shared<StringObject>(QStringLiteral("Office Laser"));
        name.values.push_back(nameValue);
        printer->groups().push_back(name);
        std::vector<DictionaryObject::Pair> pairs = {
            {std::make_shared<StringObject>(QStringLiteral("NSPrinter")), printer},
            {std::make_shared<StringObject>(QStringLiteral("com.example.private")),
             std::make_shared<StringObject>(QStringLiteral("kept"))},
            {std::make_shared<StringObject>(QStringLiteral("NSTopMargin")), NumberObject::fromReal('d', 10)},
            {std::make_shared<StringObject>(QStringLiteral("NSOrientation")),
             NumberObject::fromInteger('q', 1)},
        };
        // The order of these two calls is the order in the archive: first the dictionary that
        // PrintInfo understands, then an integer it must carry along untouched.
        coder.encodeObject(std::make_shared<DictionaryObject>(pairs, true));
        coder.encodeInteger('i', 7);
    }
};

TEST(PrintInfo, KeepsUnknownKeysPrinterAndLaterGroups)
{
    const QByteArray data = Archiver::archivedDataWithRootObject(std::make_shared<ForeignPrintInfo>());
    std::optional<PrintInfo> info = PrintInfo::fromArchivedData(data);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->topMargin(), 10);
    EXPECT_EQ(info->orientation(), Orientation::Landscape);
    ASSERT_TRUE(info->attribute(QStringLiteral("NSPrinter")));
    EXPECT_EQ(info->attribute(QStringLiteral("NSPrinter"))->className(), "NSPrinter");
    // Nothing has been changed yet, so the unknown parts must come back in their exact bytes and
    // not just with equal meaning.
    EXPECT_EQ(info->archivedData(), data);

    // This key already exists, so its number is replaced where it stands, between the private key
    // and the orientation.
    info->setTopMargin(20);
    info->setRightMargin(30); // not in the archive: added at the end
    const std::string written = genericForm(info->archivedData());
    EXPECT_EQ(written, "NSPrintInfo(@: {\"NSPrinter\":NSPrinter(@: \"Office Laser\"),"
                       "\"com.example.private\":\"kept\",\"NSTopMargin\":d20,\"NSOrientation\":q1,"
                       "\"NSRightMargin\":d30}; i: 7)");
}

TEST(PrintInfo, NewPageSetupArchivesItsValues)
{
    PrintInfo info;
    info.setPaperName(QStringLiteral("iso-a5"));
    info.setPaperSize(QSizeF(420, 595));
    // The size is archived as given: 420 by 595 stays that way although the orientation set next
    // is landscape.
    info.setOrientation(Orientation::Landscape);
    info.setTopMargin(1.5);
    info.setHorizontallyCentered(false);
    info.setScalingFactor(0.75);
    const QByteArray data = info.archivedData();
    // 0b is 11, the length of the name that follows, which together with the two leading bytes
    // gives the 13 compared here.
    EXPECT_TRUE(data.startsWith(QByteArray("\x04\x0bstreamtyped", 13)));
    // Values that were not set appear with their defaults: a bottom margin of 90, side margins of
    // 72 and vertical centering on. Keys come in a fixed order, not in the order of the calls
    // above, and the yes/no values are stored as c0 and c1.
    EXPECT_EQ(genericForm(data),
              "NSPrintInfo(@: {\"NSPaperName\":\"iso-a5\",\"NSPaperSize\":NSValue({CGSize=dd} 420 595),"
              "\"NSOrientation\":q1,\"NSTopMargin\":d1.5,\"NSBottomMargin\":d90,\"NSLeftMargin\":d72,"
              "\"NSRightMargin\":d72,\"NSHorizontallyCentered\":c0,\"NSVerticallyCentered\":c1,"
              "\"NSScalingFactor\":d0.75})");
    const std::optional<PrintInfo> back = PrintInfo::fromArchivedData(data);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->archivedData(), data);
}

TEST(PrintInfo, ArchivesOfOtherShapesAreRefused)
{
    // A valid archive with the wrong root class, so decoding succeeds and the refusal has to come
    // from looking at the object.
    const QByteArray notAPageSetup =
        Archiver::archivedDataWithRootObject(std::make_shared<StringObject>(QStringLiteral("A4")));
    EXPECT_FALSE(PrintInfo::fromArchivedData(notAPageSetup));
    EXPECT_FALSE(PrintInfo::fromArchivedData(QByteArray()));
    // NSPrintInfo whose single group is a string instead of a dictionary.
    const QByteArray stringInside = archivetest::bytes(
        archivetest::littleHeader + "84 01 40 84 84 84 0b 'NSPrintInfo' 01 84 84 08 'NSObject' 00 85"
                                    " 92 84 84 84 08 'NSString' 01 95 84 01 2b 02 'A4' 86 86");
    // Here the class name is right and only the content is wrong, so checking the name alone would
    // not be enough.
    EXPECT_FALSE(PrintInfo::fromArchivedData(stringInside));
}

} // namespace
