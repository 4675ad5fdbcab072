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

// Objects nested deeper than this are refused: the decoding recurses once per level.
inline constexpr int kMaxObjectDepth = 1024;

// Which classes may stand at one place of an archive.
struct ClassFilter {
    std::vector<QByteArray> classes;       // accepted most-derived class names; empty accepts any
    const ClassFilter *elements = nullptr; // for the elements, keys and values of a container
    bool accepts(const QByteArray &name) const;
};

// Archive bytes that arrive in order, such as an archive inflated while it is decoded.
class ByteSource
{
  public:
    virtual ~ByteSource() = default;
    // How many bytes the source gives in all. Until they have arrived this is only a claim, so
    // nothing may be allocated on its strength alone.
    virtual qint64 size() const = 0;
    // Writes exactly the next `count` bytes (never more than are left) to `to`; false when the
    // source cannot give them, and from then on.
    virtual bool read(char *to, qint64 count) = 0;
};

class Unarchiver
{
  public:
    explicit Unarchiver(const QByteArray &data, const ClassRegistry &registry = ClassRegistry::foundation());
    // Decodes the bytes of `source` as they arrive, holding only a small window of them; the
    // source must outlive the unarchiver. A failing source fails the decoding.
    explicit Unarchiver(ByteSource &source, const ClassRegistry &registry = ClassRegistry::foundation());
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
    bool atEnd() const { return bytesRemaining() <= 0; }
    // Bytes of the archive not yet decoded; from a source, what it claims to hold.
    qint64 bytesRemaining() const { return m_size - position(); }

    // Reads one "@" group. Null for nil and on failure: tell them apart with failed().
    // A reference to an object of an unknown class that is still being decoded (an ancestor, as
    // in interface archives) fails unless `backReference` is given: it then receives the object,
    // held weakly, and the answer is null.
    ObjectPtr decodeObject(const ClassFilter *filter = nullptr,
                           std::weak_ptr<Object> *backReference = nullptr);
    // As decodeObject, for a field that may name the object it belongs to (or one that holds it):
    // such a reference to an object still being decoded is read as null and sets `ancestor`.
    ObjectPtr decodeObjectOrAncestor(const ClassFilter *filter, bool &ancestor);
    // The value of a string object (NSString, NSMutableString) or a data object (NSData,
    // NSMutableData) read straight from the archive into `value`, null for nil, without making an
    // object of it: most are never referred to again. A later reference to the same object reads
    // `value` again, and only one through decodeObject() makes the object then; so `value` must
    // stay where it is, unchanged, while the unarchiver lives. Other classes fail the decoding.
    bool decodeStringInto(QString &value);
    bool decodeDataInto(QByteArray &value);
    bool decodeInteger(char type, qint64 &value); // c C B s S i I l L q Q; unsigned types as unsigned
    bool decodeReal(char type, double &value);    // f or d
    bool decodeBytes(QByteArray &bytes);          // "+"; null for nil
    // The same bytes without a copy, valid until the next call of this unarchiver.
    bool decodeBytesView(QByteArrayView &bytes);
    bool decodeCString(QByteArray &string);                         // "*"; null for nil
    bool decodeByteArray(qint64 expectedLength, QByteArray &bytes); // "[Nc]" with N the expected length
    bool decodeGroup(Group &group);                                 // a group of whatever type is stored
    bool decodeGroupOfType(QByteArrayView type, Group &group);
    // True when the next byte ends the object being decoded.
    bool atEndOfObject();

    // The filter for the elements of the container being decoded now.
    const ClassFilter *elementFilter() const { return m_elementFilter; }
    // Marks the archive undecodable; the first reason is kept.
    void fail(const QString &reason);

  private:
    // Unmade: a string or data object whose value went straight to its holder.
    enum class SlotKind : quint8 { Pending, Object, Class, CString, Unmade };
    // One per object, class and C string of the archive, so kept small: classes and C strings,
    // which are few, keep their content in side tables.
    struct Slot {
        ObjectPtr object;  // for pending generic records too, so that back references can see them
        quint32 index = 0; // into m_classes or m_cstrings
        SlotKind kind = SlotKind::Pending;
    };
    struct UnmadeKind;
    struct UnmadeSlot {
        void *value;
        const UnmadeKind *kind;
        quint32 classIndex;
    };
    struct ClassSlot {
        ClassChainPtr chain;
        const DecodeFunction *decode; // null for a class the registry does not know
    };

    void readHeader();
    qint64 position() const { return m_streamPos - (m_end - m_pos); }
    bool need(qint64 bytes);
    bool fill(qint64 bytes);
    bool readBytes(qint64 count, QByteArray &bytes);
    bool readByte(quint8 &byte);
    bool peekByte(quint8 &byte);
    bool readFixed(int bytes, quint64 &value);
    bool readInt(qint64 &value);
    // How a value that may be nil, new or a reference to an earlier one starts; the nil and new
    // tags are consumed, a reference is left for readReference.
    enum class Head { Nil, New, Reference };
    bool readHead(Head &head);
    // The entry of the shared-string table that the next value names, or null for nil.
    bool readSharedStringEntry(const QByteArray *&entry);
    bool readSharedString(QByteArray &string); // null for nil
    // The type string stays valid as long as the unarchiver.
    bool readTypeString(QByteArrayView &type);
    bool expectType(QByteArrayView type);
    bool expectTypeOrNil(QByteArrayView type, bool &nil);
    bool readScalar(char code, qint64 &value);
    bool readReference(qint64 &index, size_t tableSize);
    bool readCString(QByteArray &string);
    // `decode` receives the registry's decoder for the class, or null.
    bool readClass(ClassChainPtr &chain, const DecodeFunction *&decode, int length = 0,
                   quint32 *classIndex = nullptr);
    bool beginNewObject(ClassChainPtr &chain, const DecodeFunction *&decode, quint32 *classIndex = nullptr);
    bool readEndOfObject(const QByteArray &className);
    bool decodeUnmade(const UnmadeKind &kind, void *value);
    ObjectPtr makeUnmade(Slot &slot, const ClassFilter *filter);
    ObjectPtr readObject(const ClassFilter *filter, std::weak_ptr<Object> *backReference,
                         bool *ancestor = nullptr);
    bool readValue(char code, qint64 count, Value &value);
    bool readGroupValues(QByteArrayView type, Group &group);
    ObjectPtr decodeGeneric(const ClassChainPtr &chain, qint64 slot);

    // The whole archive, or the window of a source's bytes now at hand.
    QByteArray m_data;
    ByteSource *m_source = nullptr;
    const char *m_pos = nullptr;
    const char *m_end = nullptr;
    qint64 m_size = 0;      // bytes of the whole archive
    qint64 m_streamPos = 0; // archive offset of m_end
    const ClassRegistry &m_registry;
    ByteOrder m_order = ByteOrder::LittleEndian;
    qint64 m_systemVersion = 0;
    bool m_failed = false;
    QString m_error;
    std::vector<QByteArray> m_sharedStrings;
    std::vector<Slot> m_slots;
    std::vector<ClassSlot> m_classes;
    std::vector<QByteArray> m_cstrings;
    std::vector<UnmadeSlot> m_unmade;
    QByteArray m_longBytes; // a "+" group too long for the window, for decodeBytesView
    int m_depth = 0;
    const ClassFilter *m_elementFilter = nullptr;
};

} // namespace platform::archive
