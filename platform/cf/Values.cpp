/*
 * Gives reference-counted strings, data, numbers, booleans, dates, arrays and dictionaries their
 * equality, hashing and text form, and offers free functions to create and read them. The free
 * equal(), hash() and copyDescription() deal with null and then ask the object itself, so
 * containers can hold mixed types. Equality and hashing must agree, because a dictionary lookup
 * compares hashes before it calls equal(). Arrays and dictionaries retain what is put into them
 * and release it on removal or destruction, while their getters return the stored reference
 * without retaining it. compareValues() orders values across types and shares its exact number
 * comparison with number equality.
 */
#include "platform/cf/Values.h"

#include <QDateTime>
#include <QHash>
#include <QStringDecoder>
#include <QStringEncoder>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace platform::cf
{

// ---- reference counting --------------------------------------------------------------------------

TypeRef retain(TypeRef ref)
{
    // Relaxed order is enough here: the caller already holds a reference, so the object cannot go
    // away during the increment, and nothing else is synchronised through it.
    if (ref && !ref->immortal)
        ref->refCount.fetch_add(1, std::memory_order_relaxed);
    return ref;
}

void release(TypeRef ref)
{
    if (!ref || ref->immortal)
        return;
    // fetch_sub returns the count before the decrement, so 1 means this was the last reference.
    // The acquire-release order makes what other threads did with the object before their own
    // release visible before it is deleted. Deleting an array or dictionary releases its contents
    // in turn.
    if (ref->refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete ref;
}

long retainCount(TypeRef ref)
{
    if (!ref)
        return 0;
    // An immortal object is not counted, so it reports the largest long. For the others the number
    // is a snapshot that another thread may change at once.
    return ref->immortal ? std::numeric_limits<long>::max() : ref->refCount.load(std::memory_order_relaxed);
}

bool equal(TypeRef a, TypeRef b)
{
    // Identity is settled first, so two nulls are equal and an object equals itself without a look
    // at its content.
    if (a == b)
        return true;
    if (!a || !b)
        return false;
    return a->equals(*b);
}

HashCode hash(TypeRef ref)
{
    return ref ? ref->hash() : 0;
}

// The reference must not be null, as there is no type to answer for null; the is... functions
// below do accept null and answer false.
TypeId typeOf(TypeRef ref)
{
    return ref->typeId();
}

QString copyDescription(TypeRef ref)
{
    return ref ? ref->description() : QStringLiteral("(null)");
}

// ---- strings -------------------------------------------------------------------------------------

bool StringObject::equals(const Object &other) const
{
    return other.typeId() == TypeId::String && static_cast<const StringObject &>(other).text == text;
}

HashCode StringObject::hash() const
{
    return qHash(text);
}

bool isString(TypeRef ref)
{
    return ref && ref->typeId() == TypeId::String;
}

// The length counts bytes and no terminator is needed. A null pointer, a negative length, an
// encoding not handled here or bytes that are invalid in the encoding give null, never a partly
// decoded string.
StringRef stringCreateWithBytes(const char *bytes, Index length, StringEncoding encoding)
{
    if (!bytes || length < 0)
        return nullptr;
    QByteArrayView view(bytes, length);
    switch (encoding) {
    case kStringEncodingUTF8: {
        // Stateless makes a sequence cut off at the end of the input an error; otherwise the
        // decoder would keep it for a next call that never comes.
        QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        QString text = decoder.decode(view);
        if (decoder.hasError())
            return nullptr;
        return new StringObject(std::move(text));
    }
    case kStringEncodingASCII:
        for (char c : view) {
            // The cast matters where char is signed: byte 0xE9 would be negative there and pass
            // the test.
            if (static_cast<unsigned char>(c) > 0x7F)
                return nullptr;
        }
        return new StringObject(QString::fromLatin1(view));
    case kStringEncodingISOLatin1:
        // This cannot fail, since each Latin-1 byte is the code point of the same value.
        return new StringObject(QString::fromLatin1(view));
    }
    return nullptr;
}

StringRef stringCreateWithCString(const char *bytes, StringEncoding encoding)
{
    if (!bytes)
        return nullptr;
    return stringCreateWithBytes(bytes, static_cast<Index>(std::strlen(bytes)), encoding);
}

StringRef stringCreateWithQString(const QString &text)
{
    // A null QString is swapped for one that is not null, so the object made here never holds a
    // null text.
    return new StringObject(text.isNull() ? QString(QLatin1String("")) : text);
}

StringRef stringCreateCopy(StringRef source)
{
    // The new object shares the text buffer with the source until either is changed, so a later
    // stringAppend() to the source does not show in the copy.
    return source ? new StringObject(source->text) : nullptr;
}

MutableStringRef stringCreateMutableCopy(StringRef source, Index capacity)
{
    if (!source)
        return nullptr;
    auto *copy = new StringObject(source->text);
    // The capacity only reserves room in advance; the text may still grow beyond it.
    if (capacity > 0)
        copy->text.reserve(static_cast<qsizetype>(capacity));
    return copy;
}

void stringAppend(MutableStringRef target, StringRef appended)
{
    if (target && appended)
        target->text.append(appended->text);
}

Index stringGetLength(StringRef ref)
{
    return ref ? static_cast<Index>(ref->text.size()) : 0;
}

QString stringToQString(StringRef ref)
{
    return ref ? ref->text : QString();
}

// Null means failure: no string, an encoding not handled here, or a character the encoding lacks
// while the loss byte is 0. A loss byte of 0 therefore cannot itself stand in for a character.
DataRef stringCreateExternalRepresentation(StringRef ref, StringEncoding encoding, std::uint8_t lossByte)
{
    if (!ref)
        return nullptr;
    QByteArray bytes;
    switch (encoding) {
    case kStringEncodingUTF8: {
        // Lone surrogates cannot be encoded; without a loss byte that is a failure.
        QStringEncoder encoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        bytes = encoder.encode(ref->text);
        if (encoder.hasError()) {
            if (!lossByte)
                return nullptr;
            // The encoder's output is dropped and the text encoded again piece by piece, because
            // only here can the loss byte take the place of a lone surrogate. With the loss byte
            // '?', the units 'a', 0xD800, 'b' become "a?b".
            bytes.clear();
            for (qsizetype i = 0; i < ref->text.size(); ++i) {
                QChar c = ref->text.at(i);
                // A valid pair has to be encoded as one character, so both units go together and
                // the extra increment skips the second. Encoded singly, each half would count as a
                // lone surrogate.
                if (c.isHighSurrogate() && i + 1 < ref->text.size() && ref->text.at(i + 1).isLowSurrogate()) {
                    bytes += QStringView(ref->text).mid(i, 2).toUtf8();
                    ++i;
                } else if (c.isSurrogate()) {
                    bytes += static_cast<char>(lossByte);
                } else {
                    bytes += QStringView(&c, 1).toUtf8();
                }
            }
        }
        break;
    }
    case kStringEncodingASCII:
    case kStringEncodingISOLatin1: {
        const char16_t limit = encoding == kStringEncodingASCII ? 0x7F : 0xFF;
        bytes.reserve(ref->text.size());
        for (QChar c : ref->text) {
            // The test is made per UTF-16 unit, so a character outside the basic plane, stored as
            // a surrogate pair, yields two loss bytes.
            if (c.unicode() > limit) {
                if (!lossByte)
                    return nullptr;
                bytes += static_cast<char>(lossByte);
            } else {
                bytes += static_cast<char>(c.unicode());
            }
        }
        break;
    }
    default:
        return nullptr;
    }
    return dataCreateWithQByteArray(bytes);
}

// ---- data ----------------------------------------------------------------------------------------

DataObject::~DataObject()
{
    // Only memory handed over with Deallocator::Free is freed here, so it must come from malloc or
    // its kin. Other external memory stays with its owner and must outlive this object; owned
    // bytes go with their QByteArray.
    if (external && deallocator == Deallocator::Free)
        std::free(const_cast<std::uint8_t *>(external));
}

const std::uint8_t *DataObject::bytes() const
{
    // A non-null external pointer selects the borrowed bytes and a null one the owned array.
    // bytes() and length() must make the same choice, or a pointer would be paired with the wrong
    // length.
    return external ? external : reinterpret_cast<const std::uint8_t *>(owned.constData());
}

Index DataObject::length() const
{
    return external ? externalLength : static_cast<Index>(owned.size());
}

bool DataObject::equals(const Object &other) const
{
    if (other.typeId() != TypeId::Data)
        return false;
    const auto &o = static_cast<const DataObject &>(other);
    return length() == o.length() && (length() == 0 || std::memcmp(bytes(), o.bytes(), length()) == 0);
}

HashCode DataObject::hash() const
{
    // Like the platform: the length and a prefix, so that hashing large data stays cheap.
    const Index n = std::min<Index>(length(), 80);
    // Equal data has equal length and an equal prefix, so it hashes alike. Two blocks of 100 bytes
    // that differ only at offset 90 also share a hash, and equals() then tells them apart.
    return qHash(QByteArrayView(bytes(), n)) ^ static_cast<HashCode>(length());
}

QString DataObject::description() const
{
    return QStringLiteral("<") +
           QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(bytes()), length()).toHex()) +
           QStringLiteral(">");
}

