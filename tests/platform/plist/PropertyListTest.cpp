/*
 * Exercises plist::createWithData and plist::createData on XML and binary property lists. Input
 * comes from literals, fixture files, or small builders that compute object offsets and the
 * trailer themselves. Parsed roots and created objects are held in Owned, while values taken out
 * of a dictionary or array are borrowed, so the container has to outlive the checks on them.
 * Refusals show up as a null result or a false return, usually checked together with a non-empty
 * error text. Limits on nesting and on shared containers are tried from both sides, so that a
 * reader refusing too much fails as well.
 */
#include "platform/plist/PropertyList.h"

#include "support/CommaLocale.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace platform;
using namespace platform::cf;

namespace
{

// The key string exists only for the lookup and is released on return. Callers cast the result
// straight to the type they expect and do not release it.
TypeRef valueFor(DictionaryRef dictionary, const char *key)
{
    Owned<StringRef> k(stringCreateWithCString(key, kStringEncodingUTF8));
    return dictionaryGetValue(dictionary, k.get());
}

// Uses EXPECT because GoogleTest's ASSERT macros return without a value and so cannot stand in a
// function that returns one. A wrong type is therefore recorded as a failure and the function
// still runs on.
std::int64_t integerOf(TypeRef value)
{
    std::int64_t n = 0;
    EXPECT_TRUE(isNumber(value));
    EXPECT_TRUE(numberGetInt64(static_cast<NumberRef>(value), &n));
    return n;
}

// Begins with a UTF-8 byte-order mark, so the reader has to recognise the XML behind it. The text
// value mixes escaped markup with characters of more than one byte, and the list holds an empty
// array and an empty dictionary.
const char kTypesXml[] = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                         "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                         "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                         "<plist version=\"1.0\">\n<dict>\n"
                         "\t<key>negative</key><integer>-42</integer>\n"
                         "\t<key>min</key><integer>-9223372036854775808</integer>\n"
                         "\t<key>huge</key><integer>18446744073709551615</integer>\n"
                         "\t<key>real</key><real>0.1</real>\n"
                         "\t<key>yes</key><true/>\n"
                         "\t<key>text</key><string>Grüße &amp; &lt;€&gt;</string>\n"
                         "\t<key>bytes</key><data>AAEC/w==</data>\n"
                         "\t<key>epoch</key><date>2001-01-01T00:00:00Z</date>\n"
                         "\t<key>old</key><date>1900-01-01T00:00:00Z</date>\n"
                         "\t<key>future</key><date>2100-01-01T00:00:00Z</date>\n"
                         "\t<key>list</key><array><integer>1</integer><array/><dict/></array>\n"
                         "</dict>\n</plist>\n";

} // namespace

