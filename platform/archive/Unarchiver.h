// Reader of the platform's non-keyed archive (typedstream), in either byte order.
//
// The data is outside input: every length and count is checked against the bytes that remain,
// object nesting is bounded, a reference to an object still being decoded (a cycle) fails, and
// the first failure stops all further decoding. Objects are built only through the registry.
#pragma once

#include "platform/archive/Archiver.h"
#include "platform/archive/ClassRegistry.h"
#include "platform/archive/Object.h"
#include "platform/archive/Value.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace platform::archive
{

// Which classes may stand at one place of an archive.
struct ClassFilter {
    std::vector<QByteArray> classes;       // accepted most-derived class names; empty accepts any
    const ClassFilter *elements = nullptr; // for the elements, keys and values of a container
    bool accepts(const QByteArray &name) const;
};

class Unarchiver
{
  public:
    explicit Unarchiver(const QByteArray &data, const ClassRegistry &registry = ClassRegistry::foundation());
    virtual ~Unarchiver();
    Unarchiver(const Unarchiver &) = delete;
    Unarchiver &operator=(const Unarchiver &) = delete;

    // The root object of `data`, or null when it does not decode (or is nil).
    static ObjectPtr unarchiveObjectWithData(const QByteArray &data,
                                             const ClassRegistry &registry = ClassRegistry::foundation());

    bool failed() const { return m_failed; }
    const QString &errorString() const { return m_error; }
    ByteOrder byteOrder() const { return m_order; }
    qint64 systemVersion() const { return m_systemVersion; }
    bool atEnd() const { return m_pos >= m_end; }
    qint64 bytesRemaining() const { return m_end - m_pos; }

    // Reads one "@" group. Null for nil and on failure: tell them apart with failed().
    // A reference to an object of an unknown class that is still being decoded (an ancestor, as
    // in interface archives) fails unless `backReference` is given: it then receives the object,
    // held weakly, and the answer is null.
    ObjectPtr decodeObject(const ClassFilter *filter = nullptr,
                           std::weak_ptr<Object> *backReference = nullptr);
    bool decodeInteger(char type, qint64 &value); // c C B s S i I l L q Q; unsigned types as unsigned
    bool decodeReal(char type, double &value);    // f or d
    bool decodeBytes(QByteArray &bytes);          // "+"; null for nil
    bool decodeCString(QByteArray &string);       // "*"; null for nil
    bool decodeByteArray(qint64 expectedLength, QByteArray &bytes); // "[Nc]" with N the expected length
    bool decodeGroup(Group &group);                                 // a group of whatever type is stored
    bool decodeGroupOfType(QByteArrayView type, Group &group);
    // True when the next byte ends the object being decoded.
    bool atEndOfObject() const;

    // The filter for the elements of the container being decoded now.
    const ClassFilter *elementFilter() const { return m_elementFilter; }
    // Marks the archive undecodable; the first reason is kept.
    void fail(const QString &reason);

  private:
    enum class SlotKind : quint8 { Pending, Object, Class, CString };
    struct Slot {
        SlotKind kind = SlotKind::Pending;
        ObjectPtr object; // for pending generic records too, so that back references can see them
        ClassChainPtr chain;
        QByteArray cstring;
    };

    void readHeader();
    bool need(qint64 bytes);
    bool readByte(quint8 &byte);
    bool peekByte(quint8 &byte) const;
    bool readFixed(int bytes, quint64 &value);
    bool readInt(qint64 &value);
    bool readSharedString(QByteArray &string); // null for nil
    bool readTypeString(QByteArray &type);
    bool expectType(QByteArrayView type);
    bool readReference(qint64 &index, size_t tableSize);
    bool readCString(QByteArray &string);
    bool readClass(ClassChainPtr &chain, int length = 0);
    ObjectPtr readObject(const ClassFilter *filter, std::weak_ptr<Object> *backReference);
    bool readValue(char code, qint64 count, Value &value);
    bool readGroupValues(QByteArrayView type, Group &group);
    ObjectPtr decodeGeneric(const ClassChainPtr &chain, qint64 slot);

    QByteArray m_data;
    const char *m_pos = nullptr;
    const char *m_end = nullptr;
    const ClassRegistry &m_registry;
    ByteOrder m_order = ByteOrder::LittleEndian;
    qint64 m_systemVersion = 0;
    bool m_failed = false;
    QString m_error;
    std::vector<QByteArray> m_sharedStrings;
    std::vector<Slot> m_slots;
    int m_depth = 0;
    const ClassFilter *m_elementFilter = nullptr;
};

} // namespace platform::archive
