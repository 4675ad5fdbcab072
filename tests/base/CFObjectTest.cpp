/*
 * Checks reference counting, null handling, ordering and byte conversion of the wrappers String,
 * MutableString and Data. The tests read the wrapped reference through cfRef() and ask the cf
 * layer for its retain count or hash, so they see the effect of a copy or an assignment on the
 * object underneath. Text enters through utf8() or a QString and is compared again as a QString or
 * as raw bytes. The Data tests also pin down who owns the buffer passed to the constructor.
 */
#include "base/CFObject.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

using oxel::CFObject;
using oxel::Data;
using oxel::MutableString;
using oxel::String;
namespace cf = platform::cf;

namespace
{

String utf8(const char *text)
{
    return String(text, oxel::kCFStringEncodingUTF8);
}

// The last named parameter stays a plain pointer because va_start needs its type, and a String by
// reference would be undefined there. The result is built before va_end, while the argument list
// is still valid.
String formatted(const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    String result(utf8(format), ap);
    va_end(ap);
    return result;
}

} // namespace

TEST(OxelCFObject, CopyAssignmentAndDestructionKeepTheRetainCount)
{
    String a = utf8("key");
    const cf::TypeRef ref = a.cfRef();
    ASSERT_NE(ref, nullptr);
    EXPECT_EQ(cf::retainCount(ref), 1);
    {
        String b(a);
        EXPECT_EQ(b.cfRef(), ref);
        EXPECT_EQ(cf::retainCount(ref), 2);
        String c = utf8("other");
        const cf::TypeRef otherRef = c.cfRef();
        // Without this extra retain, the assignment below would drop the last reference and the
        // count of otherRef would be read from a dead object. With it the count goes from 2 to 1,
        // which shows that c gave up exactly one reference.
        cf::retain(otherRef); // watch the old reference of c
        c = a;
        EXPECT_EQ(cf::retainCount(ref), 3);
        EXPECT_EQ(cf::retainCount(otherRef), 1);
        cf::release(otherRef);
        // Self-assignment and assignment of the same reference change nothing (through a reference,
        // so that the compiler does not take the self-assignment for a slip).
        const String &itself = c;
        c = itself;
        c = b;
        EXPECT_EQ(cf::retainCount(ref), 3);
        String empty;
        // Assigning a null string must release what c held, so the count falls from 3 to 2. The
        // end of the block then destroys b and leaves 1 for a.
        c = empty;
        EXPECT_TRUE(c.isNull());
        EXPECT_EQ(cf::retainCount(ref), 2);
    }
    EXPECT_EQ(cf::retainCount(ref), 1);

    // Copies of a null string stay null and touch no reference.
    String null;
    String nullCopy(null);
    nullCopy = null;
    EXPECT_TRUE(nullCopy.isNull());
}

TEST(OxelCFObject, NullAndEmptyStringsDiffer)
{
    const String null;
    const String empty = utf8("");
    ASSERT_FALSE(empty.isNull());
    // A null string equals another null string but not an empty one, and it sorts before the empty
    // one. Both directions are checked because a map needs a consistent order.
    EXPECT_FALSE(null.isEqual(empty));
    EXPECT_FALSE(empty.isEqual(null));
    EXPECT_TRUE(null.isEqual(String()));
    EXPECT_TRUE(null.isLess(empty));
    EXPECT_FALSE(empty.isLess(null));
    EXPECT_FALSE(null.isLess(String()));
    EXPECT_TRUE(String(QString()).isNull());
    EXPECT_FALSE(String(QStringLiteral("")).isNull());
    EXPECT_TRUE(String(static_cast<const char *>(nullptr), oxel::kCFStringEncodingUTF8).isNull());
    // The byte 0xFF cannot occur in UTF-8, so the conversion fails and the string is null rather
    // than empty or partly converted.
    EXPECT_TRUE(utf8("\xFF invalid").isNull());
}

TEST(OxelCFObject, SeparatelyMadeEqualStringsMeetAsOneMapKey)
{
    std::map<String, int, bool (*)(const String &, const String &)> map(
        [](const String &a, const String &b) { return a.isLess(b); });
    const char *names[] = {"UseKeychain", "MakeBackup", "", "DefaultFontSize", "Grüße"};
    for (int i = 0; i < 5; ++i)
        map[utf8(names[i])] = i;
    // The null key must not meet the "" key stored by the loop, which is why six entries are
    // expected from five names.
    map[String()] = -1;
    for (int i = 0; i < 5; ++i) {
        const String again = utf8(names[i]);
        EXPECT_TRUE(again.isEqual(utf8(names[i])));
        EXPECT_FALSE(again.isLess(utf8(names[i])));
        ASSERT_EQ(map.count(again), 1u) << names[i];
        EXPECT_EQ(map[again], i);
    }
    EXPECT_EQ(map.size(), 6u);
    EXPECT_EQ(map.begin()->second, -1) << "the null key sorts first";
}