TEST(PropertyList, ReadsEveryTypeOfAHandWrittenXmlList)
{
    // Starts as the opposite of the expected format, so the later comparison passes only if the
    // call really wrote its answer.
    plist::Format format = plist::Format::Binary;
    QString error;
    Owned<TypeRef> root(plist::createWithData(QByteArray(kTypesXml), &format, &error));
    ASSERT_TRUE(isDictionary(root.get())) << error.toStdString();
    EXPECT_EQ(format, plist::Format::Xml);
    auto dict = static_cast<DictionaryRef>(root.get());
    EXPECT_EQ(integerOf(valueFor(dict, "negative")), -42);
    EXPECT_EQ(integerOf(valueFor(dict, "min")), INT64_MIN);
    // 18446744073709551615 is 2^64 - 1, above the largest signed 64-bit value, so integerOf cannot
    // carry it. The kind and the unsigned field are checked directly instead.
    auto huge = static_cast<NumberRef>(valueFor(dict, "huge"));
    ASSERT_TRUE(isNumber(huge));
    EXPECT_EQ(huge->kind, NumberObject::Kind::UnsignedInteger);
    EXPECT_EQ(huge->unsignedValue, UINT64_MAX);
    // Exact equality is intended: parsing must give the same double as the literal 0.1 in C++,
    // with no detour through a shorter type.
    EXPECT_EQ(numberGetDouble(static_cast<NumberRef>(valueFor(dict, "real"))), 0.1);
    // Compares pointers, so a boolean that was read must be the shared true object and not merely
    // an equal one.
    EXPECT_EQ(valueFor(dict, "yes"), booleanTrue());
    EXPECT_EQ(stringToQString(static_cast<StringRef>(valueFor(dict, "text"))), QStringLiteral("Grüße & <€>"));
    // The length is passed because the first byte is zero; without it QByteArray would stop there
    // and be empty.
    EXPECT_EQ(dataToQByteArray(static_cast<DataRef>(valueFor(dict, "bytes"))),
              QByteArray("\x00\x01\x02\xFF", 4));
    EXPECT_EQ(dateGetAbsoluteTime(static_cast<DateRef>(valueFor(dict, "epoch"))), 0.0);
    // Beyond 32-bit seconds either side of 2001.
    EXPECT_EQ(dateGetAbsoluteTime(static_cast<DateRef>(valueFor(dict, "old"))), -3187296000.0);
    // From 1900 to 2001 there are 101 years with 25 leap days, 36890 days of 86400 seconds; from
    // 2001 to 2100 there are 99 years with 24 leap days, 36159 days.
    EXPECT_EQ(dateGetAbsoluteTime(static_cast<DateRef>(valueFor(dict, "future"))), 3124137600.0);
    auto list = static_cast<ArrayRef>(valueFor(dict, "list"));
    ASSERT_EQ(arrayGetCount(list), 3);
    // The empty containers must stay as elements of their own type rather than vanish or turn into
    // null.
    EXPECT_TRUE(isArray(arrayGetValueAtIndex(list, 1)));
    EXPECT_TRUE(isDictionary(arrayGetValueAtIndex(list, 2)));
}

// The root array takes bytes 8 to 14, its marker and six references, so the first element starts
// at 15 (0x0F) and the others follow at 0x11, 0x14, 0x15, 0x1E and 0x27. The offset table begins
// at 42 (0x2A), the value in the last trailer byte. Seven offsets and a 32-byte trailer bring the
// total to 81; changing the size of an object means moving every later offset and the table
// position too.
TEST(PropertyList, ReadsAHandAssembledBinaryList)
{
    // bplist00: [1, "hi", true, -1 (8-byte integer), date -1.5 s, "é" (UTF-16)], one-byte offsets and refs.
    const QByteArray bytes(
        "\x62\x70\x6C\x69\x73\x74\x30\x30\xA6\x01\x02\x03\x04\x05\x06\x10\x01\x52\x68\x69\x09\x13\xFF\xFF\xFF"
        "\xFF\xFF\xFF\xFF\xFF\x33\xBF\xF8\x00\x00\x00\x00\x00\x00\x61\x00\xE9\x08\x0F\x11\x14\x15\x1E\x27\x00"
        "\x00\x00\x00\x00\x00\x01\x01\x00\x00\x00\x00\x00\x00\x00\x07\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
        "\x00\x00\x00\x00\x00\x2A",
        81);
    plist::Format format = plist::Format::Xml;
    QString error;
    Owned<TypeRef> root(plist::createWithData(bytes, &format, &error));
    ASSERT_TRUE(isArray(root.get())) << error.toStdString();
    EXPECT_EQ(format, plist::Format::Binary);
    auto array = static_cast<ArrayRef>(root.get());
    ASSERT_EQ(arrayGetCount(array), 6);
    EXPECT_EQ(integerOf(arrayGetValueAtIndex(array, 0)), 1);
    EXPECT_EQ(stringToQString(static_cast<StringRef>(arrayGetValueAtIndex(array, 1))), QStringLiteral("hi"));
    EXPECT_EQ(arrayGetValueAtIndex(array, 2), booleanTrue());
    // Eight bytes of FF are -1 only when read as signed; an unsigned reading would give 2^64 - 1.
    EXPECT_EQ(integerOf(arrayGetValueAtIndex(array, 3)), -1);
    ASSERT_TRUE(isDate(arrayGetValueAtIndex(array, 4)));
    // A negative time with a fraction shows sign mistakes: dropping the fraction gives -1, and
    // adding it with the wrong sign gives -0.5.
    EXPECT_NEAR(dateGetAbsoluteTime(static_cast<DateRef>(arrayGetValueAtIndex(array, 4))), -1.5, 1e-6);
    // The marker 0x61 counts one UTF-16 unit, not one byte, and the unit 00 E9 is stored high byte
    // first.
    EXPECT_EQ(stringToQString(static_cast<StringRef>(arrayGetValueAtIndex(array, 5))), QStringLiteral("é"));
}

