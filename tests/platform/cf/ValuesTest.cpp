/*
 * Checks the reference-counted value types from the outside: how many references collections take
 * and give back, when values are equal, how they order and hash, and how text and bytes convert.
 * What a create function returns belongs to the caller, so the tests hand it to an Owned wrapper
 * or release it by hand. Counts are read while the wrappers are alive, which makes a test's own
 * reference part of every expected number. Conversions that cannot be done are expected to return
 * null.
 */
#include "platform/cf/Values.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

using namespace platform::cf;

TEST(Values, CollectionsRetainWhatTheyHoldAndReleaseItOnce)
{
    // Each object starts with the one reference held by its wrapper, so a count of 2 below means
    // exactly one more holder.
    Owned<StringRef> key(stringCreateWithCString("k", kStringEncodingUTF8));
    Owned<NumberRef> value(numberCreateInt64(1));
    {
        // This block makes the containers go away before the final counts are read. Locals are
        // destroyed in reverse order: the array drops its hold on the dictionary first, then the
        // wrapper drops the last one, and the dictionary lets go of its key and value.
        Owned<MutableDictionaryRef> dictionary(dictionaryCreateMutable());
        dictionarySetValue(dictionary.get(), key.get(), value.get());
        EXPECT_EQ(retainCount(key.get()), 2);
        EXPECT_EQ(retainCount(value.get()), 2);
        Owned<MutableArrayRef> array(arrayCreateMutable());
        arrayAppendValue(array.get(), dictionary.get());
        EXPECT_EQ(retainCount(dictionary.get()), 2);
        // Replacing a value releases the old one; removing releases key and value.
        Owned<NumberRef> other(numberCreateInt64(2));
        dictionarySetValue(dictionary.get(), key.get(), other.get());
        EXPECT_EQ(retainCount(value.get()), 1);
        // A null value removes the entry, so the key's count falls back to 1 along with that of
        // the value.
        dictionarySetValue(dictionary.get(), key.get(), nullptr);
        EXPECT_EQ(retainCount(key.get()), 1);
        EXPECT_EQ(retainCount(other.get()), 1);
        // The entry is put back so that the dictionary still holds something when it is destroyed
        // at the end of the block.
        dictionarySetValue(dictionary.get(), key.get(), value.get());
    }
    EXPECT_EQ(retainCount(key.get()), 1);
    EXPECT_EQ(retainCount(value.get()), 1);
    // The booleans are constants that retain and release leave alone.
    release(booleanTrue());
    // The constant has to stay usable after a release that no retain had matched.
    EXPECT_TRUE(booleanGetValue(booleanTrue()));
}

TEST(Values, EqualValuesHashAlike)
{
    struct Row {
        const char *what;
        TypeRef a;
        TypeRef b;
        bool equal;
    };
    // The numeric rows sit where conversion to double would mislead. INT64_MAX and INT64_MAX - 1
    // both round to 2^63, so they must be compared as integers. UINT64_MAX differs from the
    // literal beside it, which rounds up to 2^64. 18446744073709549568 is 2^64 - 2048, which a
    // double holds exactly, so that pair is equal.
    const Row rows[] = {
        {"same text", stringCreateWithCString("abc", kStringEncodingUTF8), stringCreateWithQString("abc"),
         true},
        {"other text", stringCreateWithCString("abc", kStringEncodingUTF8), stringCreateWithQString("abd"),
         false},
        {"empty text", stringCreateWithQString(QString()), stringCreateWithCString("", kStringEncodingUTF8),
         true},
        {"integer and real", numberCreateInt64(3), numberCreateDouble(3.0), true},
        {"integer and fraction", numberCreateInt64(3), numberCreateDouble(3.5), false},
        {"big integers", numberCreateInt64(INT64_MAX), numberCreateInt64(INT64_MAX - 1), false},
        {"unsigned", numberCreateUInt64(UINT64_MAX), numberCreateDouble(18446744073709551615.0), false},
        {"unsigned and real above the signed range", numberCreateUInt64(9223372036854775808ULL),
         numberCreateDouble(9223372036854775808.0), true},
        {"unsigned and real near the top", numberCreateUInt64(18446744073709549568ULL),
         numberCreateDouble(18446744073709549568.0), true},
        {"data", dataCreate("xyz", 3), dataCreateWithQByteArray("xyz"), true},
        {"data length", dataCreate("xyz", 3), dataCreate("xy", 2), false},
        {"number is not text", numberCreateInt64(1), stringCreateWithQString("1"), false},
        {"dates", dateCreate(1.5), dateCreate(1.5), true},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(equal(row.a, row.b), row.equal) << row.what;
        // Equality is asked both ways round because mixed pairs, such as integer and real, may
        // take different paths.
        EXPECT_EQ(equal(row.b, row.a), row.equal) << row.what;
        EXPECT_EQ(compareValues(row.a, row.b) == 0, row.equal) << row.what;
        // Swapping the operands must give the exact negative, so the two results need the same
        // magnitude as well as opposite signs.
        EXPECT_EQ(compareValues(row.a, row.b), -compareValues(row.b, row.a)) << row.what;
        // Different values may share a hash, so nothing is asked of unequal rows.
        if (row.equal) {
            EXPECT_EQ(hash(row.a), hash(row.b)) << row.what;
        }
        // The table owns one reference to each value. The checks above are EXPECTs, which do not
        // leave the loop, so these releases are reached for every row.
        release(row.a);
        release(row.b);
    }
}