bool isData(TypeRef ref)
{
    return ref && ref->typeId() == TypeId::Data;
}

DataRef dataCreate(const void *bytes, Index length)
{
    // A null pointer is accepted for length 0 and gives an empty object.
    if (length < 0 || (!bytes && length > 0))
        return nullptr;
    auto *data = new DataObject;
    if (length > 0)
        data->owned = QByteArray(static_cast<const char *>(bytes), static_cast<qsizetype>(length));
    return data;
}

DataRef dataCreateWithQByteArray(const QByteArray &bytes)
{
    auto *data = new DataObject;
    data->owned = bytes;
    return data;
}

DataRef dataCreateWithBytesNoCopy(const void *bytes, Index length, Deallocator deallocator)
{
    if (length < 0 || (!bytes && length > 0))
        return nullptr;
    auto *data = new DataObject;
    // The bytes are not copied, so they must stay in place and unchanged for as long as the object
    // uses them.
    data->external = static_cast<const std::uint8_t *>(bytes);
    data->externalLength = length;
    data->deallocator = deallocator;
    // With null bytes, whose length can only be 0 here, the object falls back to its empty owned
    // array and there is nothing to free.
    if (!data->external)
        data->deallocator = Deallocator::None;
    return data;
}

const std::uint8_t *dataGetBytePtr(DataRef ref)
{
    return ref ? ref->bytes() : nullptr;
}