TEST(OxelCFObject, OrderIsAStrictWeakOrderingWhenHashesCollide)
{
    // Data hashes only its length and first bytes, so these differ only where the hash does not look.
    std::vector<char> bytes(200, 'x');
    // Holds twelve values, four copies for each of three tails, so that the loops below meet equal
    // values in separate objects as well as different ones. The buffer is rewritten between
    // insertions, so each value needs its own copy of the bytes.
    std::vector<Data> values;
    for (int copy = 0; copy < 4; ++copy) {
        for (char tail : {'a', 'b', 'c'}) {
            bytes.back() = tail;
            values.emplace_back(bytes.data(), static_cast<oxel::CFIndex>(bytes.size()), false);
        }
    }
    // Confirms the premise of the test: values 0 and 1 end in 'a' and 'b' yet share a hash. If
    // they did not, the loops would prove nothing about collisions.
    ASSERT_EQ(cf::hash(values[0].cfRef()), cf::hash(values[1].cfRef()));
    for (const Data &a : values) {
        EXPECT_FALSE(a.isLess(a));
        for (const Data &b : values) {
            if (a.isEqual(b)) {
                EXPECT_FALSE(a.isLess(b));
                // Equivalent values stand in the same place against every other value.
                for (const Data &c : values) {
                    EXPECT_EQ(a.isLess(c), b.isLess(c));
                    EXPECT_EQ(c.isLess(a), c.isLess(b));
                }
            } else {
                EXPECT_NE(a.isLess(b), b.isLess(a));
            }
        }
    }
}

TEST(OxelCFObject, Utf8GivesMultiByteFormAndOneZero)
{
    const String text(QStringLiteral("Grüße €𝄞"));
    const boost::shared_array<char> bytes = text.utf8();
    ASSERT_TRUE(bytes);
    // The literal is split after \x9F because a hexadecimal escape takes in every hexadecimal
    // digit that follows, and the next letter is an 'e'. The text has 15 bytes, so 16 are compared
    // with the zero.
    const char expected[] = "Gr\xC3\xBC\xC3\x9F"
                            "e \xE2\x82\xAC\xF0\x9D\x84\x9E";
    EXPECT_EQ(std::memcmp(bytes.get(), expected, sizeof expected), 0); // sizeof includes the zero byte
    EXPECT_FALSE(String().utf8());
    const boost::shared_array<char> empty = utf8("").utf8();
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty[0], '\0');
}

TEST(OxelCFObject, PlusLeavesItsOperandsAlone)
{
    const String first = utf8("Failed to load ");
    const String second = utf8("Grüße");
    const String sum = first + second;
    EXPECT_EQ(sum.toNSString(), QStringLiteral("Failed to load Grüße"));
    EXPECT_EQ(first.toNSString(), QStringLiteral("Failed to load "));
    EXPECT_EQ(second.toNSString(), QStringLiteral("Grüße"));
    // A count of 1 on both shows that the sum is a new object and holds no reference to its first
    // operand.
    EXPECT_EQ(cf::retainCount(first.cfRef()), 1);
    EXPECT_EQ(cf::retainCount(sum.cfRef()), 1);
    EXPECT_TRUE((String() + second).isNull());

    // The mutable string starts as a copy of first, so appending grows it from 15 to 21 characters
    // while first keeps its text.
    MutableString grown(first, 0);
    grown.append(second).append(utf8("!"));
    EXPECT_EQ(grown.toNSString(), QStringLiteral("Failed to load Grüße!"));
    EXPECT_EQ(first.toNSString(), QStringLiteral("Failed to load "));
    EXPECT_TRUE(MutableString(String(), 0).isNull());
}

TEST(OxelCFObject, FormatConstructorExpandsArguments)
{
    const String name = utf8("QuillMarigoldFind.nib");
    EXPECT_EQ(formatted("Failed to load %@ (%d, %.3lf)", name.cfRef(), 7, 0.5).toNSString(),
              QStringLiteral("Failed to load QuillMarigoldFind.nib (7, 0.500)"));
}

TEST(OxelData, CopiesDoNotDependOnTheCallersBytes)
{
    auto *caller = new char[4];
    std::memcpy(caller, "abcd", 4);
    Data data(caller, 4, false);
    Data copy(data);
    std::memset(caller, 0, 4);
    delete[] caller; // the sanitizer build catches any later read of these bytes
    ASSERT_EQ(copy.length(), 4);
    EXPECT_EQ(std::memcmp(copy.bytePtr(), "abcd", 4), 0);
    EXPECT_TRUE(copy.madeFromBytes());
}

TEST(OxelData, OwnedBytesAreFreedWithTheLastCopy)
{
    // The test never frees this buffer, because the true flag below hands it over to the Data
    // object.
    auto *bytes = static_cast<char *>(std::malloc(3));
    std::memcpy(bytes, "xyz", 3);
    // Declared outside the block so that it outlives owner and becomes the last holder of the
    // bytes.
    Data copy(nullptr, 0, false);
    {
        Data owner(bytes, 3, true);
        EXPECT_EQ(owner.bytePtr(), reinterpret_cast<const std::uint8_t *>(bytes)) << "taken over, not copied";
        copy = owner;
    }
    EXPECT_EQ(std::memcmp(copy.bytePtr(), "xyz", 3), 0);
    // The leak checker of the sanitizer build proves that the bytes go with the last copy.

    Data adopted(cf::dataCreate("q", 1));
    // A Data that wraps a ready reference reports false here, in contrast to one built from a
    // pointer and a length.
    EXPECT_FALSE(adopted.madeFromBytes());
    EXPECT_EQ(adopted.length(), 1);
}