TEST(Values, StringsAreMadeOnlyFromValidBytes)
{
    EXPECT_EQ(stringCreateWithCString(nullptr, kStringEncodingUTF8), nullptr);
    // C3 opens a two-byte UTF-8 sequence, but a space follows instead of a continuation byte.
    EXPECT_EQ(stringCreateWithCString("bad \xC3 byte", kStringEncodingUTF8), nullptr);
    EXPECT_EQ(stringCreateWithCString("\xED\xA0\x80", kStringEncodingUTF8), nullptr); // encoded surrogate
    // E9 is outside 7-bit ASCII, yet the same byte is é in Latin-1, so the encoding argument
    // decides whether the text is valid.
    EXPECT_EQ(stringCreateWithCString("caf\xE9", kStringEncodingASCII), nullptr);
    Owned<StringRef> latin(stringCreateWithCString("caf\xE9", kStringEncodingISOLatin1));
    EXPECT_EQ(stringToQString(latin.get()), QStringLiteral("café"));
}

TEST(Values, ExternalRepresentationRefusesWhatTheEncodingCannotHold)
{
    // Half of a surrogate pair can sit in a QString but has no UTF-8 form.
    const QString loneSurrogate = QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b");
    Owned<StringRef> broken(stringCreateWithQString(loneSurrogate));
    // A loss byte of 0 means no substitute is allowed, so the conversion fails as a whole; with
    // '?' the one bad unit is replaced and the rest is kept.
    EXPECT_EQ(stringCreateExternalRepresentation(broken.get(), kStringEncodingUTF8, 0), nullptr);
    Owned<DataRef> lossy(stringCreateExternalRepresentation(broken.get(), kStringEncodingUTF8, '?'));
    EXPECT_EQ(dataToQByteArray(lossy.get()), QByteArray("a?b"));
    // The second symbol is a surrogate pair in UTF-16 and must come out as one four-byte sequence,
    // not as two encoded halves.
    Owned<StringRef> euro(stringCreateWithQString(QStringLiteral("€ 𝄞")));
    Owned<DataRef> utf8(stringCreateExternalRepresentation(euro.get(), kStringEncodingUTF8, 0));
    EXPECT_EQ(dataToQByteArray(utf8.get()), QByteArray("\xE2\x82\xAC \xF0\x9D\x84\x9E"));
    EXPECT_EQ(stringCreateExternalRepresentation(euro.get(), kStringEncodingISOLatin1, 0), nullptr);
}

TEST(Values, DataWithFreeDeallocatorOwnsTheBytes)
{
    // The block must come from malloc because Deallocator::Free is asked to give it back.
    // Ownership passes to the data object, so the test does not free it.
    auto *bytes = static_cast<char *>(std::malloc(4));
    std::memcpy(bytes, "abcd", 4);
    Owned<DataRef> data(dataCreateWithBytesNoCopy(bytes, 4, Deallocator::Free));
    // The same address shows that the bytes were adopted, not copied.
    EXPECT_EQ(dataGetBytePtr(data.get()), reinterpret_cast<const std::uint8_t *>(bytes));
    EXPECT_EQ(dataGetLength(data.get()), 4);
    // The leak checker of the sanitizer build proves the bytes are freed with the data.
}