Index dataGetLength(DataRef ref)
{
    return ref ? ref->length() : 0;
}

QByteArray dataToQByteArray(DataRef ref)
{
    if (!ref)
        return {};
    // This constructor makes a deep copy, so the result stays valid after the data object, or the
    // external memory behind it, is gone.
    return QByteArray(reinterpret_cast<const char *>(ref->bytes()), static_cast<qsizetype>(ref->length()));
}

// ---- numbers -------------------------------------------------------------------------------------

namespace
{

// Exact comparison of two numbers of any kinds: -1, 0, 1; 2 when either is NaN and they differ.
int compareNumbers(const NumberObject &a, const NumberObject &b)
{
    using Kind = NumberObject::Kind;
    // Built on "less than" alone, so 0.0 and -0.0 compare equal. NaN must be dealt with before the
    // call, since it would come out as equal to everything.
    auto cmp = [](auto x, auto y) { return x < y ? -1 : (y < x ? 1 : 0); };
    if (a.kind == Kind::Real || b.kind == Kind::Real) {
        if (a.kind == Kind::Real && b.kind == Kind::Real) {
            if (std::isnan(a.real) || std::isnan(b.real))
                return std::isnan(a.real) && std::isnan(b.real) ? 0 : 2;
            return cmp(a.real, b.real);
        }
        // The mixed case is worked out with the real on the left and the sign turned back at the
        // end. For integer 3 against real 2.5, the floor 2 is below 3, so r is -1 and the flipped
        // answer is 1. The answer 2 for NaN returns before that negation.
        const bool flip = a.kind != Kind::Real;
        const NumberObject &real = flip ? b : a;
        const NumberObject &whole = flip ? a : b;
        if (std::isnan(real.real))
            return 2;
        int r;
        // Compare without rounding the integer through double.
        const double d = real.real;
        // An unsigned value here is at least 2^63, so a real below 2^63 is smaller without a
        // closer look. The two range tests also keep infinities and oversized reals out of the
        // cast, which would be undefined for them.
        if (whole.kind == Kind::UnsignedInteger) {
            if (d >= 18446744073709551616.0)
                r = 1;
            else if (d < 9223372036854775808.0)
                r = -1;
            else {
                const auto u = static_cast<std::uint64_t>(d);
                r = cmp(u, whole.unsignedValue);
                if (r == 0 && d != std::floor(d))
                    r = 1;
            }
        } else {
            if (d >= 9223372036854775808.0)
                r = 1;
            else if (d < -9223372036854775808.0)
                r = -1;
            else {
                // The floor is compared as an integer: 9007199254740993 stays greater than the
                // real 9007199254740992.0, although it would round to that same double. On a tie a
                // fraction makes the real the larger one: 2.5 against 2 gives 1, and -2.5 against
                // -3 gives 1 as well.
                const double fl = std::floor(d);
                const auto i = static_cast<std::int64_t>(fl);
                r = cmp(i, whole.integer);
                if (r == 0 && d != fl)
                    r = 1;
            }
        }
        return flip ? -r : r;
    }
    if (a.kind == Kind::UnsignedInteger || b.kind == Kind::UnsignedInteger) {
        if (a.kind == b.kind)
            return cmp(a.unsignedValue, b.unsignedValue);
        return a.kind == Kind::UnsignedInteger ? 1 : -1; // unsigned values here are above INT64_MAX
    }
    return cmp(a.integer, b.integer);
}

} // namespace

