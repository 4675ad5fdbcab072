// The format engine against the C library's own printf (C locale) as the oracle, plus the conversions
// printf does not have.
#include "platform/cf/Values.h"

#include "support/CommaLocale.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <string>

using namespace platform::cf;

namespace
{

// Feeds C variadic arguments to the engine the way a real caller would. A null result becomes the
// text <null>, which keeps a refused format apart from one that yields an empty string.
QString format(const char *f, ...)
{
    Owned<StringRef> fmt(stringCreateWithCString(f, kStringEncodingUTF8));
    va_list ap;
    // va_start needs the last named parameter, and va_end has to run before the function returns,
    // so the result is kept in a variable first.
    va_start(ap, f);
    Owned<StringRef> result(stringCreateWithFormatAndArguments(fmt.get(), ap));
    va_end(ap);
    return result ? stringToQString(result.get()) : QStringLiteral("<null>");
}

// snprintf cuts the text at 511 characters plus the terminator, so expected results have to be
// shorter than that.
template <typename... Args> std::string oracle(const char *f, Args... args)
{
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, f, args...);
    return buffer;
}

// The arguments are expanded twice, once for each side, so they must not have side effects.
#define EXPECT_SAME_AS_PRINTF(f, ...)                                                                        \
    EXPECT_EQ(format(f, __VA_ARGS__).toStdString(), oracle(f, __VA_ARGS__)) << f

} // namespace

TEST(Format, IntegerConversionsMatchPrintf)
{
    EXPECT_SAME_AS_PRINTF("%d|%i|%5d|%-5d|%05d|%+d|% d", 42, -42, 42, 42, -42, 42, 42);
    EXPECT_SAME_AS_PRINTF("%u|%x|%X|%#x|%o|%#o", 4000000000u, 0xBEEFu, 0xBEEFu, 255u, 8u, 8u);
    // These values do not fit 32 bits, so a dropped length modifier is visible: 9000000000 cut to
    // 32 bits would print 410065408.
    EXPECT_SAME_AS_PRINTF("%ld|%lu|%lld|%llX", -9000000000L, 9000000000UL, -1LL, 0xFFFFFFFFFFFFULL);
    // The modifiers narrow an int: 300 becomes 44 as a char and 70000 becomes 4464 as a short.
    EXPECT_SAME_AS_PRINTF("%hhd|%hd|%hhu|%hu", 300, 70000, 300, 70000);
    // A bare literal would be passed as int; the casts give each argument the width its modifier
    // reads.
    EXPECT_SAME_AS_PRINTF("%zu|%zd|%jd|%td", static_cast<size_t>(7), static_cast<ssize_t>(-7),
                          static_cast<intmax_t>(-8), static_cast<ptrdiff_t>(9));
    // A star takes its number from the arguments ahead of the value: the last pair 4, 3 is
    // precision 4 for the value 3, giving 0003.
    EXPECT_SAME_AS_PRINTF("%.3d|%8.3d|%*d|%-*d|%.*d", 5, 5, 6, 7, 6, 7, 4, 3);
    EXPECT_SAME_AS_PRINTF("%.8lX", 0x1234ABCDUL);
}

TEST(Format, FloatingConversionsMatchPrintf)
{
    EXPECT_SAME_AS_PRINTF("%f|%.3f|%.3lf|%10.2f|%-10.1f|%e|%E|%g|%G", 3.14159, 2.0005, 1.5, -3.25, 9.99,
                          12345.678, 0.000123, 0.0001, 1e20);
    // 2.5 and 0.125 are exact in binary and lie halfway between two results, so the rounding
    // direction must agree with the C library.
    EXPECT_SAME_AS_PRINTF("%a|%.0f|%#.0f|%+.2f", 1.0, 2.5, 2.5, 0.125);
    // A long double is passed differently from a double, so reading it as the wrong type would
    // also upset the argument after it.
    EXPECT_SAME_AS_PRINTF("%Lf|%.2Lf", 1.25L, 3.125L);
    EXPECT_SAME_AS_PRINTF("%f|%f|%f", 1.0 / 0.0, -1.0 / 0.0, 0.0 / 0.0);
}