TEST(PropertyList, ReadsARealMacOSDocument)
{
    QM_REQUIRE_FIXTURES();
    const auto dir = qmtest::fixturesDir() / "printinfo";
    const std::string xml = qmtest::readFile(dir / "reportlab_rllogo_Document.cre8.plist");
    const std::string printInfo = qmtest::readFile(dir / "reportlab_rllogo_cre8_NSPrintInfo.bin");
    ASSERT_FALSE(xml.empty());
    QString error;
    // The format argument may be null when the caller does not need to know which form was read.
    Owned<TypeRef> root(plist::createWithData(QByteArray::fromStdString(xml), nullptr, &error));
    ASSERT_TRUE(isDictionary(root.get())) << error.toStdString();
    auto dict = static_cast<DictionaryRef>(root.get());
    EXPECT_EQ(stringToQString(static_cast<StringRef>(valueFor(dict, "CreateDocumentVersion"))),
              QStringLiteral("1"));
    // The archive stored under PrintInfo is the separately published 692-byte print info.
    auto data = static_cast<DataRef>(valueFor(dict, "PrintInfo"));
    // Stops here if the key is absent or holds another type, before the value is used as data.
    ASSERT_TRUE(isData(data));
    EXPECT_EQ(dataToQByteArray(data), QByteArray::fromStdString(printInfo));
}

