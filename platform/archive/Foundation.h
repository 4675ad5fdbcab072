// The Foundation value classes as they stand in archives, and the generic record that keeps an
// object of any other class so that it can be written back unchanged.
//
// Each object keeps the class chain it was decoded with (or the platform's own for new
// objects), so that writing it back reproduces the archive.
#pragma once

#include "platform/archive/Object.h"
#include "platform/archive/Value.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace platform::archive
{

class ClassRegistry;
class Unarchiver;

// Adds the classes below to `registry` under their archived names.
void registerFoundationClasses(ClassRegistry &registry);

// The contents of a string or a data object (after its class), for readers that keep the value
// without the object; false after failing the coder.
bool decodeStringContents(Unarchiver &coder, QString &value);
bool decodeDataContents(Unarchiver &coder, QByteArray &value);

class FoundationObject : public Object
{
  public:
    const ClassChain &classChain() const override { return *m_chain; }
    const ClassChainPtr &classChainPtr() const { return m_chain; }

  protected:
    explicit FoundationObject(ClassChainPtr chain) : m_chain(std::move(chain)) {}

  private:
    ClassChainPtr m_chain;
};

// NSString / NSMutableString: one "+" group with the UTF-8 bytes.
class StringObject : public FoundationObject
{
  public:
    explicit StringObject(QString value, bool isMutable = false);
    StringObject(QString value, ClassChainPtr chain);
    const QString &value() const { return m_value; }
    void encodeWithCoder(Archiver &coder) const override;

  private:
    QString m_value;
};

// NSData / NSMutableData: "i" length, then "[Nc]".
class DataObject : public FoundationObject
{
  public:
    explicit DataObject(QByteArray value, bool isMutable = false);
    DataObject(QByteArray value, ClassChainPtr chain);
    const QByteArray &value() const { return m_value; }
    void encodeWithCoder(Archiver &coder) const override;

  private:
    QByteArray m_value;
};

// NSArray / NSMutableArray: "i" count, then one "@" group per element (nil elements are not
// possible on the platform and fail the decoding).
class ArrayObject : public FoundationObject
{
  public:
    explicit ArrayObject(std::vector<ObjectPtr> elements = {}, bool isMutable = false);
    ArrayObject(std::vector<ObjectPtr> elements, ClassChainPtr chain);
    // Null at the places that hold a back reference (see element()).
    const std::vector<ObjectPtr> &elements() const { return m_elements; }
    std::vector<ObjectPtr> &elements() { return m_elements; }
    size_t count() const { return m_elements.size(); }
    // The element at `index`, also where it is a back reference to an ancestor.
    ObjectPtr element(size_t index) const;
    // Marks `index` as a weak reference to an object that contains this array.
    void setBackReference(size_t index, std::weak_ptr<Object> object);
    void encodeWithCoder(Archiver &coder) const override;

  private:
    std::vector<ObjectPtr> m_elements;
    std::vector<std::weak_ptr<Object>> m_backReferences; // empty, or one per element
};

// NSDictionary / NSMutableDictionary: "i" count, then key and value groups alternately.
// The pairs keep the archived order.
class DictionaryObject : public FoundationObject
{
  public:
    using Pair = std::pair<ObjectPtr, ObjectPtr>;
    explicit DictionaryObject(std::vector<Pair> pairs = {}, bool isMutable = false);
    DictionaryObject(std::vector<Pair> pairs, ClassChainPtr chain);
    using BackReferences = std::pair<std::weak_ptr<Object>, std::weak_ptr<Object>>;
    // Null at the places that hold a back reference (see keyAt() and valueAt()).
    const std::vector<Pair> &pairs() const { return m_pairs; }
    std::vector<Pair> &pairs() { return m_pairs; }
    ObjectPtr keyAt(size_t index) const;
    ObjectPtr valueAt(size_t index) const;
    void setBackReferences(size_t index, BackReferences objects);
    // The value stored under the string key `key`, or null.
    ObjectPtr value(const QString &key) const;
    void encodeWithCoder(Archiver &coder) const override;

  private:
    std::vector<Pair> m_pairs;
    std::vector<BackReferences> m_backReferences; // empty, or one per pair
};

// NSValue: a "*" group with the type string, then one group of that type.
class ValueObject : public FoundationObject
{
  public:
    explicit ValueObject(Group group);
    ValueObject(Group group, ClassChainPtr chain);
    const Group &group() const { return m_group; }
    void encodeWithCoder(Archiver &coder) const override;

  private:
    Group m_group;
};

// NSNumber: as NSValue with a single scalar type (c C B s S i I l L q Q f d).
class NumberObject : public FoundationObject
{
  public:
    static std::shared_ptr<NumberObject> fromInteger(char type, qint64 value);
    static std::shared_ptr<NumberObject> fromReal(char type, double value);
    NumberObject(char type, Value value, ClassChainPtr chain);

    char type() const { return m_type; }
    bool isReal() const { return m_type == 'f' || m_type == 'd'; }
    // The stored value; unsigned types are reinterpreted from their stored bits.
    qint64 toInt64() const;
    quint64 toUInt64() const;
    double toDouble() const;
    void encodeWithCoder(Archiver &coder) const override;

  private:
    char m_type;
    Value m_value;
};

// NSDate: "d" seconds since 2001-01-01 00:00:00 UTC.
class DateObject : public FoundationObject
{
  public:
    explicit DateObject(double secondsSinceReferenceDate);
    DateObject(double secondsSinceReferenceDate, ClassChainPtr chain);
    static std::shared_ptr<DateObject> fromDateTime(const QDateTime &dateTime);
    double secondsSinceReferenceDate() const { return m_seconds; }
    QDateTime toDateTime() const;
    void encodeWithCoder(Archiver &coder) const override;

  private:
    double m_seconds;
};

// An object of a class this program does not know: its groups as they were read.
class GenericObject : public FoundationObject
{
  public:
    explicit GenericObject(ClassChainPtr chain) : FoundationObject(std::move(chain)) {}
    const std::vector<Group> &groups() const { return m_groups; }
    std::vector<Group> &groups() { return m_groups; }
    void encodeWithCoder(Archiver &coder) const override;

  private:
    std::vector<Group> m_groups;
};

} // namespace platform::archive
