/*
 * Turns the groups of archived Foundation objects into C++ objects and writes them back.
 * registerFoundationClasses fills a registry with the decode functions; one of them receives the
 * class chain already read, pulls the object's groups in stream order, and returns null when they
 * do not fit. The encodeWithCoder methods emit the same groups in the same order, so a change to
 * one side needs the matching change to the other. Decoded objects keep the chain they came with,
 * while new ones take a shared static chain. Containers hold references to their ancestors weakly,
 * beside their elements.
 */
#include "platform/archive/Foundation.h"

#include "platform/archive/Archiver.h"
#include "platform/archive/ClassRegistry.h"
#include "platform/archive/TypeString.h"
#include "platform/archive/Unarchiver.h"

#include <QStringDecoder>

#include <algorithm>
#include <cstring>

namespace platform::archive
{

namespace
{

ClassChainPtr chainOf(std::initializer_list<ClassInfo> classes)
{
    return std::make_shared<const ClassChain>(classes);
}

// The chain runs from the object's own class up to NSObject. It is built once and shared by the
// new strings of that kind, as in the chain functions below.
const ClassChainPtr &stringChain(bool isMutable)
{
    static const ClassChainPtr immutable = chainOf({{"NSString", 1}, {"NSObject", 0}});
    static const ClassChainPtr mut = chainOf({{"NSMutableString", 1}, {"NSString", 1}, {"NSObject", 0}});
    return isMutable ? mut : immutable;
}

const ClassChainPtr &dataChain(bool isMutable)
{
    static const ClassChainPtr immutable = chainOf({{"NSData", 0}, {"NSObject", 0}});
    static const ClassChainPtr mut = chainOf({{"NSMutableData", 0}, {"NSData", 0}, {"NSObject", 0}});
    return isMutable ? mut : immutable;
}

const ClassChainPtr &arrayChain(bool isMutable)
{
    static const ClassChainPtr immutable = chainOf({{"NSArray", 0}, {"NSObject", 0}});
    static const ClassChainPtr mut = chainOf({{"NSMutableArray", 0}, {"NSArray", 0}, {"NSObject", 0}});
    return isMutable ? mut : immutable;
}

const ClassChainPtr &dictionaryChain(bool isMutable)
{
    static const ClassChainPtr immutable = chainOf({{"NSDictionary", 0}, {"NSObject", 0}});
    static const ClassChainPtr mut =
        chainOf({{"NSMutableDictionary", 0}, {"NSDictionary", 0}, {"NSObject", 0}});
    return isMutable ? mut : immutable;
}

const ClassChainPtr &valueChain()
{
    static const ClassChainPtr chain = chainOf({{"NSValue", 0}, {"NSObject", 0}});
    return chain;
}

const ClassChainPtr &numberChain()
{
    static const ClassChainPtr chain = chainOf({{"NSNumber", 0}, {"NSValue", 0}, {"NSObject", 0}});
    return chain;
}

const ClassChainPtr &dateChain()
{
    static const ClassChainPtr chain = chainOf({{"NSDate", 0}, {"NSObject", 0}});
    return chain;
}

// Room made ahead for the elements of a container. The count is only checked against the bytes
// the archive claims to hold, which for an archive inflated as it is decoded are not yet there;
// beyond this the elements' storage grows as they actually decode.
size_t reservedCount(qint64 count)
{
    // readCount has already refused negative counts, which the cast to size_t would turn into huge
    // ones. A count of 1000000 reserves 4096 places and leaves the rest to push_back.
    return size_t(std::min<qint64>(count, 4096));
}

bool isNumberType(char type)
{
    // strchr also finds the terminating zero of its string, so a zero type has to be ruled out
    // first.
    return type != 0 && std::strchr("cCBsSiIlLqQfd", type) != nullptr;
}

// A count is believable only when the bytes left could hold that many elements.
bool readCount(Unarchiver &coder, qint64 bytesPerElement, qint64 &count)
{
    if (!coder.decodeInteger('i', count))
        return false;
    // Dividing the bytes left, rather than multiplying the count, cannot overflow. With 10 bytes
    // left and 4 per element the limit is 2, so a count of 3 fails.
    if (count < 0 || count > coder.bytesRemaining() / bytesPerElement) {
        coder.fail(QStringLiteral("element count %1 exceeds what the archive can hold").arg(count));
        return false;
    }
    return true;
}

ObjectPtr decodeString(Unarchiver &coder, const ClassChainPtr &chain)
{
    QString value;
    if (!decodeStringContents(coder, value))
        return nullptr;
    return std::make_shared<StringObject>(std::move(value), chain);
}

ObjectPtr decodeData(Unarchiver &coder, const ClassChainPtr &chain)
{
    QByteArray value;
    if (!decodeDataContents(coder, value))
        return nullptr;
    return std::make_shared<DataObject>(std::move(value), chain);
}

ObjectPtr decodeArray(Unarchiver &coder, const ClassChainPtr &chain)
{
    qint64 count;
    if (!readCount(coder, 2, count))
        return nullptr;
    auto array = std::make_shared<ArrayObject>(std::vector<ObjectPtr>(), chain);
    array->elements().reserve(reservedCount(count));
    // With a filter set, no place for a back reference is passed to decodeObject, so a null
    // element then fails the array.
    const ClassFilter *filter = coder.elementFilter();
    for (qint64 i = 0; i < count; ++i) {
        // Only an unrestricted walk (interface archives) may meet references to ancestors.
        std::weak_ptr<Object> backReference;
        ObjectPtr element = coder.decodeObject(filter, filter ? nullptr : &backReference);
        // A weak_ptr that was never set counts as expired. Null with an expired reference
        // therefore means there is no element at all, while null with a live one means an
        // ancestor.
        if (!element && backReference.expired()) {
            coder.fail(QStringLiteral("array element missing"));
            return nullptr;
        }
        // A back reference still pushes its null, which keeps later elements at their archived
        // index. The push must come before setBackReference, which ignores an index beyond the
        // current elements.
        array->elements().push_back(std::move(element));
        if (!backReference.expired())
            array->setBackReference(size_t(i), backReference);
    }
    return array;
}

ObjectPtr decodeDictionary(Unarchiver &coder, const ClassChainPtr &chain)
{
    qint64 count;
    // A pair is a key and a value, so it is charged twice the two bytes that an array element is.
    if (!readCount(coder, 4, count))
        return nullptr;
    auto dictionary = std::make_shared<DictionaryObject>(std::vector<DictionaryObject::Pair>(), chain);
    dictionary->pairs().reserve(reservedCount(count));
    const ClassFilter *filter = coder.elementFilter();
    for (qint64 i = 0; i < count; ++i) {
        // Declared inside the loop so that each pair starts with both references unset; one left
        // over from an earlier pair would hide a missing key or value.
        DictionaryObject::BackReferences backReferences;
        ObjectPtr key = coder.decodeObject(filter, filter ? nullptr : &backReferences.first);
        if (!key && backReferences.first.expired()) {
            coder.fail(QStringLiteral("dictionary key missing"));
            return nullptr;
        }
        ObjectPtr value = coder.decodeObject(filter, filter ? nullptr : &backReferences.second);
        if (!value && backReferences.second.expired()) {
            coder.fail(QStringLiteral("dictionary value missing"));
            return nullptr;
        }
        // The pair is stored even if one or both halves are null, since setBackReferences sizes
        // its list by the pairs present.
        dictionary->pairs().emplace_back(std::move(key), std::move(value));
        if (!backReferences.first.expired() || !backReferences.second.expired())
            dictionary->setBackReferences(size_t(i), backReferences);
    }
    return dictionary;
}

// Reads the type string first, because it decides how the following group is to be read. A null
// type string counts as empty and fails too.
bool decodeTypedValue(Unarchiver &coder, Group &group)
{
    QByteArray type;
    if (!coder.decodeCString(type))
        return false;
    if (type.isEmpty()) {
        coder.fail(QStringLiteral("value without a type"));
        return false;
    }
    return coder.decodeGroupOfType(type, group);
}

ObjectPtr decodeValue(Unarchiver &coder, const ClassChainPtr &chain)
{
    Group group;
    if (!decodeTypedValue(coder, group))
        return nullptr;
    return std::make_shared<ValueObject>(std::move(group), chain);
}

ObjectPtr decodeNumber(Unarchiver &coder, const ClassChainPtr &chain)
{
    Group group;
    if (!decodeTypedValue(coder, group))
        return nullptr;
    // The size is tested before the first character is read, and the single value is confirmed
    // before values[0] is used below. A type such as "{ii}" is valid for a plain value but fails
    // here.
    if (group.type.size() != 1 || !isNumberType(group.type[0]) || group.values.size() != 1) {
        coder.fail(QStringLiteral("number of unsupported type \"%1\"").arg(QString::fromLatin1(group.type)));
        return nullptr;
    }
    return std::make_shared<NumberObject>(group.type[0], group.values[0], chain);
}

ObjectPtr decodeDate(Unarchiver &coder, const ClassChainPtr &chain)
{
    double seconds;
    if (!coder.decodeReal('d', seconds))
        return nullptr;
    return std::make_shared<DateObject>(seconds, chain);
}

} // namespace

bool decodeStringContents(Unarchiver &coder, QString &value)
{
    QByteArrayView bytes;
    if (!coder.decodeBytesView(bytes))
        return false;
    // Null and empty differ: a null view is a nil string and fails, while an empty view gives an
    // empty string.
    if (bytes.isNull()) {
        coder.fail(QStringLiteral("string without content"));
        return false;
    }
    // A leading U+FEFF is part of the string as stored, not a byte-order mark to drop.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    value = decoder(bytes);
    return true;
}

bool decodeDataContents(Unarchiver &coder, QByteArray &value)
{
    qint64 length;
    if (!coder.decodeInteger('i', length))
        return false;
    // The length is checked against the bytes left before decodeByteArray is asked for that many.
    if (length < 0 || length > coder.bytesRemaining()) {
        coder.fail(QStringLiteral("data length %1 exceeds the archive").arg(length));
        return false;
    }
    // Empty data is written with an empty "[0c]" group; an archive that leaves the group out
    // says the same.
    if (length == 0 && coder.atEndOfObject()) {
        value = QByteArray("");
        return true;
    }
    return coder.decodeByteArray(length, value);
}

// The mutable and immutable names share a decoder because the chain passed to it carries the
// difference into the object.
void registerFoundationClasses(ClassRegistry &registry)
{
    registry.registerClass("NSString", decodeString);
    registry.registerClass("NSMutableString", decodeString);
    registry.registerClass("NSData", decodeData);
    registry.registerClass("NSMutableData", decodeData);
    registry.registerClass("NSArray", decodeArray);
    registry.registerClass("NSMutableArray", decodeArray);
    registry.registerClass("NSDictionary", decodeDictionary);
    registry.registerClass("NSMutableDictionary", decodeDictionary);
    registry.registerClass("NSValue", decodeValue);
    registry.registerClass("NSNumber", decodeNumber);
    registry.registerClass("NSDate", decodeDate);
}

// Takes the platform's own chain, for new strings; the overload below keeps a chain that was read
// from an archive. The other classes pair their constructors the same way.
StringObject::StringObject(QString value, bool isMutable)
    : FoundationObject(stringChain(isMutable)), m_value(std::move(value))
{
}

StringObject::StringObject(QString value, ClassChainPtr chain)
    : FoundationObject(std::move(chain)), m_value(std::move(value))
{
}

void StringObject::encodeWithCoder(Archiver &coder) const
{
    const QByteArray utf8 = m_value.toUtf8();
    // A null view would be written as nil, which decodeStringContents refuses, so a null string is
    // written as an empty one.
    coder.encodeBytes(QByteArrayView(utf8.isNull() ? "" : utf8.constData(), utf8.size()));
}

DataObject::DataObject(QByteArray value, bool isMutable)
    : FoundationObject(dataChain(isMutable)), m_value(std::move(value))
{
}

DataObject::DataObject(QByteArray value, ClassChainPtr chain)
    : FoundationObject(std::move(chain)), m_value(std::move(value))
{
}

void DataObject::encodeWithCoder(Archiver &coder) const
{
    // The length goes first because decodeDataContents needs it to ask for a byte group of that
    // size.
    coder.encodeInteger('i', m_value.size());
    coder.encodeByteArray(m_value);
}

ArrayObject::ArrayObject(std::vector<ObjectPtr> elements, bool isMutable)
    : FoundationObject(arrayChain(isMutable)), m_elements(std::move(elements))
{
}

ArrayObject::ArrayObject(std::vector<ObjectPtr> elements, ClassChainPtr chain)
    : FoundationObject(std::move(chain)), m_elements(std::move(elements))
{
}

// A strong element wins over a back reference at the same index. The result is null for an index
// out of range, and also once the ancestor behind a back reference has been destroyed.
ObjectPtr ArrayObject::element(size_t index) const
{
    if (index >= m_elements.size())
        return nullptr;
    if (m_elements[index] || index >= m_backReferences.size())
        return m_elements[index];
    return m_backReferences[index].lock();
}

// Back references are weak because the ancestor already owns this array, and a strong pointer back
// would form a cycle that is never freed. They match elements by position only.
void ArrayObject::setBackReference(size_t index, std::weak_ptr<Object> object)
{
    // The list stays empty until the first back reference, then grows to one entry per element:
    // marking index 1 of 3 elements makes 3 entries, two of them unset.
    if (m_backReferences.size() < m_elements.size())
        m_backReferences.resize(m_elements.size());
    if (index < m_backReferences.size())
        m_backReferences[index] = std::move(object);
}

void ArrayObject::encodeWithCoder(Archiver &coder) const
{
    coder.encodeInteger('i', qint64(m_elements.size()));
    // Places that are null in m_elements go through element(), so the ancestor itself is passed to
    // the coder rather than null.
    for (size_t i = 0; i < m_elements.size(); ++i)
        coder.encodeObject(m_elements[i] ? m_elements[i] : element(i));
}

DictionaryObject::DictionaryObject(std::vector<Pair> pairs, bool isMutable)
    : FoundationObject(dictionaryChain(isMutable)), m_pairs(std::move(pairs))
{
}

DictionaryObject::DictionaryObject(std::vector<Pair> pairs, ClassChainPtr chain)
    : FoundationObject(std::move(chain)), m_pairs(std::move(pairs))
{
}

// Key and value resolve separately, so one half of a pair may be held strongly while the other is
// a back reference.
ObjectPtr DictionaryObject::keyAt(size_t index) const
{
    if (index >= m_pairs.size())
        return nullptr;
    if (m_pairs[index].first || index >= m_backReferences.size())
        return m_pairs[index].first;
    return m_backReferences[index].first.lock();
}

ObjectPtr DictionaryObject::valueAt(size_t index) const
{
    if (index >= m_pairs.size())
        return nullptr;
    if (m_pairs[index].second || index >= m_backReferences.size())
        return m_pairs[index].second;
    return m_backReferences[index].second.lock();
}

void DictionaryObject::setBackReferences(size_t index, BackReferences objects)
{
    if (m_backReferences.size() < m_pairs.size())
        m_backReferences.resize(m_pairs.size());
    if (index < m_backReferences.size())
        m_backReferences[index] = std::move(objects);
}

// Searches in archived order, so the first of several equal keys wins. Keys that are not strings
// are passed over, as are keys held as back references, whose place in m_pairs is null.
ObjectPtr DictionaryObject::value(const QString &key) const
{
    for (size_t i = 0; i < m_pairs.size(); ++i) {
        const auto *string = dynamic_cast<const StringObject *>(m_pairs[i].first.get());
        if (string && string->value() == key)
            return valueAt(i);
    }
    return nullptr;
}

void DictionaryObject::encodeWithCoder(Archiver &coder) const
{
    coder.encodeInteger('i', qint64(m_pairs.size()));
    for (size_t i = 0; i < m_pairs.size(); ++i) {
        coder.encodeObject(keyAt(i));
        coder.encodeObject(valueAt(i));
    }
}

ValueObject::ValueObject(Group group) : FoundationObject(valueChain()), m_group(std::move(group))
{
}

ValueObject::ValueObject(Group group, ClassChainPtr chain)
    : FoundationObject(std::move(chain)), m_group(std::move(group))
{
}

// The type goes out twice, as a string and as the type of the group, because decodeTypedValue
// reads the string to learn which group to expect.
void ValueObject::encodeWithCoder(Archiver &coder) const
{
    coder.encodeCString(m_group.type);
    coder.encodeGroup(m_group);
}

NumberObject::NumberObject(char type, Value value, ClassChainPtr chain)
    : FoundationObject(std::move(chain)), m_type(type), m_value(std::move(value))
{
}

std::shared_ptr<NumberObject> NumberObject::fromInteger(char type, qint64 value)
{
    Value v;
    // The three one-byte types are stored as Byte values, the others as Integer.
    v.kind = (type == 'c' || type == 'C' || type == 'B') ? Value::Kind::Byte : Value::Kind::Integer;
    v.integer = value;
    return std::make_shared<NumberObject>(type, v, numberChain());
}

// The type has to be 'f' or 'd': isReal() looks at the type, not at the kind of the value, and the
// conversions below would otherwise read the integer member.
std::shared_ptr<NumberObject> NumberObject::fromReal(char type, double value)
{
    Value v;
    v.kind = Value::Kind::Real;
    v.real = value;
    return std::make_shared<NumberObject>(type, v, numberChain());
}

qint64 NumberObject::toInt64() const
{
    // The cast cuts off the fraction, so 2.9 gives 2 and -2.9 gives -2.
    return isReal() ? qint64(m_value.real) : m_value.integer;
}

quint64 NumberObject::toUInt64() const
{
    return isReal() ? quint64(m_value.real) : quint64(m_value.integer);
}

double NumberObject::toDouble() const
{
    if (isReal())
        return m_value.real;
    // A 'Q' value above the signed range is held as a negative qint64. Stored bits of -1 must come
    // out as about 1.8e19, not as -1.0.
    return m_type == 'Q' ? double(quint64(m_value.integer)) : double(m_value.integer);
}

void NumberObject::encodeWithCoder(Archiver &coder) const
{
    const char type[2] = {m_type, 0};
    coder.encodeCString(QByteArray(type, 1));
    // Same layout as ValueObject: the type string, then one group of that type. The view points at
    // the local array, hence the explicit length of 1.
    coder.encodeGroup(QByteArrayView(type, 1), {m_value});
}

DateObject::DateObject(double secondsSinceReferenceDate)
    : FoundationObject(dateChain()), m_seconds(secondsSinceReferenceDate)
{
}

DateObject::DateObject(double secondsSinceReferenceDate, ClassChainPtr chain)
    : FoundationObject(std::move(chain)), m_seconds(secondsSinceReferenceDate)
{
}

namespace
{
const QDateTime &referenceDate()
{
    static const QDateTime date(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    return date;
}
} // namespace

std::shared_ptr<DateObject> DateObject::fromDateTime(const QDateTime &dateTime)
{
    // Resolution is one millisecond: 1500 ms after the reference date gives 1.5, and earlier dates
    // give negative seconds.
    return std::make_shared<DateObject>(double(referenceDate().msecsTo(dateTime)) / 1000.0);
}

QDateTime DateObject::toDateTime() const
{
    const double msecs = m_seconds * 1000.0;
    // Beyond what QDateTime can hold (or NaN) there is no date to give.
    if (!(msecs > -9.2e18 && msecs < 9.2e18))
        return QDateTime();
    // The bounds above lie just inside the qint64 range of about 9.22e18, which keeps this cast
    // defined. Fractions of a millisecond are dropped.
    return referenceDate().addMSecs(qint64(msecs));
}

void DateObject::encodeWithCoder(Archiver &coder) const
{
    // Writes the seconds as held, not by way of toDateTime(), so precision finer than a
    // millisecond survives a round trip.
    coder.encodeReal('d', m_seconds);
}

void GenericObject::encodeWithCoder(Archiver &coder) const
{
    // Only the groups are written here, in the order they were read; the class names come from
    // classChain().
    for (const Group &group : m_groups)
        coder.encodeGroup(group);
}

} // namespace platform::archive