TEST(PropertyList, WritesXmlInTheUsualFormWithSortedKeys)
{
    Owned<MutableDictionaryRef> dict(dictionaryCreateMutable());
    // Takes over the reference the caller got from a create function. The dictionary must hold its
    // own reference by the time release runs, since the values are still needed when the list is
    // written.
    auto put = [&](const char *key, TypeRef value) {
        Owned<StringRef> k(stringCreateWithCString(key, kStringEncodingUTF8));
        dictionarySetValue(dict.get(), k.get(), value);
        release(value);
    };
    // The keys go in as b, a, d, c, e, so the order a to e in the output can come only from
    // sorting.
    put("b", numberCreateInt64(-5));
    put("a", stringCreateWithQString(QStringLiteral("x<y")));
    put("d", dateCreate(-3187296000.0));
    put("c", booleanFalse());
    put("e", numberCreateUInt64(UINT64_MAX));
    QByteArray xml;
    QString error;
    ASSERT_TRUE(plist::createData(dict.get(), plist::Format::Xml, &xml, &error)) << error.toStdString();
    // Compares the whole text, which fixes the tabs, the line breaks and the escaping of the
    // less-than sign. It also shows that the largest unsigned integer is written as such and not
    // as -1.
    EXPECT_EQ(xml.toStdString(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                 "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                                 "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                                 "<plist version=\"1.0\">\n<dict>\n"
                                 "\t<key>a</key>\n\t<string>x&lt;y</string>\n"
                                 "\t<key>b</key>\n\t<integer>-5</integer>\n"
                                 "\t<key>c</key>\n\t<false/>\n"
                                 "\t<key>d</key>\n\t<date>1900-01-01T00:00:00Z</date>\n"
                                 "\t<key>e</key>\n\t<integer>18446744073709551615</integer>\n"
                                 "</dict>\n</plist>\n");
}

TEST(PropertyList, BinaryKeepsSignedFractionsAndExtremes)
{
    Owned<MutableArrayRef> array(arrayCreateMutable());
    // -0.25 has no whole second to carry its sign, so a writer or reader that splits seconds from
    // fraction can easily turn it into +0.25.
    const TypeRef items[] = {dateCreate(-1.5),
                             dateCreate(-0.25),
                             dateCreate(1.0e9 + 0.5),
                             numberCreateInt64(INT64_MIN),
                             numberCreateUInt64(UINT64_MAX),
                             numberCreateDouble(-0.0)};
    // After the release the array alone keeps these objects alive. The pointers in items stay
    // usable because the array lives until the end of the test, which the later comparison with
    // items[4] relies on.
    for (TypeRef item : items) {
        arrayAppendValue(array.get(), item);
        release(item);
    }
    QByteArray bytes;
    ASSERT_TRUE(plist::createData(array.get(), plist::Format::Binary, &bytes));
    Owned<TypeRef> back(plist::createWithData(bytes));
    ASSERT_TRUE(isArray(back.get()));
    auto result = static_cast<ArrayRef>(back.get());
    ASSERT_EQ(arrayGetCount(result), 6);
    EXPECT_NEAR(dateGetAbsoluteTime(static_cast<DateRef>(arrayGetValueAtIndex(result, 0))), -1.5, 1e-6);
    EXPECT_NEAR(dateGetAbsoluteTime(static_cast<DateRef>(arrayGetValueAtIndex(result, 1))), -0.25, 1e-6);
    // Near 1.0e9 neighbouring doubles lie about 1.2e-7 apart, so the tolerance of 1e-6 is only
    // some eight steps wide and a lost half second would show.
    EXPECT_NEAR(dateGetAbsoluteTime(static_cast<DateRef>(arrayGetValueAtIndex(result, 2))), 1.0e9 + 0.5,
                1e-6);
    EXPECT_EQ(integerOf(arrayGetValueAtIndex(result, 3)), INT64_MIN);
    // Compared with the original object because the value does not fit integerOf. Stored as eight
    // signed bytes it would come back as -1.
    EXPECT_TRUE(equal(arrayGetValueAtIndex(result, 4), items[4]));
}

TEST(PropertyList, RefusesBrokenInputWithAReason)
{
    // Builds well-formed XML with depth arrays inside one another, so depth is the only thing that
    // can make it unacceptable.
    auto nested = [](int depth) {
        QByteArray xml = "<?xml version=\"1.0\"?><plist version=\"1.0\">";
        for (int i = 0; i < depth; ++i)
            xml += "<array>";
        for (int i = 0; i < depth; ++i)
            xml += "</array>";
        return xml + "</plist>";
    };
    struct Row {
        const char *what;
        QByteArray bytes;
    };
    // Lengths are given where the bytes contain zeros. In the row that is not UTF-8, C3 opens a
    // two-byte sequence but the parenthesis after it is no continuation byte. The truncated binary
    // list has 10 bytes, too few for the 32-byte trailer. The UID list is complete in structure:
    // the object at 8, the offset table at 10 and the trailer make 43 bytes, so it must be refused
    // for the type of its value.
    const Row rows[] = {
        {"empty", QByteArray()},
        {"only a byte-order mark", QByteArray("\xEF\xBB\xBF")},
        {"not a property list", QByteArray("hello world")},
        {"unclosed", QByteArray("<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>a</key>")},
        {"string not UTF-8", QByteArray("<plist version=\"1.0\"><string>\xC3(</string></plist>")},
        {"too deep", nested(plist::kMaxDepth + 5)},
        {"binary truncated", QByteArray("bplist00\xA1\x01", 10)},
        // A UID (keyed-archive reference) is no value of ours.
        {"binary UID",
         QByteArray("bplist00\x80\x01\x08\x00\x00\x00\x00\x00\x00\x01\x01\x00\x00\x00\x00\x00\x00\x00"
                    "\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x0A",
                    43)},
    };
    for (const Row &row : rows) {
        // A new error string for each row keeps an earlier message from satisfying the check.
        QString error;
        Owned<TypeRef> value(plist::createWithData(row.bytes, nullptr, &error));
        EXPECT_EQ(value.get(), nullptr) << row.what;
        EXPECT_FALSE(error.isEmpty()) << row.what;
    }
    // The same builder five levels below the limit must succeed, which shows that the deep row
    // above fails for its depth and not for its form.
    Owned<TypeRef> fine(plist::createWithData(nested(plist::kMaxDepth - 5)));
    EXPECT_TRUE(isArray(fine.get()));
}

TEST(PropertyList, RefusesValuesItCannotWrite)
{
    Owned<MutableDictionaryRef> numberKey(dictionaryCreateMutable());
    Owned<NumberRef> one(numberCreateInt64(1));
    // The dictionary itself takes a number as a key; only writing it as a property list has to
    // fail.
    dictionarySetValue(numberKey.get(), one.get(), one.get());
    // The length 3 keeps the NUL inside the string; without it the conversion would end at the NUL
    // and leave a plain "a".
    Owned<StringRef> withNul(stringCreateWithQString(QString::fromUtf16(u"a\0b", 3)));
    for (TypeRef value : {static_cast<TypeRef>(numberKey.get()), static_cast<TypeRef>(withNul.get()),
                          static_cast<TypeRef>(nullptr)}) {
        QByteArray out;
        QString error;
        EXPECT_FALSE(plist::createData(value, plist::Format::Xml, &out, &error));
        EXPECT_FALSE(error.isEmpty());
    }
}

TEST(PropertyList, RealsUseADotWhateverTheThreadLocale)
{
    // Has to be alive before the first parse, as the locale applies for the lifetime of this
    // object. It tests false when no such locale could be set up.
    qmtest::CommaLocaleScope comma;
    if (!comma)
        GTEST_SKIP() << "no locale with a decimal comma can be made here";
    // libplist parses reals with the C library, which in such a locale stops at the dot.
    Owned<TypeRef> value(
        plist::createWithData(QByteArray("<plist version=\"1.0\"><real>2.25</real></plist>")));
    ASSERT_TRUE(isNumber(value.get()));
    // A parse that stopped at the dot would give 2 here. The writing half below guards the reverse
    // case, where 0.5 would come out as 0,5.
    EXPECT_EQ(numberGetDouble(static_cast<NumberRef>(value.get())), 2.25);
    Owned<NumberRef> half(numberCreateDouble(0.5));
    QByteArray xml;
    ASSERT_TRUE(plist::createData(half.get(), plist::Format::Xml, &xml));
    EXPECT_TRUE(xml.contains("<real>0.5</real>")) << xml.constData();
}

namespace
{

// A binary list of one dictionary {key: true}, the key object given as its bytes (marker and content).
QByteArray binaryDictionaryWithKey(const QByteArray &keyObject)
{
    // D1 marks a dictionary with one pair, and 01 and 02 refer to the key and value objects.
    // Together with the 8-byte header that is 11 bytes, so the key object starts at 11.
    QByteArray bytes("bplist00\xD1\x01\x02", 11);
    bytes += keyObject;
    // Offsets are one byte wide, so the key has to stay short. A 3-byte key puts the value at 14
    // and the offset table at 15.
    const char valueOffset = char(11 + keyObject.size());
    bytes += '\x09';
    const char tableOffset = char(bytes.size());
    bytes += QByteArray("\x08\x0B", 2) + valueOffset;
    bytes += QByteArray(6, '\0') + QByteArray("\x01\x01", 2);
    // The trailer numbers are eight bytes wide, high byte first: three objects, object 0 as the
    // root, then the position of the offset table.
    bytes += QByteArray(7, '\0') + '\x03' + QByteArray(8, '\0') + QByteArray(7, '\0') + tableOffset;
    return bytes;
}

// libplist stops the process on a dictionary key it cannot hand out as a C string; such lists are
// refused instead.
TEST(PropertyList, BinaryDictionaryKeysMustBeStringsWithoutNul)
{
    struct Row {
        const char *what;
        QByteArray key;
        bool readable;
    };
    // The marker and the letters are separate literals because a and b are hex digits and would be
    // swallowed by the escape before them. The last row announces 127 characters (0x7F) in a
    // separate length but supplies two, so trusting the length would read past the key.
    const Row rows[] = {
        {"ASCII key",
         QByteArray("\x52"
                    "ab",
                    3),
         true},
        {"UTF-16 key", QByteArray("\x61\x00\xE9", 3), true},
        {"ASCII key with NUL",
         QByteArray("\x53"
                    "a\0b",
                    4),
         false},
        {"UTF-16 key with NUL", QByteArray("\x62\x00\x61\x00\x00", 5), false},
        {"integer key", QByteArray("\x10\x05", 2), false},
        {"key past the end",
         QByteArray("\x5F\x10\x7F"
                    "ab",
                    5),
         false},
    };
    for (const Row &row : rows) {
        QString error;
        Owned<TypeRef> value(plist::createWithData(binaryDictionaryWithKey(row.key), nullptr, &error));
        EXPECT_EQ(isDictionary(value.get()), row.readable) << row.what << ": " << error.toStdString();
        if (!row.readable) {
            EXPECT_FALSE(error.isEmpty()) << row.what;
        }
    }
    // The same key in XML.
    Owned<TypeRef> xml(
        plist::createWithData("<plist version=\"1.0\"><dict><key>a&#0;b</key><true/></dict></plist>"));
    // Both outcomes are accepted: the list is refused, or it is read with its single entry still
    // present.
    if (isDictionary(xml.get())) {
        EXPECT_EQ(dictionaryGetCount(static_cast<DictionaryRef>(xml.get())), 1);
    }
}

// A binary list of arrays nested `depth` deep around one `true`, with 4-byte offsets and references.
QByteArray nestedBinary(int depth)
{
    // Writes the low width bytes of v, highest first: be(258, 4) gives 00 00 01 02.
    auto be = [](std::uint64_t v, int width) {
        QByteArray out;
        for (int i = width - 1; i >= 0; --i)
            out += static_cast<char>((v >> (8 * i)) & 0xFF);
        return out;
    };
    QByteArray body("bplist00");
    std::vector<std::uint64_t> offsets;
    // Array i takes five bytes, its marker and one reference to object i + 1, so it starts at 8 +
    // 5 * i. With 200000 levels both offsets and references exceed 65535, which is why they are
    // four bytes wide.
    for (int i = 0; i < depth; ++i) {
        offsets.push_back(static_cast<std::uint64_t>(body.size()));
        body += '\xA1';
        body += be(static_cast<std::uint64_t>(i + 1), 4);
    }
    offsets.push_back(static_cast<std::uint64_t>(body.size()));
    body += '\x09';
    const auto table = static_cast<std::uint64_t>(body.size());
    for (std::uint64_t offset : offsets)
        body += be(offset, 4);
    body += QByteArray(6, '\0');
    body += '\x04';
    body += '\x04';
    body += be(offsets.size(), 8) + be(0, 8) + be(table, 8);
    return body;
}

// A binary list of `depth` arrays, each referring `fanout` times to the next one, the last to a `true`:
// a few bytes that unfold into fanout^depth leaves.
QByteArray sharedBinary(int depth, int fanout)
{
    auto be = [](std::uint64_t v, int width) {
        QByteArray out;
        for (int i = width - 1; i >= 0; --i)
            out += static_cast<char>((v >> (8 * i)) & 0xFF);
        return out;
    };
    QByteArray body("bplist00");
    std::vector<std::uint64_t> offsets;
    for (int i = 0; i < depth; ++i) {
        offsets.push_back(static_cast<std::uint64_t>(body.size()));
        // The low half of the marker holds the count, so fanout may be at most 14; 15 would mean
        // that the length follows separately.
        body += static_cast<char>(0xA0 | fanout);
        // The references are all the same, so each array is stored once but reached fanout times
        // from the one before it.
        for (int r = 0; r < fanout; ++r)
            body += be(static_cast<std::uint64_t>(i + 1), 4);
    }
    offsets.push_back(static_cast<std::uint64_t>(body.size()));
    body += '\x09';
    const auto table = static_cast<std::uint64_t>(body.size());
    for (std::uint64_t offset : offsets)
        body += be(offset, 4);
    body += QByteArray(6, '\0');
    body += '\x04';
    body += '\x04';
    body += be(offsets.size(), 8) + be(0, 8) + be(table, 8);
    return body;
}

// Counts a shared array again for every reference to it, which gives the unfolded size. With depth
// 3 and fanout 2 that is 8. It recurses, so it is called only on lists the reader accepted.
std::size_t leavesOf(TypeRef value)
{
    if (!isArray(value))
        return 1;
    std::size_t leaves = 0;
    for (TypeRef item : static_cast<ArrayRef>(value)->items)
        leaves += leavesOf(item);
    return leaves;
}

} // namespace

TEST(PropertyList, SharedBinaryContainersMayNotUnfoldBeyondAnyMemory)
{
    struct Row {
        int depth;
        int fanout;
        bool readable;
    };
    // The last row would unfold to 14^12, about 5.7e13 leaves. The refusal must therefore come
    // from counting and not from trying to build them.
    const Row rows[] = {
        {3, 2, true},   // 8 leaves from a list of 96 bytes: sharing within reason still reads
        {1, 14, true},  // one scalar referred to 14 times
        {40, 2, false}, // 2^40 leaves from 400 bytes
        {12, 14, false},
    };
    for (const Row &row : rows) {
        QString error;
        Owned<TypeRef> value(plist::createWithData(sharedBinary(row.depth, row.fanout), nullptr, &error));
        EXPECT_EQ(value.get() != nullptr, row.readable) << row.depth << "x" << row.fanout;
        if (row.readable) {
            // Multiplies up to fanout^depth, so a list that was read must be complete and not cut
            // short at some limit.
            std::size_t expected = 1;
            for (int i = 0; i < row.depth; ++i)
                expected *= static_cast<std::size_t>(row.fanout);
            EXPECT_EQ(leavesOf(value.get()), expected);
        } else {
            EXPECT_FALSE(error.isEmpty());
        }
    }
}

TEST(PropertyList, DeepBinaryNestingIsRefusedBeforeParsing)
{
    // Far deeper than any stack allows for a recursive reader.
    QString error;
    Owned<TypeRef> deep(plist::createWithData(nestedBinary(200000), nullptr, &error));
    EXPECT_EQ(deep.get(), nullptr);
    EXPECT_FALSE(error.isEmpty());
    Owned<TypeRef> justOver(plist::createWithData(nestedBinary(plist::kMaxDepth + 1)));
    EXPECT_EQ(justOver.get(), nullptr);
    Owned<TypeRef> fine(plist::createWithData(nestedBinary(plist::kMaxDepth - 1), nullptr, &error));
    EXPECT_TRUE(isArray(fine.get())) << error.toStdString();

    // A reference cycle: the array holds itself.
    QByteArray cycle = nestedBinary(1);
    // The reference fills bytes 9 to 12 with the high byte first and held 1, so clearing the last
    // byte makes it 0. Nothing else changes, and following it would never end.
    cycle[12] = '\x00'; // the array's reference now points at object 0
    Owned<TypeRef> looped(plist::createWithData(cycle));
    EXPECT_EQ(looped.get(), nullptr);
}
