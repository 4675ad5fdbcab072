// The format engine: printf conversions plus %@ and positional arguments. All arguments are typed from the
// whole format first and fetched once, in order, so that positional directives read each argument with the
// type the format gives it; a format that does not determine every argument is refused instead of guessed.
#include "platform/cf/Values.h"

#include <QStringDecoder>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <locale.h>
#include <optional>
#include <string>

namespace platform::cf
{
namespace
{

// Renders a format string and a C argument list into a new StringObject. parse() cuts the text
// into Directive records that hold the literal text before them and 1-based indexes into one
// argument table. assign() gives the table entries their types, the values are fetched, and a last
// loop renders the directives from the table. va_arg forces this order: it reaches an argument
// only after stepping over the earlier ones with their right types. Numbers and byte strings go
// through snprintf in the C locale; object descriptions and wide text are cut and padded as
// QString.
enum class ArgType { None, Int, Long, LongLong, IntMax, Size, PtrDiff, Double, LongDouble, Pointer };

// The length modifier as written, except that "q" is stored as ll. It selects the fetch type in
// argTypeFor() and, for hh and h, the narrowing done when the value is printed.
enum class Length { None, hh, h, l, ll, j, z, t, L };

// Argument::type tells which member was written: u for Size, d, ld or p for reals and pointers, i
// for the other integers. The unsigned conversions read the same bits through u.
union ArgValue {
    long long i;
    unsigned long long u;
    double d;
    long double ld;
    const void *p;
};

// One position of the argument list. A type of None means that no directive has claimed the
// position yet, and such an entry must not be fetched.
struct Argument {
    ArgType type = ArgType::None;
    ArgValue value{};
};

// A width or precision: a number, an argument index, or absent.
struct Amount {
    // Matters for a precision, where "%.0f" and "%f" differ; an absent width simply acts as 0.
    bool present = false;
    int value = 0;
    int argIndex = 0; // > 0 when taken from an argument
};

// Text and directive travel in one record so that the output comes out in order. The record that
// closes the list holds only text and has isDirective false.
struct Directive {
    QString literal; // text before the directive (or the whole tail)
    bool isDirective = false;
    QString rawText; // the directive as written, for unknown conversions
    std::string flags;
    Amount width;
    Amount precision;
    Length length = Length::None;
    char16_t conversion = 0;
    int argIndex = 0;
};

// Chooses the type va_arg must use, which is the type after C's default promotions and not the one
// the modifier names.
ArgType argTypeFor(char16_t conversion, Length length)
{
    switch (conversion) {
    case 'd':
    case 'i':
    case 'o':
    case 'u':
    case 'x':
    case 'X':
    case 'D':
    case 'U':
    case 'O':
        switch (length) {
        case Length::l:
            return ArgType::Long;
        case Length::ll:
        case Length::L:
            return ArgType::LongLong;
        case Length::j:
            return ArgType::IntMax;
        case Length::z:
            return ArgType::Size;
        case Length::t:
            return ArgType::PtrDiff;
        // hh, h and no modifier end here: char and short arrive as int, and the rendering narrows
        // them afterwards.
        default:
            return (conversion == 'D' || conversion == 'U' || conversion == 'O') ? ArgType::Long
                                                                                 : ArgType::Int;
        }
    case 'e':
    case 'E':
    case 'f':
    case 'F':
    case 'g':
    case 'G':
    case 'a':
    case 'A':
        // An "l" changes nothing for reals, since float is promoted to double anyway; only "L"
        // selects another type.
        return length == Length::L ? ArgType::LongDouble : ArgType::Double;
    case 'c':
    case 'C':
        return ArgType::Int; // char and unichar are promoted to int
    case 's':
    case 'S':
    case 'p':
    case '@':
    // %n still claims a pointer although nothing is written through it; otherwise the arguments
    // after it would be read from the wrong place.
    case 'n':
        return ArgType::Pointer;
    default:
        return ArgType::None;
    }
}

bool isConversion(char16_t c)
{
    // strchr also finds the terminating null of the list, so a zero character has to be excluded
    // separately.
    return std::strchr("diouxXDUOeEfFgGaAcCsSp@n%", c) != nullptr && c != 0;
}

// Reads "123" or "123$" at pos; returns the number and whether a '$' followed.
bool readNumber(const QString &f, qsizetype &pos, int &number)
{
    qsizetype start = pos;
    long long n = 0;
    while (pos < f.size() && f[pos] >= u'0' && f[pos] <= u'9') {
        n = n * 10 + (f[pos].unicode() - u'0');
        if (n > 1000000)
            n = 1000000; // width/precision/position beyond any sane use: clamp, the result is refused later
        ++pos;
    }
    // The clamp inside the loop keeps this cast in range however many digits the text has. All
    // digits are consumed even after clamping.
    number = static_cast<int>(n);
    return pos > start;
}

// Splits the format from left to right. nextArg numbers the arguments that have no explicit
// position, and explicit positions do not advance it: in "%2$@ %@" the second directive takes
// argument 1.
std::optional<std::vector<Directive>> parse(const QString &f)
{
    std::vector<Directive> out;
    QString literal;
    qsizetype pos = 0;
    int nextArg = 1;
    while (pos < f.size()) {
        QChar c = f[pos];
        if (c != u'%') {
            literal += c;
            ++pos;
            continue;
        }
        const qsizetype start = pos;
        ++pos;
        if (pos >= f.size()) {
            literal += u'%';
            break;
        }
        if (f[pos] == u'%') {
            literal += u'%';
            ++pos;
            continue;
        }
        Directive d;
        // Position "n$".
        {
            // Leading digits may be a position or already a width, and only the "$" tells. In
            // "%12d" the digits are given back and read again below as the width; in "%05d" the 0
            // becomes a flag and 5 the width.
            qsizetype save = pos;
            int n = 0;
            if (readNumber(f, pos, n) && pos < f.size() && f[pos] == u'$' && n > 0) {
                d.argIndex = n;
                ++pos;
            } else {
                pos = save;
            }
        }
        while (pos < f.size() && QStringView(u"-+ #0'").contains(f[pos])) {
            d.flags += static_cast<char>(f[pos].unicode());
            ++pos;
        }
        auto readAmount = [&](Amount &amount) -> bool {
            if (pos < f.size() && f[pos] == u'*') {
                ++pos;
                amount.present = true;
                qsizetype save = pos;
                int n = 0;
                if (readNumber(f, pos, n) && pos < f.size() && f[pos] == u'$' && n > 0) {
                    amount.argIndex = n;
                    ++pos;
                } else {
                    pos = save;
                    // A star takes its number before the conversion does, which gives printf's
                    // order: in "%*.*f" the width is argument 1, the precision 2 and the value 3.
                    amount.argIndex = nextArg++;
                }
                return true;
            }
            int n = 0;
            if (readNumber(f, pos, n)) {
                amount.present = true;
                amount.value = n;
            }
            return true;
        };
        readAmount(d.width);
        if (pos < f.size() && f[pos] == u'.') {
            ++pos;
            readAmount(d.precision);
            d.precision.present = true; // "%.f" means precision 0
        }
        // The doubled letters are tested first. Taking a single "l" from "%lld" would leave the
        // second "l" where the conversion is expected, and the directive would be treated as
        // unknown.
        if (pos < f.size()) {
            const char16_t l = f[pos].unicode();
            const char16_t l2 = pos + 1 < f.size() ? f[pos + 1].unicode() : 0;
            if (l == 'h' && l2 == 'h') {
                d.length = Length::hh;
                pos += 2;
            } else if (l == 'l' && l2 == 'l') {
                d.length = Length::ll;
                pos += 2;
            } else if (l == 'h') {
                d.length = Length::h;
                ++pos;
            } else if (l == 'l') {
                d.length = Length::l;
                ++pos;
            } else if (l == 'q') {
                d.length = Length::ll;
                ++pos;
            } else if (l == 'j') {
                d.length = Length::j;
                ++pos;
            } else if (l == 'z') {
                d.length = Length::z;
                ++pos;
            } else if (l == 't') {
                d.length = Length::t;
                ++pos;
            } else if (l == 'L') {
                d.length = Length::L;
                ++pos;
            }
        }
        // pos stays on the offending character, which is then scanned again as ordinary input.
        // "%y" yields "%" here and "y" on the next round; in "%5%d" the text "%5" is kept and "%d"
        // still works as a directive.
        if (pos >= f.size() || !isConversion(f[pos].unicode()) || f[pos] == u'%') {
            // Not a directive we know: keep its text and read no argument for it.
            literal += f.mid(start, pos - start);
            continue;
        }
        d.conversion = f[pos].unicode();
        ++pos;
        if (d.argIndex == 0)
            d.argIndex = nextArg++;
        d.rawText = f.mid(start, pos - start);
        d.literal = literal;
        literal.clear();
        d.isDirective = true;
        out.push_back(std::move(d));
    }
    // The text after the last directive needs a record of its own, so the list holds at least this
    // one, even for an empty format.
    Directive tail;
    tail.literal = literal;
    out.push_back(std::move(tail));
    return out;
}

// Records that argument `index` is read as `type`. Repeated use is fine while the types agree:
// "%1$d %1$x" passes, "%1$d %1$@" fails because int and pointer differ. The upper limit keeps a
// huge position from growing the table. Positions skipped by the resize stay None.
bool assign(std::vector<Argument> &args, int index, ArgType type)
{
    if (index <= 0 || index > 4096)
        return false;
    if (args.size() < static_cast<std::size_t>(index))
        args.resize(static_cast<std::size_t>(index));
    Argument &a = args[static_cast<std::size_t>(index - 1)];
    if (a.type == ArgType::None) {
        a.type = type;
        return true;
    }
    return a.type == type;
}

locale_t cLocale()
{
    // Created on the first call and kept for the life of the process, so cFormat() does not have
    // to free it.
    static locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

// Runs snprintf with the C locale so that numbers always carry a dot.
template <typename... Values> std::string cFormat(const std::string &format, Values... values)
{
    // uselocale changes the calling thread only, and the previous locale is put back below before
    // the result is returned.
    locale_t previous = uselocale(cLocale());
    char small[128];
    int n = std::snprintf(small, sizeof small, format.c_str(), values...);
    std::string result;
    // snprintf returns the length without the terminating null: 127 characters still fit into
    // `small`, 128 do not and are printed again into 129 bytes, of which the last is then cut off.
    // Taking the length from n also keeps a null character printed by %c.
    if (n >= 0 && static_cast<std::size_t>(n) < sizeof small) {
        result.assign(small, static_cast<std::size_t>(n));
    } else if (n > 0) {
        result.resize(static_cast<std::size_t>(n) + 1);
        std::snprintf(result.data(), result.size(), format.c_str(), values...);
        result.resize(static_cast<std::size_t>(n));
    }
    uselocale(previous);
    return result;
}

// Bytes that are not valid UTF-8 become replacement characters instead of making the whole format
// fail.
QString decodeLenient(const std::string &bytes)
{
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// Pads with spaces to `width` UTF-16 units; longer text is left whole, as a width is a minimum.
// The "0" flag has no effect here.
QString pad(QString text, int width, bool left)
{
    if (width > 0 && text.size() < width) {
        const QString fill(width - text.size(), u' ');
        text = left ? text + fill : fill + text;
    }
    return text;
}

} // namespace

// Answers null for a null format, for conflicting or too high argument positions and for gaps
// between them; otherwise a new string that the caller has to release.
StringRef stringCreateWithFormatAndArguments(StringRef format, va_list arguments)
{
    if (!format)
        return nullptr;
    auto parsed = parse(format->text);
    if (!parsed)
        return nullptr;
    std::vector<Directive> &directives = *parsed;

    // Entry i holds argument i + 1, hence the "- 1" at each lookup below.
    std::vector<Argument> args;
    for (const Directive &d : directives) {
        if (!d.isDirective)
            continue;
        // Star widths and precisions are read as int, so they can share a position with an int
        // conversion, as in "%1$*1$d", but not with an object.
        if (d.width.argIndex && !assign(args, d.width.argIndex, ArgType::Int))
            return nullptr;
        if (d.precision.argIndex && !assign(args, d.precision.argIndex, ArgType::Int))
            return nullptr;
        if (!assign(args, d.argIndex, argTypeFor(d.conversion, d.length)))
            return nullptr;
    }
    va_list ap;
    // Fetching from a copy leaves the caller's list where it was; each way out of the loop has to
    // end the copy.
    va_copy(ap, arguments);
    // The table is walked without gaps: "%2$d" alone leaves entry 1 as None, and as nothing says
    // how far to step over it, the format is refused.
    for (Argument &a : args) {
        switch (a.type) {
        case ArgType::None:
            va_end(ap);
            return nullptr; // an argument no directive describes: its type is unknown
        case ArgType::Int:
            a.value.i = va_arg(ap, int);
            break;
        case ArgType::Long:
            a.value.i = va_arg(ap, long);
            break;
        case ArgType::LongLong:
            a.value.i = va_arg(ap, long long);
            break;
        case ArgType::IntMax:
            a.value.i = static_cast<long long>(va_arg(ap, intmax_t));
            break;
        case ArgType::Size:
            a.value.u = va_arg(ap, size_t);
            break;
        case ArgType::PtrDiff:
            a.value.i = va_arg(ap, ptrdiff_t);
            break;
        case ArgType::Double:
            a.value.d = va_arg(ap, double);
            break;
        case ArgType::LongDouble:
            a.value.ld = va_arg(ap, long double);
            break;
        case ArgType::Pointer:
            a.value.p = va_arg(ap, const void *);
            break;
        }
    }
    va_end(ap);

    QString out;
    for (const Directive &d : directives) {
        out += d.literal;
        if (!d.isDirective)
            continue;
        const Argument &arg = args[static_cast<std::size_t>(d.argIndex - 1)];
        std::string flags = d.flags;
        int width = d.width.value;
        if (d.width.argIndex)
            width = static_cast<int>(args[static_cast<std::size_t>(d.width.argIndex - 1)].value.i);
        // A negative star width means left alignment: -8 becomes the flag "-" and width 8.
        // INT32_MIN has no positive counterpart in int and becomes 0.
        if (width < 0) {
            flags += '-';
            width = width == INT32_MIN ? 0 : -width;
        }
        bool hasPrecision = d.precision.present;
        int precision = d.precision.value;
        if (d.precision.argIndex) {
            // Only a star can deliver a negative precision, which by printf's rule counts as none
            // given.
            precision = static_cast<int>(args[static_cast<std::size_t>(d.precision.argIndex - 1)].value.i);
            if (precision < 0)
                hasPrecision = false;
        }
        const bool left = flags.find('-') != std::string::npos;
        // Width and precision are passed as star arguments whether they came from the format or
        // the list. "%-8.3f" becomes "%-*.*f" with 8 and 3, so each star needs its int in the
        // call.
        std::string cHead = "%" + flags + "*";
        if (hasPrecision)
            cHead += ".*";

        auto number = [&](const char *lengthModifier, auto value) {
            const std::string f = cHead + lengthModifier + static_cast<char>(d.conversion);
            return hasPrecision ? cFormat(f, width, precision, value) : cFormat(f, width, value);
        };

        switch (d.conversion) {
        case 'd':
        case 'i':
        case 'D': {
            long long v = arg.value.i;
            if (arg.type == ArgType::Size)
                v = static_cast<long long>(arg.value.u);
            // The value was fetched wider than the modifier asks for, so it is cut back here: 300
            // with "%hhd" prints as 44. After that it fits long long, and "ll" serves all lengths.
            if (d.length == Length::hh)
                v = static_cast<signed char>(v);
            else if (d.length == Length::h)
                v = static_cast<short>(v);
            else if (arg.type == ArgType::Int)
                v = static_cast<int>(v);
            const char conv = d.conversion == 'D' ? 'd' : static_cast<char>(d.conversion);
            const std::string f = cHead + "ll" + conv;
            out += decodeLenient(hasPrecision ? cFormat(f, width, precision, v) : cFormat(f, width, v));
            break;
        }
        case 'o':
        case 'u':
        case 'x':
        case 'X':
        case 'U':
        case 'O': {
            // An int was sign-extended when stored. Without the narrowing below, -1 under "%u"
            // would print as 18446744073709551615 instead of 4294967295.
            unsigned long long v = arg.value.u;
            if (d.length == Length::hh)
                v = static_cast<unsigned char>(v);
            else if (d.length == Length::h)
                v = static_cast<unsigned short>(v);
            else if (arg.type == ArgType::Int)
                v = static_cast<unsigned int>(v);
            else if (arg.type == ArgType::Long)
                v = static_cast<unsigned long>(v);
            char conv = static_cast<char>(d.conversion);
            if (conv == 'U')
                conv = 'u';
            if (conv == 'O')
                conv = 'o';
            const std::string f = cHead + "ll" + conv;
            out += decodeLenient(hasPrecision ? cFormat(f, width, precision, v) : cFormat(f, width, v));
            break;
        }
        case 'e':
        case 'E':
        case 'f':
        case 'F':
        case 'g':
        case 'G':
        case 'a':
        case 'A':
            if (arg.type == ArgType::LongDouble)
                out += decodeLenient(number("L", arg.value.ld));
            else
                out += decodeLenient(number("", arg.value.d));
            break;
        case 'c':
            if (d.length == Length::l) {
                const char32_t cp = static_cast<char32_t>(arg.value.i);
                out += pad(QString::fromUcs4(&cp, 1), width, left);
            } else {
                // Built without cHead, because that may hold a precision star for which this call
                // passes no argument; %p does the same.
                const std::string f = "%" + flags + "*c";
                out += decodeLenient(
                    cFormat(f, width, static_cast<int>(static_cast<unsigned char>(arg.value.i))));
            }
            break;
        case 'C':
            out += pad(QString(QChar(static_cast<char16_t>(arg.value.i))), width, left);
            break;
        case 's':
            if (d.length == Length::l) {
                const auto *w = static_cast<const wchar_t *>(arg.value.p);
                QString text;
                if (!w) {
                    text = QStringLiteral("(null)");
                } else {
                    std::size_t n = 0;
                    while (w[n] && (!hasPrecision || n < static_cast<std::size_t>(precision)))
                        ++n;
                    text = QString::fromWCharArray(w, static_cast<qsizetype>(n));
                }
                out += pad(text, width, left);
            } else {
                const char *s = static_cast<const char *>(arg.value.p);
                // printf leaves a null pointer under %s undefined, so the text is supplied here.
                // Width and precision count bytes in this branch, but UTF-16 units for %S and %@.
                if (!s)
                    s = "(null)";
                const std::string f = cHead + "s";
                out += decodeLenient(hasPrecision ? cFormat(f, width, precision, s) : cFormat(f, width, s));
            }
            break;
        case 'S': {
            const auto *u = static_cast<const char16_t *>(arg.value.p);
            QString text;
            if (!u) {
                text = QStringLiteral("(null)");
            } else {
                qsizetype n = 0;
                while (u[n] && (!hasPrecision || n < precision))
                    ++n;
                text = QString(reinterpret_cast<const QChar *>(u), n);
            }
            out += pad(text, width, left);
            break;
        }
        case '@': {
            // A null object prints as "(null)", which copyDescription() supplies. The precision
            // then cuts the description, so "%.3@" shows at most three UTF-16 units.
            QString text = copyDescription(static_cast<TypeRef>(arg.value.p));
            if (hasPrecision && precision < text.size())
                text.truncate(precision);
            out += pad(text, width, left);
            break;
        }
        case 'p':
            out += decodeLenient(cFormat("%" + flags + "*p", width, arg.value.p));
            break;
        case 'n':
            break; // writing through a format argument is never honoured
        default:
            out += d.rawText;
            break;
        }
    }
    return new StringObject(out);
}

StringRef stringCreateWithFormat(StringRef format, ...)
{
    va_list ap;
    va_start(ap, format);
    // The result waits in a variable because va_end has to run in the function that ran va_start,
    // before it returns.
    StringRef result = stringCreateWithFormatAndArguments(format, ap);
    va_end(ap);
    return result;
}

} // namespace platform::cf