TEST(Format, TextAndPointerConversionsMatchPrintf)
{
    EXPECT_SAME_AS_PRINTF("[%s] [%10s] [%-10s] [%.2s] [%c] [%3c]", "abc", "abc", "abc", "abc", 'x', 'y');
    int local = 0;
    EXPECT_SAME_AS_PRINTF("%p", static_cast<void *>(&local));
    EXPECT_EQ(format("100%% %s", "sure").toStdString(), "100% sure");
}

TEST(Format, ObjectsAndUnicode)
{
    Owned<StringRef> name(stringCreateWithCString("Grüße", kStringEncodingUTF8));
    Owned<NumberRef> number(numberCreateDouble(2.5));
    Owned<NumberRef> integer(numberCreateInt64(-7));
    EXPECT_EQ(format("<%@> <%@> <%@> <%@>", name.get(), number.get(), integer.get(), nullptr),
              QStringLiteral("<Grüße> <2.5> <-7> <(null)>"));
    // Width and precision count characters, not UTF-8 bytes: the five characters of Grüße get
    // three spaces to reach 8, although they take seven bytes.
    EXPECT_EQ(format("[%8@] [%-8@] [%.3@]", name.get(), name.get(), name.get()),
              QStringLiteral("[   Grüße] [Grüße   ] [Grü]"));
    // %s bytes are UTF-8; %C is one UTF-16 unit, %S a zero-terminated UTF-16 text, %ls a wide text.
    const char16_t utf16[] = u"€uro";
    EXPECT_EQ(format("%s|%C|%S|%.2S|%ls", "ä€", 0x263A, utf16, utf16, L"wide ✓"),
              QStringLiteral("ä€|☺|€uro|€u|wide ✓"));
    EXPECT_EQ(format("%s", static_cast<const char *>(nullptr)), QStringLiteral("(null)"));
}

TEST(Format, PositionalArgumentsAreTypedFromTheWholeFormat)
{
    EXPECT_EQ(format("%2$s %1$d", 7, "seven"), QStringLiteral("seven 7"));
    // Argument 1 is the precision, 2 the object and 3 the number, so the types must be gathered
    // from the whole format before the first argument is fetched.
    EXPECT_EQ(format("%3$.*1$f|%2$@", 2, nullptr, 3.14159), QStringLiteral("3.14|(null)"));
    EXPECT_EQ(format("%1$d %1$d %2$f", 5, 0.5), QStringLiteral("5 5 0.500000"));
    // A negative width from an argument means left alignment: -4 gives 5 and three spaces.
    EXPECT_EQ(format("%1$*2$d|", 5, -4), QStringLiteral("5   |"));
}

TEST(Format, RefusesFormatsThatLeaveArgumentsUntyped)
{
    // Argument 2 is never described: its type (and so where argument 3 starts) is unknown.
    EXPECT_EQ(format("%1$d %3$d", 1, 2, 3), QStringLiteral("<null>"));
    // One argument used with two different types.
    EXPECT_EQ(format("%1$d %1$f", 1), QStringLiteral("<null>"));
    Owned<StringRef> result(stringCreateWithFormat(nullptr));
    EXPECT_EQ(result.get(), nullptr);
}

TEST(Format, UnknownAndWritingDirectivesReadNothingAndWriteNothing)
{
    int written = 12345;
    // The pointer for %n is passed over without being written to; %d still finds the 9 behind it.
    EXPECT_EQ(format("a%nb %d", &written, 9), QStringLiteral("ab 9"));
    EXPECT_EQ(written, 12345);
    // An unknown directive takes no argument, so 3 goes to %d, and a lone percent sign at the end
    // is copied as it is.
    EXPECT_EQ(format("%k %d %", 3), QStringLiteral("%k 3 %"));
}

TEST(Format, NumbersUseADotWhateverTheThreadLocale)
{
    qmtest::CommaLocaleScope comma;
    if (!comma)
        GTEST_SKIP() << "no locale with a decimal comma can be made here";
    char native[16];
    std::snprintf(native, sizeof native, "%.1f", 1.5);
    // Without this check the test could pass under a locale that already uses a dot and prove
    // nothing.
    ASSERT_STREQ(native, "1,5") << "the scope must really switch to a decimal comma";
    // The s after %.3lf is plain text, not a conversion.
    EXPECT_EQ(format("%.3lfs %g %e %@", 1.5, 0.25, 2.0, nullptr),
              QStringLiteral("1.500s 0.25 2.000000e+00 (null)"));
}