bool NumberObject::equals(const Object &other) const
{
    return other.typeId() == TypeId::Number &&
           compareNumbers(*this, static_cast<const NumberObject &>(other)) == 0;
}

HashCode NumberObject::hash() const
{
    // Equal numbers of different kinds must hash alike.
    switch (kind) {
    case Kind::Integer:
        return static_cast<HashCode>(integer);
    case Kind::UnsignedInteger:
        return static_cast<HashCode>(unsignedValue);
    case Kind::Real:
        // The bounds must be tested before the cast, which is undefined outside the signed range.
        // Real 3.0 and integer 3 both hash to 3, and -0.0 hashes to 0 like 0.0.
        if (std::isfinite(real) && real == std::floor(real) && real >= -9223372036854775808.0 &&
            real < 9223372036854775808.0)
            return static_cast<HashCode>(static_cast<std::int64_t>(real));
        // Whole reals above the signed range equal unsigned integers and must hash as they do.
        if (real == std::floor(real) && real >= 9223372036854775808.0 && real < 18446744073709551616.0)
            return static_cast<HashCode>(static_cast<std::uint64_t>(real));
        // compareNumbers() treats two NaNs as equal whatever their bits, so they need one common
        // hash.
        if (std::isnan(real))
            return 0x7FF8;
        // Left here are fractions and infinities, which can equal only another real, so their hash
        // need not match an integer's.
        return qHash(real);
    }
    return 0;
}

QString NumberObject::description() const
{
    switch (kind) {
    case Kind::Integer:
        return QString::number(integer);
    case Kind::UnsignedInteger:
        return QString::number(unsignedValue);
    case Kind::Real:
        // Seventeen significant digits are enough to tell any two doubles apart, at the price of
        // forms such as 0.10000000000000001 for 0.1.
        return QString::number(real, 'g', 17);
    }
    return {};
}

bool isNumber(TypeRef ref)
{
    return ref && ref->typeId() == TypeId::Number;
}

NumberRef numberCreateInt64(std::int64_t value)
{
    auto *n = new NumberObject;
    n->kind = NumberObject::Kind::Integer;
    n->integer = value;
    return n;
}

