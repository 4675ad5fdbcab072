// Reference-counted immutable values (string, data, number, boolean, date, array, dictionary) with the
// create/copy/retain/release conventions of the platform the program was written for: a create or copy
// function hands out one reference that the caller owns and gives back with release().
#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace platform::cf
{

using Index = long;
using HashCode = std::size_t;
using AbsoluteTime = double; // seconds since 2001-01-01 00:00:00 UTC

enum class TypeId { String, Data, Number, Boolean, Date, Array, Dictionary };

enum StringEncoding : std::uint32_t {
    kStringEncodingASCII = 0x0600,
    kStringEncodingISOLatin1 = 0x0201,
    kStringEncodingUTF8 = 0x08000100,
};

class Object
{
  public:
    explicit Object(TypeId type) : m_type(type) {}
    Object(const Object &) = delete;
    Object &operator=(const Object &) = delete;
    virtual ~Object() = default;

    TypeId typeId() const { return m_type; }
    virtual bool equals(const Object &other) const = 0;
    virtual HashCode hash() const = 0;
    // Text shown for %@ in formats.
    virtual QString description() const = 0;

    // Constants (the two booleans) are never freed.
    bool immortal = false;
    mutable std::atomic<long> refCount{1};

  private:
    TypeId m_type;
};

using TypeRef = const Object *;

TypeRef retain(TypeRef ref);
void release(TypeRef ref);
long retainCount(TypeRef ref);
bool equal(TypeRef a, TypeRef b);
HashCode hash(TypeRef ref);
TypeId typeOf(TypeRef ref);
QString copyDescription(TypeRef ref);
// A total order on contents, consistent with equal(): by type, then by text, bytes, value or elements.
// -1, 0 or 1.
int compareValues(TypeRef a, TypeRef b);

// ---- strings -------------------------------------------------------------------------------------

class StringObject final : public Object
{
  public:
    explicit StringObject(QString text) : Object(TypeId::String), text(std::move(text)) {}
    bool equals(const Object &other) const override;
    HashCode hash() const override;
    QString description() const override { return text; }
    QString text;
};
using StringRef = const StringObject *;
using MutableStringRef = StringObject *;

// Null for a null pointer or bytes that are not valid in the encoding.
StringRef stringCreateWithCString(const char *bytes, StringEncoding encoding);
StringRef stringCreateWithBytes(const char *bytes, Index length, StringEncoding encoding);
StringRef stringCreateWithQString(const QString &text);
StringRef stringCreateCopy(StringRef source);
// The capacity is a size hint only; 0 means no limit.
MutableStringRef stringCreateMutableCopy(StringRef source, Index capacity);
void stringAppend(MutableStringRef target, StringRef appended);
Index stringGetLength(StringRef ref);
QString stringToQString(StringRef ref);
bool isString(TypeRef ref);

// printf conversions, %@ for values (a TypeRef argument), positional arguments (%2$d), and numbers always
// with a dot whatever the C locale. Null when the format is null or its arguments cannot be determined
// (a positional gap, an unknown conversion).
StringRef stringCreateWithFormatAndArguments(StringRef format, va_list arguments);
StringRef stringCreateWithFormat(StringRef format, ...);

// ---- data ----------------------------------------------------------------------------------------

enum class Deallocator { Free, None };

class DataObject final : public Object
{
  public:
    DataObject() : Object(TypeId::Data) {}
    ~DataObject() override;
    bool equals(const Object &other) const override;
    HashCode hash() const override;
    QString description() const override;
    const std::uint8_t *bytes() const;
    Index length() const;

    QByteArray owned;
    const std::uint8_t *external = nullptr;
    Index externalLength = 0;
    Deallocator deallocator = Deallocator::None;
};
using DataRef = const DataObject *;

DataRef dataCreate(const void *bytes, Index length);
DataRef dataCreateWithQByteArray(const QByteArray &bytes);
// Keeps the caller's bytes; with Deallocator::Free they are free()d when the data goes.
DataRef dataCreateWithBytesNoCopy(const void *bytes, Index length, Deallocator deallocator);
const std::uint8_t *dataGetBytePtr(DataRef ref);
Index dataGetLength(DataRef ref);
QByteArray dataToQByteArray(DataRef ref);
bool isData(TypeRef ref);

// UTF-8 (or ASCII / Latin-1) bytes of the string; null when a character cannot be represented and lossByte
// is 0, otherwise unrepresentable characters become lossByte.
DataRef stringCreateExternalRepresentation(StringRef ref, StringEncoding encoding, std::uint8_t lossByte);

// ---- numbers, booleans, dates --------------------------------------------------------------------

class NumberObject final : public Object
{
  public:
    enum class Kind { Integer, UnsignedInteger, Real };
    NumberObject() : Object(TypeId::Number) {}
    bool equals(const Object &other) const override;
    HashCode hash() const override;
    QString description() const override;
    Kind kind = Kind::Integer;
    std::int64_t integer = 0;        // Kind::Integer
    std::uint64_t unsignedValue = 0; // Kind::UnsignedInteger, only for values above INT64_MAX
    double real = 0;                 // Kind::Real
};
using NumberRef = const NumberObject *;

NumberRef numberCreateInt64(std::int64_t value);
NumberRef numberCreateUInt64(std::uint64_t value);
NumberRef numberCreateDouble(double value);
double numberGetDouble(NumberRef ref);
// False when the value is not integral or does not fit.
bool numberGetInt64(NumberRef ref, std::int64_t *value);
bool numberIsFloatType(NumberRef ref);
bool isNumber(TypeRef ref);

class BooleanObject final : public Object
{
  public:
    explicit BooleanObject(bool value) : Object(TypeId::Boolean), value(value) { immortal = true; }
    bool equals(const Object &other) const override;
    HashCode hash() const override { return value ? 1 : 0; }
    QString description() const override { return value ? QStringLiteral("1") : QStringLiteral("0"); }
    const bool value;
};
using BooleanRef = const BooleanObject *;

BooleanRef booleanTrue();
BooleanRef booleanFalse();
BooleanRef booleanFor(bool value);
bool booleanGetValue(BooleanRef ref);
bool isBoolean(TypeRef ref);

class DateObject final : public Object
{
  public:
    explicit DateObject(AbsoluteTime time) : Object(TypeId::Date), time(time) {}
    bool equals(const Object &other) const override;
    HashCode hash() const override;
    QString description() const override;
    AbsoluteTime time;
};
using DateRef = const DateObject *;

AbsoluteTime absoluteTimeGetCurrent();
DateRef dateCreate(AbsoluteTime time);
AbsoluteTime dateGetAbsoluteTime(DateRef ref);
bool isDate(TypeRef ref);

// ---- collections (values are retained while held) -------------------------------------------------

class ArrayObject final : public Object
{
  public:
    ArrayObject() : Object(TypeId::Array) {}
    ~ArrayObject() override;
    bool equals(const Object &other) const override;
    HashCode hash() const override { return items.size(); }
    QString description() const override;
    std::vector<TypeRef> items;
};
using ArrayRef = const ArrayObject *;
using MutableArrayRef = ArrayObject *;

MutableArrayRef arrayCreateMutable();
void arrayAppendValue(MutableArrayRef array, TypeRef value);
Index arrayGetCount(ArrayRef ref);
TypeRef arrayGetValueAtIndex(ArrayRef ref, Index index);
bool isArray(TypeRef ref);

class DictionaryObject final : public Object
{
  public:
    DictionaryObject() : Object(TypeId::Dictionary) {}
    ~DictionaryObject() override;
    bool equals(const Object &other) const override;
    HashCode hash() const override { return entries.size(); }
    QString description() const override;
    std::vector<std::pair<TypeRef, TypeRef>> entries; // in insertion order
    std::ptrdiff_t find(TypeRef key) const;
};
using DictionaryRef = const DictionaryObject *;
using MutableDictionaryRef = DictionaryObject *;

MutableDictionaryRef dictionaryCreateMutable();
MutableDictionaryRef dictionaryCreateMutableCopy(DictionaryRef source);
// A null value removes the key.
void dictionarySetValue(MutableDictionaryRef dictionary, TypeRef key, TypeRef value);
void dictionaryRemoveValue(MutableDictionaryRef dictionary, TypeRef key);
// Not retained for the caller.
TypeRef dictionaryGetValue(DictionaryRef ref, TypeRef key);
Index dictionaryGetCount(DictionaryRef ref);
bool isDictionary(TypeRef ref);

// Owns one reference for a scope.
template <typename Ref> class Owned
{
  public:
    Owned() = default;
    explicit Owned(Ref ref) : m_ref(ref) {}
    Owned(const Owned &) = delete;
    Owned &operator=(const Owned &) = delete;
    Owned(Owned &&other) noexcept : m_ref(std::exchange(other.m_ref, nullptr)) {}
    Owned &operator=(Owned &&other) noexcept
    {
        if (this != &other) {
            release(m_ref);
            m_ref = std::exchange(other.m_ref, nullptr);
        }
        return *this;
    }
    ~Owned() { release(m_ref); }
    Ref get() const { return m_ref; }
    Ref take() { return std::exchange(m_ref, nullptr); }
    explicit operator bool() const { return m_ref != nullptr; }

  private:
    Ref m_ref = nullptr;
};

} // namespace platform::cf