NumberRef numberCreateUInt64(std::uint64_t value)
{
    // Values that fit are stored as signed integers: 5 becomes Integer, 2^63 becomes
    // UnsignedInteger. compareNumbers() and numberGetInt64() rely on this when they take an
    // unsigned number to be above the signed range without looking at it.
    if (value <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return numberCreateInt64(static_cast<std::int64_t>(value));
    auto *n = new NumberObject;
    n->kind = NumberObject::Kind::UnsignedInteger;
    n->unsignedValue = value;
    return n;
}

NumberRef numberCreateDouble(double value)
{
    auto *n = new NumberObject;
    n->kind = NumberObject::Kind::Real;
    n->real = value;
    return n;
}

double numberGetDouble(NumberRef ref)
{
    if (!ref)
        return 0;
    switch (ref->kind) {
    case NumberObject::Kind::Integer:
        // Integers beyond 2^53 in magnitude may be rounded here, which is why comparisons do not
        // go through this function.
        return static_cast<double>(ref->integer);
    case NumberObject::Kind::UnsignedInteger:
        return static_cast<double>(ref->unsignedValue);
    case NumberObject::Kind::Real:
        return ref->real;
    }
    return 0;
}

// Succeeds only when the number is exactly a signed 64-bit integer: 3.0 gives 3, while 3.5, NaN
// and 2^63 give false. On failure *value is left untouched; on success it is written without a
// null check.
bool numberGetInt64(NumberRef ref, std::int64_t *value)
{
    if (!ref)
        return false;
    switch (ref->kind) {
    case NumberObject::Kind::Integer:
        *value = ref->integer;
        return true;
    case NumberObject::Kind::UnsignedInteger:
        return false;
    case NumberObject::Kind::Real:
        if (!std::isfinite(ref->real) || ref->real != std::floor(ref->real) ||
            ref->real < -9223372036854775808.0 || ref->real >= 9223372036854775808.0)
            return false;
        *value = static_cast<std::int64_t>(ref->real);
        return true;
    }
    return false;
}

bool numberIsFloatType(NumberRef ref)
{
    // The answer depends on how the number is stored, not on its value: 3.0 made by
    // numberCreateDouble() counts as a float.
    return ref && ref->kind == NumberObject::Kind::Real;
}

// ---- booleans and dates --------------------------------------------------------------------------

bool BooleanObject::equals(const Object &other) const
{
    return other.typeId() == TypeId::Boolean && static_cast<const BooleanObject &>(other).value == value;
}

// Never destroyed: a container held in a static (the settings' domain) releases its values at exit,
// which may be after a static constant made later than it would have gone.
BooleanRef booleanTrue()
{
    static const BooleanObject *const value = new BooleanObject(true);
    return value;
}

BooleanRef booleanFalse()
{
    static const BooleanObject *const value = new BooleanObject(false);
    return value;
}

BooleanRef booleanFor(bool value)
{
    return value ? booleanTrue() : booleanFalse();
}

bool booleanGetValue(BooleanRef ref)
{
    return ref && ref->value;
}

bool isBoolean(TypeRef ref)
{
    return ref && ref->typeId() == TypeId::Boolean;
}

bool DateObject::equals(const Object &other) const
{
    return other.typeId() == TypeId::Date && static_cast<const DateObject &>(other).time == time;
}

HashCode DateObject::hash() const
{
    return qHash(time);
}

QString DateObject::description() const
{
    // Times are seconds from the start of 2001 in UTC, rounded to milliseconds for display: 1.5
    // reads 2001-01-01T00:00:01.500Z.
    const QDateTime epoch(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    return epoch.addMSecs(static_cast<qint64>(std::llround(time * 1000.0))).toString(Qt::ISODateWithMs);
}

AbsoluteTime absoluteTimeGetCurrent()
{
    // The 11323 days from the start of 1970 to the start of 2001, times 86400 seconds, move the
    // Unix clock to the epoch used for dates here.
    constexpr double unixToReference = 978307200.0;
    return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0 - unixToReference;
}

DateRef dateCreate(AbsoluteTime time)
{
    return new DateObject(time);
}

AbsoluteTime dateGetAbsoluteTime(DateRef ref)
{
    return ref ? ref->time : 0;
}

bool isDate(TypeRef ref)
{
    return ref && ref->typeId() == TypeId::Date;
}

// ---- arrays --------------------------------------------------------------------------------------

ArrayObject::~ArrayObject()
{
    for (TypeRef item : items)
        release(item);
}

bool ArrayObject::equals(const Object &other) const
{
    if (other.typeId() != TypeId::Array)
        return false;
    const auto &o = static_cast<const ArrayObject &>(other);
    if (o.items.size() != items.size())
        return false;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (!equal(items[i], o.items[i]))
            return false;
    }
    return true;
}

QString ArrayObject::description() const
{
    QString text = QStringLiteral("(");
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i)
            text += QStringLiteral(", ");
        text += copyDescription(items[i]);
    }
    return text + QStringLiteral(")");
}

MutableArrayRef arrayCreateMutable()
{
    return new ArrayObject;
}

void arrayAppendValue(MutableArrayRef array, TypeRef value)
{
    // Null is silently ignored, so an array filled through this function holds no null items. The
    // caller keeps its own reference and must still release it.
    if (array && value)
        array->items.push_back(retain(value));
}

Index arrayGetCount(ArrayRef ref)
{
    return ref ? static_cast<Index>(ref->items.size()) : 0;
}

TypeRef arrayGetValueAtIndex(ArrayRef ref, Index index)
{
    if (!ref || index < 0 || static_cast<std::size_t>(index) >= ref->items.size())
        return nullptr;
    // The item is not retained; a caller that needs it beyond the life of the array must retain
    // it. An index out of range gives null.
    return ref->items[static_cast<std::size_t>(index)];
}

bool isArray(TypeRef ref)
{
    return ref && ref->typeId() == TypeId::Array;
}

// ---- dictionaries --------------------------------------------------------------------------------

DictionaryObject::~DictionaryObject()
{
    for (auto &[key, value] : entries) {
        release(key);
        release(value);
    }
}

std::ptrdiff_t DictionaryObject::find(TypeRef key) const
{
    // The qualified name is needed because the member function hash() hides the free one inside
    // this class. The search is linear, and comparing hashes first spares most unequal keys the
    // full comparison.
    const HashCode h = platform::cf::hash(key);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (platform::cf::hash(entries[i].first) == h && equal(entries[i].first, key))
            return static_cast<std::ptrdiff_t>(i);
    }
    return -1;
}

bool DictionaryObject::equals(const Object &other) const
{
    if (other.typeId() != TypeId::Dictionary)
        return false;
    const auto &o = static_cast<const DictionaryObject &>(other);
    if (o.entries.size() != entries.size())
        return false;
    for (const auto &[key, value] : entries) {
        // The order of insertion does not matter: with equal counts and distinct keys, finding
        // each key with an equal value is enough. A missing key yields null, which equals no
        // stored value.
        if (!equal(dictionaryGetValue(&o, key), value))
            return false;
    }
    return true;
}

QString DictionaryObject::description() const
{
    QString text = QStringLiteral("{");
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i)
            text += QStringLiteral("; ");
        text +=
            copyDescription(entries[i].first) + QStringLiteral(" = ") + copyDescription(entries[i].second);
    }
    return text + QStringLiteral("}");
}

MutableDictionaryRef dictionaryCreateMutable()
{
    return new DictionaryObject;
}

MutableDictionaryRef dictionaryCreateMutableCopy(DictionaryRef source)
{
    // A null source gives an empty dictionary, unlike the string copies, which give null. The copy
    // is shallow: both dictionaries hold the same keys and values. Entries are appended without a
    // lookup because the source's keys are already distinct.
    auto *copy = new DictionaryObject;
    if (source) {
        copy->entries.reserve(source->entries.size());
        for (const auto &[key, value] : source->entries)
            copy->entries.emplace_back(retain(key), retain(value));
    }
    return copy;
}

void dictionarySetValue(MutableDictionaryRef dictionary, TypeRef key, TypeRef value)
{
    if (!dictionary || !key)
        return;
    // A null value removes the key, so an entry set through this function has a value and a null
    // from dictionaryGetValue() means the key is absent.
    if (!value) {
        dictionaryRemoveValue(dictionary, key);
        return;
    }
    const std::ptrdiff_t at = dictionary->find(key);
    if (at >= 0) {
        auto &entry = dictionary->entries[static_cast<std::size_t>(at)];
        // Retain must come before release: if the value is the one already stored and the
        // dictionary has the only reference, releasing first would delete it. The key object
        // stored at first stays, even when an equal but different one is passed.
        retain(value);
        release(entry.second);
        entry.second = value;
        return;
    }
    dictionary->entries.emplace_back(retain(key), retain(value));
}

void dictionaryRemoveValue(MutableDictionaryRef dictionary, TypeRef key)
{
    if (!dictionary || !key)
        return;
    const std::ptrdiff_t at = dictionary->find(key);
    if (at < 0)
        return;
    // The entry is copied out and erased before the releases, so the dictionary holds no reference
    // to a deleted object while destructors run. The key passed in may be the stored one, so it is
    // not used after this point.
    auto entry = dictionary->entries[static_cast<std::size_t>(at)];
    dictionary->entries.erase(dictionary->entries.begin() + at);
    release(entry.first);
    release(entry.second);
}

TypeRef dictionaryGetValue(DictionaryRef ref, TypeRef key)
{
    if (!ref || !key)
        return nullptr;
    const std::ptrdiff_t at = ref->find(key);
    return at < 0 ? nullptr : ref->entries[static_cast<std::size_t>(at)].second;
}

Index dictionaryGetCount(DictionaryRef ref)
{
    return ref ? static_cast<Index>(ref->entries.size()) : 0;
}

bool isDictionary(TypeRef ref)
{
    return ref && ref->typeId() == TypeId::Dictionary;
}

// ---- ordering ------------------------------------------------------------------------------------

int compareValues(TypeRef a, TypeRef b)
{
    auto sign = [](auto x, auto y) { return x < y ? -1 : (y < x ? 1 : 0); };
    // Identity comes first, null sorts before any object, and values of different types sort by
    // the numeric order of their TypeId, so a number never compares equal to a string.
    if (a == b)
        return 0;
    if (!a || !b)
        return a ? 1 : -1;
    if (a->typeId() != b->typeId())
        return sign(static_cast<int>(a->typeId()), static_cast<int>(b->typeId()));
    switch (a->typeId()) {
    case TypeId::String:
        // QString::compare() may return any negative or positive number, and sign() reduces it to
        // -1, 0 or 1.
        return sign(static_cast<StringRef>(a)->text.compare(static_cast<StringRef>(b)->text), 0);
    case TypeId::Data: {
        auto x = static_cast<DataRef>(a);
        auto y = static_cast<DataRef>(b);
        const Index n = std::min(x->length(), y->length());
        // memcmp compares bytes as unsigned, so 0x80 sorts after 0x7F. When the common part is
        // equal the shorter data comes first: 01 before 01 00.
        const int c = n > 0 ? std::memcmp(x->bytes(), y->bytes(), static_cast<std::size_t>(n)) : 0;
        return c != 0 ? sign(c, 0) : sign(x->length(), y->length());
    }
    case TypeId::Number: {
        const int c = compareNumbers(*static_cast<NumberRef>(a), *static_cast<NumberRef>(b));
        // A result of 2 means exactly one side is NaN, as two NaNs compare as 0, so testing the
        // first side settles the order.
        if (c != 2)
            return c;
        // NaN after every other number.
        return std::isnan(numberGetDouble(static_cast<NumberRef>(a))) ? 1 : -1;
    }
    case TypeId::Boolean:
        return sign(static_cast<BooleanRef>(a)->value, static_cast<BooleanRef>(b)->value);
    case TypeId::Date: {
        const double x = static_cast<DateRef>(a)->time;
        const double y = static_cast<DateRef>(b)->time;
        // Comparing the two flags puts a NaN time after any other and makes two NaN times compare
        // as 0; the plain comparison below would make NaN tie with every time.
        if (std::isnan(x) || std::isnan(y))
            return sign(std::isnan(x), std::isnan(y));
        return sign(x, y);
    }
    case TypeId::Array: {
        const auto &x = static_cast<ArrayRef>(a)->items;
        const auto &y = static_cast<ArrayRef>(b)->items;
        // The first differing item decides; if there is none, the shorter array comes first, so
        // (1, 2) sorts before (1, 3), and (1) before (1, 2).
        for (std::size_t i = 0; i < x.size() && i < y.size(); ++i) {
            if (const int c = compareValues(x[i], y[i]))
                return c;
        }
        return sign(x.size(), y.size());
    }
    case TypeId::Dictionary: {
        // Equality is tested first because equal dictionaries may list their entries in a
        // different order and so have different descriptions.
        if (equal(a, b))
            return 0;
        auto x = static_cast<DictionaryRef>(a);
        auto y = static_cast<DictionaryRef>(b);
        if (x->entries.size() != y->entries.size())
            return sign(x->entries.size(), y->entries.size());
        const int c = sign(x->description().compare(y->description()), 0);
        // Unequal dictionaries with the same description are ordered by address, so that they do
        // not compare as 0. That order holds only while these objects live and may differ in
        // another run.
        return c != 0 ? c : sign(static_cast<const void *>(a), static_cast<const void *>(b));
    }
    }
    return 0;
}

} // namespace platform::cf
