/*
 * Reads a typedstream archive, held in memory or pulled from a source through a sliding window,
 * and turns its typed groups into objects, generic records or plain values. The constructor takes
 * the header, which fixes the byte order; after that the decode calls must follow the order in
 * which the groups stand, each checking the stored type string before reading the value. Objects,
 * classes and C strings share one numbered slot table and type strings and names another, so
 * entries must be added exactly in stream order for later references to hit the right one. The
 * first failure is kept and makes the reads that follow answer false, so a caller may check once
 * after several calls. Strings and data can be read into a caller's variable without an object,
 * which is made only if a later reference asks for it.
 */
#include "platform/archive/Unarchiver.h"

#include "platform/archive/Foundation.h"
#include "platform/archive/TypeString.h"
#include "platform/archive/Wire.h"
#include "platform/memory/Wipe.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <iterator>
#include <limits>

namespace platform::archive
{

namespace
{

// readClass() recurses once for each superclass described in place, so this bounds that recursion:
// lengths 0 to 63 pass and a 65th new class in a row fails. A superclass given as a reference ends
// the recursion and is not counted.
constexpr int maxClassChainLength = 64;
// Real type strings are a few dozen characters; long ones would make every reference to them
// cost their length again.
constexpr qsizetype maxTypeStringLength = 1024;
// The bytes of a source held at once: enough to decode most objects without asking the source
// again, small enough to stay in cache. Longer runs of bytes go straight to where they are kept.
constexpr qint64 windowSize = 64 * 1024;

} // namespace

// An empty list accepts any name. Otherwise the match is on the exact name, and callers pass only
// the most derived one, so a filter that names NSString does not let NSMutableString through.
bool ClassFilter::accepts(const QByteArray &name) const
{
    if (classes.empty())
        return true;
    for (const QByteArray &c : classes)
        if (c == name)
            return true;
    return false;
}

// The stream position starts at the end because the whole archive is already in m_data, which
// leaves nothing for fill() to fetch. A bad header does not throw; it shows in failed()
// afterwards.
Unarchiver::Unarchiver(const QByteArray &data, const ClassRegistry &registry)
    : m_data(data), m_pos(m_data.constData()), m_end(m_data.constData() + m_data.size()),
      m_size(m_data.size()), m_streamPos(m_data.size()), m_registry(registry)
{
    readHeader();
}

// The window stays empty until the first read needs a byte. A negative size counts as 0, so the
// header read then fails as truncated.
Unarchiver::Unarchiver(ByteSource &source, const ClassRegistry &registry)
    : m_source(&source), m_size(std::max<qint64>(source.size(), 0)), m_registry(registry)
{
    readHeader();
}

// The window of a source's bytes is this reader's own, and may hold decrypted bytes.
Unarchiver::~Unarchiver()
{
    // Without a source m_data shares the caller's bytes, which are not this reader's to clear.
    if (m_source)
        platform::memory::wipe(m_data);
    platform::memory::wipe(m_longBytes);
}

ObjectPtr Unarchiver::unarchiveObjectWithData(const QByteArray &data, const ClassRegistry &registry)
{
    // Only the first group is read; bytes after the root are not looked at. Null stands both for a
    // nil root and for a failure, so a caller that must tell them apart needs its own Unarchiver
    // and failed().
    Unarchiver coder(data, registry);
    ObjectPtr root = coder.decodeObject();
    return coder.failed() ? nullptr : root;
}

void Unarchiver::fail(const QString &reason)
{
    // The first reason wins, since it is the closest to the cause. Callers further out can
    // therefore add a general message without hiding a precise one, as readGroupValues() and
    // decodeUnmade() do.
    if (!m_failed) {
        m_failed = true;
        m_error = QStringLiteral("%1 (at byte %2)").arg(reason, QString::number(position()));
    }
}

bool Unarchiver::need(qint64 bytes)
{
    if (m_failed)
        return false;
    // Lengths in the archive are signed, so a negative one ends here and callers need not test for
    // it. Comparing with everything that is left, before fill() runs, refuses an overlong length
    // without allocating for it. need(0) passes this test and so serves as a plain check that
    // nothing has failed yet.
    if (bytes < 0 || bytes > bytesRemaining()) {
        fail(QStringLiteral("archive is truncated"));
        return false;
    }
    return bytes <= m_end - m_pos || fill(bytes);
}

// Brings at least `bytes` bytes of the source (no more than it has left) into the window, reading
// ahead as far as the window holds. The window grows only as far as bytes actually arrive.
bool Unarchiver::fill(qint64 bytes)
{
    // Unread bytes move to the front and the space behind them is refilled: with 100 unread bytes
    // in a 65536-byte window, up to 65436 more are read. This overwrites or moves what earlier
    // views of the window pointed to, so no such view may be used after a further read.
    qint64 have = m_end - m_pos;
    if (m_data.isEmpty())
        m_data = QByteArray(qsizetype(windowSize), Qt::Uninitialized);
    char *start = m_data.data();
    if (have > 0 && m_pos != start)
        std::memmove(start, m_pos, size_t(have));
    m_pos = start;
    m_end = start + have;
    while (have < bytes) {
        if (have == m_data.size()) {
            // Reached only when the window is full of unread bytes. A need of 200000 bytes takes
            // it from 65536 to 131072 and then 262144, or to the archive's size if that is less.
            // Resizing may move the buffer, so the pointers are set again.
            m_data.resize(qsizetype(std::min<qint64>(qint64(m_data.size()) * 2, m_size)));
            start = m_data.data();
            m_pos = start;
            m_end = start + have;
        }
        const qint64 count = std::min<qint64>(qint64(m_data.size()) - have, m_size - m_streamPos);
        // The count is added in full after a true answer, so the source must either deliver all
        // the bytes asked for or answer false.
        if (!m_source->read(start + have, count)) {
            fail(QStringLiteral("archive data cannot be read"));
            return false;
        }
        have += count;
        m_streamPos += count;
        m_end = start + have;
    }
    return true;
}

bool Unarchiver::readBytes(qint64 count, QByteArray &bytes)
{
    // The need(0) term keeps a reader that has failed out of this branch. A count beyond the end
    // of the archive also skips it and is reported as truncated by need() below.
    if (m_source && count > m_end - m_pos && count > windowSize && need(0) && count <= bytesRemaining()) {
        // A long run from a source: what the window holds, then the rest straight from the source
        // into a buffer that grows only as its bytes arrive.
        const qint64 inWindow = m_end - m_pos;
        // With 10000 bytes in the window and a count of 1000000, the buffer grows through 131072,
        // 262144 and 524288 to 1000000, each step only once the one before is full. The last step
        // is cut to the count, so nothing past the run is taken from the source.
        qint64 capacity = std::min<qint64>(count, std::max<qint64>(inWindow, windowSize) * 2);
        QByteArray out(qsizetype(capacity), Qt::Uninitialized);
        std::memcpy(out.data(), m_pos, size_t(inWindow));
        // The window is now used up, so the next fill() continues at the stream position that the
        // loop below moves on.
        m_pos = m_end;
        qint64 have = inWindow;
        while (have < count) {
            if (have == capacity) {
                capacity = std::min<qint64>(count, capacity * 2);
                out.resize(qsizetype(capacity));
            }
            if (!m_source->read(out.data() + have, capacity - have)) {
                fail(QStringLiteral("archive data cannot be read"));
                return false;
            }
            m_streamPos += capacity - have;
            have = capacity;
        }
        bytes = std::move(out);
        return true;
    }
    if (!need(count))
        return false;
    // A QByteArray built from a null pointer is null, which stands for nil in this reader. The
    // fallback pointer keeps a run of length 0 empty but not null.
    bytes = QByteArray(m_pos ? m_pos : "", qsizetype(count));
    m_pos += count;
    return true;
}

bool Unarchiver::readByte(quint8 &byte)
{
    if (!need(1))
        return false;
    byte = quint8(*m_pos++);
    return true;
}

bool Unarchiver::peekByte(quint8 &byte)
{
    if (m_failed)
        return false;
    // Running out of bytes is not recorded as a failure here, so that atEndOfObject() can simply
    // ask. Callers that require a byte follow a false answer with need(1), which records the
    // truncation and is itself false.
    if (m_pos >= m_end && (bytesRemaining() <= 0 || !fill(1)))
        return false;
    byte = quint8(*m_pos);
    return true;
}

bool Unarchiver::readFixed(int bytes, quint64 &value)
{
    if (!need(bytes))
        return false;
    value = 0;
    for (int i = 0; i < bytes; ++i) {
        const quint64 b = quint8(m_pos[i]);
        // The bytes 01 02 give 0x0201 in little-endian order and 0x0102 in big-endian order.
        value |= m_order == ByteOrder::LittleEndian ? b << (8 * i) : b << (8 * (bytes - 1 - i));
    }
    m_pos += bytes;
    return true;
}

bool Unarchiver::readInt(qint64 &value)
{
    // The head byte is either a tag announcing 2, 4 or 8 further bytes or the number itself as a
    // signed byte, so 0x05 is 5. Results are sign-extended from the stored width: an unsigned
    // 40000 held in two bytes comes out as -25536, and readScalar() turns it back by the declared
    // type.
    quint8 head;
    if (!readByte(head))
        return false;
    quint64 raw;
    switch (head) {
    case wire::tagInt16:
        if (!readFixed(2, raw))
            return false;
        value = qint16(quint16(raw));
        return true;
    case wire::tagInt32:
        if (!readFixed(4, raw))
            return false;
        value = qint32(quint32(raw));
        return true;
    case wire::tagInt64:
        if (!readFixed(8, raw))
            return false;
        value = qint64(raw);
        return true;
    default:
        // Bytes below this limit are set aside for tags, so one that is not an integer tag means
        // that the reader and the stream disagree about what comes next.
        if (qint8(head) < wire::smallIntMin) {
            fail(QStringLiteral("unexpected tag 0x%1 where an integer stands")
                     .arg(head, 2, 16, QLatin1Char('0')));
            return false;
        }
        value = qint8(head);
        return true;
    }
}

void Unarchiver::readHeader()
{
    quint8 version;
    if (!readByte(version))
        return;
    if (version != wire::streamerVersion) {
        fail(QStringLiteral("unsupported streamer version %1").arg(version));
        return;
    }
    qint64 length;
    if (!readInt(length))
        return;
    // The byte order is not known yet, so this length is read with the initial order. Anything but
    // the exact signature length is refused before the comparison below touches the bytes.
    if (length != wire::signatureLength || !need(length)) {
        fail(QStringLiteral("not a typedstream archive"));
        return;
    }
    if (std::memcmp(m_pos, wire::signatureLittle, wire::signatureLength) == 0) {
        m_order = ByteOrder::LittleEndian;
    } else if (std::memcmp(m_pos, wire::signatureBig, wire::signatureLength) == 0) {
        m_order = ByteOrder::BigEndian;
    } else {
        fail(QStringLiteral("not a typedstream archive"));
        return;
    }
    m_pos += length;
    // This has to come after the order is set: a version such as 1000 needs two bytes, E8 03 or 03
    // E8 depending on the order. readInt() records its own failure.
    readInt(m_systemVersion);
}

bool Unarchiver::readReference(qint64 &index, size_t tableSize)
{
    qint64 v;
    if (!readInt(v))
        return false;
    // References are stored as an offset from a base so that low indexes fit in one byte. The
    // table size is the one at this moment, so a reference can only point back to an entry already
    // begun, not forward.
    index = v - wire::referenceBase;
    if (index < 0 || quint64(index) >= tableSize) {
        fail(QStringLiteral("reference to an entry that does not exist"));
        return false;
    }
    return true;
}

bool Unarchiver::readHead(Head &head)
{
    quint8 byte;
    if (!peekByte(byte))
        return need(1);
    head = byte == wire::tagNil ? Head::Nil : byte == wire::tagNew ? Head::New : Head::Reference;
    // A reference has no tag of its own: the byte seen is the start of its integer and must stay
    // unread for readReference().
    if (head != Head::Reference)
        ++m_pos;
    return true;
}

bool Unarchiver::readSharedStringEntry(const QByteArray *&entry)
{
    Head head;
    if (!readHead(head))
        return false;
    if (head == Head::Nil) {
        entry = nullptr;
        return true;
    }
    if (head == Head::New) {
        qint64 length;
        QByteArray string;
        if (!readInt(length) || !readBytes(length, string))
            return false;
        // Shared strings have their own numbering and take no slot in m_slots. An entry is added
        // once its bytes are complete, and the returned pointer refers to the table's copy.
        m_sharedStrings.push_back(std::move(string));
        entry = &m_sharedStrings.back();
        return true;
    }
    qint64 index;
    if (!readReference(index, m_sharedStrings.size()))
        return false;
    entry = &m_sharedStrings[size_t(index)];
    return true;
}

bool Unarchiver::readSharedString(QByteArray &string)
{
    const QByteArray *entry = nullptr;
    if (!readSharedStringEntry(entry))
        return false;
    string = entry ? *entry : QByteArray();
    return true;
}

bool Unarchiver::readTypeString(QByteArrayView &type)
{
    // A view of the table's entry: the entry's bytes stay where they are when the table grows.
    const QByteArray *entry = nullptr;
    if (!readSharedStringEntry(entry))
        return false;
    // The view has to outlive the growth of the table, because readGroupValues() still walks the
    // type while nested objects add strings of their own.
    type = entry ? QByteArrayView(*entry) : QByteArrayView();
    if (type.isEmpty()) {
        fail(QStringLiteral("group without a type"));
        return false;
    }
    if (type.size() > maxTypeStringLength) {
        fail(QStringLiteral("type string too long"));
        return false;
    }
    return true;
}

bool Unarchiver::expectType(QByteArrayView type)
{
    QByteArrayView stored;
    if (!readTypeString(stored))
        return false;
    // The type is consumed by now, so a mismatch ends the decoding; a caller cannot try another
    // type for the same group.
    if (stored != type) {
        fail(QStringLiteral("expected a value of type \"%1\", found \"%2\"")
                 .arg(QString::fromLatin1(type), QString::fromLatin1(stored)));
        return false;
    }
    return true;
}

bool Unarchiver::readCString(QByteArray &string)
{
    Head head;
    if (!readHead(head))
        return false;
    if (head == Head::Nil) {
        string = QByteArray();
        return true;
    }
    if (head == Head::New) {
        // A C string takes a slot in the common table and keeps its text through the shared
        // strings. The slot is added before the text is read, to keep the numbering in stream
        // order. Nil is allowed for the C string itself, but not for the text of a new one.
        const auto index = quint32(m_cstrings.size());
        m_slots.push_back(Slot{nullptr, index, SlotKind::CString});
        m_cstrings.emplace_back();
        if (!readSharedString(string))
            return false;
        if (string.isNull()) {
            fail(QStringLiteral("string without content"));
            return false;
        }
        m_cstrings[index] = string;
        return true;
    }
    qint64 index;
    if (!readReference(index, m_slots.size()))
        return false;
    const Slot &slot = m_slots[size_t(index)];
    if (slot.kind != SlotKind::CString) {
        fail(QStringLiteral("reference to something that is not a string"));
        return false;
    }
    string = m_cstrings[slot.index];
    return true;
}

bool Unarchiver::readClass(ClassChainPtr &chain, const DecodeFunction *&decode, int length,
                           quint32 *classIndex)
{
    quint8 head;
    if (!peekByte(head))
        return need(1);
    if (head == wire::tagNil) {
        ++m_pos;
        chain = nullptr;
        decode = nullptr;
        return true;
    }
    if (head == wire::tagNew) {
        ++m_pos;
        if (length >= maxClassChainLength) {
            fail(QStringLiteral("class chain too long"));
            return false;
        }
        ClassInfo info;
        if (!readSharedString(info.name) || !readInt(info.version))
            return false;
        if (info.name.isEmpty()) {
            fail(QStringLiteral("class without a name"));
            return false;
        }
        // The slot is taken before the superclass is read, so a subclass has the lower number: a
        // new NSMutableString, NSString, NSObject chain starting at slot 5 gets slots 5, 6 and 7.
        // m_classes fills in the opposite order, root first, so the slot has to store the index.
        // The position is kept as a number because the recursion may move the table's elements.
        const size_t slot = m_slots.size();
        m_slots.push_back(Slot{});
        ClassChainPtr superChain;
        const DecodeFunction *superDecode = nullptr;
        if (!readClass(superChain, superDecode, length + 1))
            return false;
        auto built = std::make_shared<ClassChain>();
        built->reserve(1 + (superChain ? superChain->size() : 0));
        built->push_back(std::move(info));
        // The superclass chain is copied in, so each class has a complete flat list, and a
        // reference to it needs no further lookup.
        if (superChain)
            built->insert(built->end(), superChain->begin(), superChain->end());
        chain = built;
        // Only the most derived name is looked up. A subclass of a registered class does not
        // inherit its decoder and is treated as unknown.
        decode = m_registry.decoderFor(chain->front().name);
        m_slots[slot].kind = SlotKind::Class;
        m_slots[slot].index = quint32(m_classes.size());
        if (classIndex)
            *classIndex = m_slots[slot].index;
        m_classes.push_back(ClassSlot{chain, decode});
        return true;
    }
    qint64 index;
    if (!readReference(index, m_slots.size()))
        return false;
    const Slot &slot = m_slots[size_t(index)];
    if (slot.kind != SlotKind::Class) {
        fail(QStringLiteral("reference to something that is not a class"));
        return false;
    }
    const ClassSlot &known = m_classes[slot.index];
    chain = known.chain;
    decode = known.decode;
    if (classIndex)
        *classIndex = slot.index;
    return true;
}

// Null has several meanings: nil, a failure, or a reference to an object still being decoded,
// reported through one of the two out parameters. Callers must check failed(), and the out
// parameter they passed, before they take null for nil.
ObjectPtr Unarchiver::readObject(const ClassFilter *filter, std::weak_ptr<Object> *backReference,
                                 bool *ancestor)
{
    quint8 head;
    if (!peekByte(head)) {
        need(1);
        return nullptr;
    }
    if (head == wire::tagNil) {
        ++m_pos;
        return nullptr;
    }
    if (head != wire::tagNew) {
        qint64 index;
        if (!readReference(index, m_slots.size()))
            return nullptr;
        Slot &slot = m_slots[size_t(index)];
        if (slot.kind == SlotKind::Unmade)
            return makeUnmade(slot, filter);
        // The object refers to one that contains it and is already present in its slot. It is
        // handed out as a weak pointer because an owning one would close a cycle that never frees
        // itself.
        if (slot.kind == SlotKind::Pending && backReference && slot.object) {
            *backReference = slot.object;
            return nullptr;
        }
        if (slot.kind == SlotKind::Pending && ancestor) {
            *ancestor = true;
            return nullptr;
        }
        if (slot.kind == SlotKind::Pending) {
            fail(QStringLiteral("reference to an object that is still being decoded (a cycle)"));
            return nullptr;
        }
        if (slot.kind != SlotKind::Object) {
            fail(QStringLiteral("reference to something that is not an object"));
            return nullptr;
        }
        // References are checked as well, since the object may have been read first at a place
        // with a different filter or none.
        if (filter && !filter->accepts(slot.object->className())) {
            fail(QStringLiteral("unexpected object of class %1")
                     .arg(QString::fromLatin1(slot.object->className())));
            return nullptr;
        }
        return slot.object;
    }
    const qint64 slotIndex = qint64(m_slots.size());
    ClassChainPtr chain;
    const DecodeFunction *decode = nullptr;
    if (!beginNewObject(chain, decode))
        return nullptr;
    const QByteArray &name = chain->front().name;
    if (filter && !filter->accepts(name)) {
        fail(QStringLiteral("unexpected object of class %1").arg(QString::fromLatin1(name)));
        return nullptr;
    }
    ++m_depth;
    // The element filter applies to the "@" values that readValue() meets inside this object. Each
    // nested object sets its own, so the outer one is saved and put back: under a filter for
    // arrays of strings, the elements are held to the string filter. Without a filter, nothing
    // inside is restricted either.
    const ClassFilter *outerElements = m_elementFilter;
    m_elementFilter = filter ? filter->elements : nullptr;
    ObjectPtr object;
    if (decode) {
        object = (*decode)(*this, chain);
    } else if (m_registry.acceptsUnknownClasses()) {
        object = decodeGeneric(chain, slotIndex);
    } else {
        fail(QStringLiteral("unexpected object of class %1").arg(QString::fromLatin1(name)));
    }
    m_elementFilter = outerElements;
    --m_depth;
    if (m_failed)
        return nullptr;
    if (!object) {
        fail(QStringLiteral("object of class %1 does not decode").arg(QString::fromLatin1(name)));
        return nullptr;
    }
    // The decoder must have consumed exactly the object's groups; the end tag is taken here and
    // not by the decoder.
    if (!readEndOfObject(name))
        return nullptr;
    // The slot is looked up again because decoding the contents may have grown the table and moved
    // it. Until this point a reference to the object counts as one to an ancestor.
    Slot &slot = m_slots[size_t(slotIndex)];
    slot.kind = SlotKind::Object;
    slot.object = object;
    return object;
}

// After the tag of a new object: its slot, then its class.
bool Unarchiver::beginNewObject(ClassChainPtr &chain, const DecodeFunction *&decode, quint32 *classIndex)
{
    ++m_pos;
    if (m_depth >= kMaxObjectDepth) {
        fail(QStringLiteral("objects nested too deeply"));
        return false;
    }
    // The object's slot comes before those of its class: the first object of an archive, a new
    // NSString with superclass NSObject, gets slot 0 and its classes 1 and 2. The depth test above
    // bounds the recursion through nested objects.
    m_slots.push_back(Slot{});
    if (!readClass(chain, decode, 0, classIndex))
        return false;
    if (!chain) {
        fail(QStringLiteral("object without a class"));
        return false;
    }
    return true;
}

bool Unarchiver::readEndOfObject(const QByteArray &className)
{
    quint8 end;
    if (!readByte(end))
        return false;
    if (end != wire::tagEndOfObject) {
        fail(QStringLiteral("object of class %1 has more content than it reads")
                 .arg(QString::fromLatin1(className)));
        return false;
    }
    return true;
}

ObjectPtr Unarchiver::decodeGeneric(const ClassChainPtr &chain, qint64 slotIndex)
{
    auto record = std::make_shared<GenericObject>(chain);
    // The record goes into its slot before its groups are read, so that a reference from inside to
    // this object can be kept as a back reference instead of failing. If the data ends without an
    // end tag, decodeGroup() fails and stops the loop.
    m_slots[size_t(slotIndex)].object = record;
    while (!m_failed && !atEndOfObject()) {
        Group group;
        if (!decodeGroup(group))
            break;
        record->groups().push_back(std::move(group));
    }
    return m_failed ? nullptr : record;
}

bool Unarchiver::atEndOfObject()
{
    quint8 head;
    return peekByte(head) && head == wire::tagEndOfObject;
}

bool Unarchiver::readScalar(char code, qint64 &value)
{
    quint8 byte;
    qint64 v;
    switch (code) {
    case 'c':
    case 'C':
    case 'B':
        // Single-byte types are stored raw and not through readInt(), so a byte equal to one of
        // the integer tags is still plain data here.
        if (!readByte(byte))
            return false;
        value = code == 'c' ? qint64(qint8(byte)) : qint64(byte);
        return true;
    case 's':
    case 'S':
        if (!readInt(v))
            return false;
        // The range spans both the signed and the unsigned type, as the stored form does not say
        // which was meant. The cast then settles it: -25536 read for 'S' becomes 40000, while
        // 70000 fails.
        if (v < std::numeric_limits<qint16>::min() || v > std::numeric_limits<quint16>::max()) {
            fail(QStringLiteral("value out of range for its type"));
            return false;
        }
        value = code == 's' ? qint64(qint16(v)) : qint64(quint16(v));
        return true;
    case 'i':
    case 'I':
    case 'l':
    case 'L':
        if (!readInt(v))
            return false;
        // Both 'l' and 'L' are 32-bit values in this format, whatever the platform's own long is;
        // 'q' and 'Q' hold 64 bits. A 'Q' above the signed range is returned as the negative
        // number with the same bits.
        if (v < std::numeric_limits<qint32>::min() || v > std::numeric_limits<quint32>::max()) {
            fail(QStringLiteral("value out of range for its type"));
            return false;
        }
        value = (code == 'i' || code == 'l') ? qint64(qint32(v)) : qint64(quint32(v));
        return true;
    case 'q':
    case 'Q':
        if (!readInt(v))
            return false;
        value = v;
        return true;
    default:
        fail(QStringLiteral("unsupported type '%1'").arg(QLatin1Char(code)));
        return false;
    }
}

bool Unarchiver::readValue(char code, qint64 count, Value &value)
{
    qint64 v;
    switch (code) {
    case 'r':
        value.kind = Value::Kind::RawBytes;
        return readBytes(count, value.bytes);
    case 'c':
    case 'C':
    case 'B':
        if (!readScalar(code, value.integer))
            return false;
        value.kind = Value::Kind::Byte;
        return true;
    case 's':
    case 'S':
    case 'i':
    case 'I':
    case 'l':
    case 'L':
    case 'q':
    case 'Q':
        if (!readScalar(code, value.integer))
            return false;
        value.kind = Value::Kind::Integer;
        return true;
    case 'f':
    case 'd': {
        quint8 head;
        if (!peekByte(head))
            return need(1);
        value.kind = Value::Kind::Real;
        // A real without its tag was stored as an integer, so 5.0 may be the single byte 0x05.
        if (head != wire::tagReal) {
            if (!readInt(v))
                return false;
            value.real = double(v);
            return true;
        }
        ++m_pos;
        quint64 bits;
        if (code == 'f') {
            if (!readFixed(4, bits))
                return false;
            const quint32 b32 = quint32(bits);
            float f;
            std::memcpy(&f, &b32, 4);
            value.real = f;
        } else {
            if (!readFixed(8, bits))
                return false;
            std::memcpy(&value.real, &bits, 8);
        }
        return true;
    }
    case '@':
        value.kind = Value::Kind::Object;
        // Null is valid here for nil and for a reference to a containing object, which lands in
        // backReference. Only the failed state tells an error from these.
        value.object = readObject(m_elementFilter, &value.backReference);
        return !m_failed;
    case '#': {
        value.kind = Value::Kind::Class;
        const DecodeFunction *decode = nullptr;
        return readClass(value.classChain, decode);
    }
    case '*':
        value.kind = Value::Kind::CString;
        return readCString(value.bytes);
    case '%':
    case ':':
        // Selectors and atoms live in the shared string table, unlike C strings.
        value.kind = Value::Kind::CString;
        return readSharedString(value.bytes);
    case '+': {
        quint8 head;
        if (!peekByte(head))
            return need(1);
        value.kind = Value::Kind::Bytes;
        if (head == wire::tagNil) {
            ++m_pos;
            value.bytes = QByteArray();
            return true;
        }
        // These bytes stand in place and enter no table, so they cannot be referred to later. Nil
        // gives a null array and length 0 an empty one.
        qint64 length;
        return readInt(length) && readBytes(length, value.bytes);
    }
    default:
        fail(QStringLiteral("unsupported type '%1'").arg(QLatin1Char(code)));
        return false;
    }
}

bool Unarchiver::readGroupValues(QByteArrayView type, Group &group)
{
    group.type = type.toByteArray();
    group.values.clear();
    // Every value takes at least one byte, except an empty char array: a few of those only.
    int emptyValues = 0;
    // The walk turns "[4c]" into one value of 4 raw bytes but "[1000i]" into 1000 separate
    // integers. Asking for a byte before each value stops a huge repeat count as soon as the
    // archive runs out, rather than letting the list grow.
    const bool ok = walkTypeString(type, [&](char code, qint64 count) {
        if (code == 'r' && count == 0 && ++emptyValues > 64)
            return false;
        if (!(code == 'r' && count == 0) && !need(1))
            return false;
        Value value;
        if (!readValue(code, count, value))
            return false;
        group.values.push_back(std::move(value));
        return true;
    });
    if (!ok)
        fail(QStringLiteral("unsupported or malformed type \"%1\"").arg(QString::fromLatin1(type)));
    return !m_failed;
}

bool Unarchiver::decodeGroup(Group &group)
{
    QByteArrayView type;
    return readTypeString(type) && readGroupValues(type, group);
}

bool Unarchiver::decodeGroupOfType(QByteArrayView type, Group &group)
{
    return expectType(type) && readGroupValues(type, group);
}

ObjectPtr Unarchiver::decodeObject(const ClassFilter *filter, std::weak_ptr<Object> *backReference)
{
    if (!expectType("@"))
        return nullptr;
    return readObject(filter, backReference);
}

ObjectPtr Unarchiver::decodeObjectOrAncestor(const ClassFilter *filter, bool &ancestor)
{
    ancestor = false;
    if (!expectType("@"))
        return nullptr;
    // The null in second place keeps readObject() from choosing the weak pointer, so the flag is
    // set even when the ancestor's object does not exist yet.
    return readObject(filter, nullptr, &ancestor);
}

// How the values of one kind of object are read straight into their holders.
struct Unarchiver::UnmadeKind {
    // The value pointers are untyped so that one routine serves strings and data alike. A kind
    // must only be used with a holder of the type its functions cast to; decodeStringInto() and
    // decodeDataInto() make that pairing.
    const char *classes[2];
    bool (*decode)(Unarchiver &coder, void *value);
    void (*clear)(void *value);
    void (*copy)(const void *from, void *to);
    // False when the object is not of this kind.
    bool (*copyFromObject)(const Object &object, void *to);
    ObjectPtr (*make)(const void *value, const ClassChainPtr &chain);

    bool accepts(const QByteArray &name) const
    {
        return std::any_of(std::begin(classes), std::end(classes), [&](const char *c) { return name == c; });
    }
};

namespace
{

template <typename T, typename O> bool copyFromObjectOf(const Object &object, void *to)
{
    // An object of another class leaves the target untouched and answers false.
    const auto *typed = dynamic_cast<const O *>(&object);
    if (typed)
        *static_cast<T *>(to) = typed->value();
    return typed != nullptr;
}

template <typename T, typename O> ObjectPtr makeObjectOf(const void *value, const ClassChainPtr &chain)
{
    // The object gets a copy of the value and the archived class chain, so a mutable string stays
    // one when written back.
    return std::make_shared<O>(*static_cast<const T *>(value), chain);
}

} // namespace

bool Unarchiver::decodeStringInto(QString &value)
{
    // One static table for the type, because decodeUnmade() recognises a kind by its address. The
    // address of `value` is remembered as well and read again on later references, so the caller
    // must keep the variable in place and unchanged until decoding is over.
    static const UnmadeKind strings{
        {"NSString", "NSMutableString"},
        [](Unarchiver &coder, void *to) { return decodeStringContents(coder, *static_cast<QString *>(to)); },
        [](void *to) { *static_cast<QString *>(to) = QString(); },
        [](const void *from, void *to) { *static_cast<QString *>(to) = *static_cast<const QString *>(from); },
        copyFromObjectOf<QString, StringObject>,
        makeObjectOf<QString, StringObject>,
    };
    return decodeUnmade(strings, &value);
}

bool Unarchiver::decodeDataInto(QByteArray &value)
{
    static const UnmadeKind data{
        {"NSData", "NSMutableData"},
        [](Unarchiver &coder, void *to) { return decodeDataContents(coder, *static_cast<QByteArray *>(to)); },
        [](void *to) { *static_cast<QByteArray *>(to) = QByteArray(); },
        [](const void *from, void *to) {
            *static_cast<QByteArray *>(to) = *static_cast<const QByteArray *>(from);
        },
        copyFromObjectOf<QByteArray, DataObject>,
        makeObjectOf<QByteArray, DataObject>,
    };
    return decodeUnmade(data, &value);
}

// The type of a group that may hold nil, then whether it does, the nil taken.
bool Unarchiver::expectTypeOrNil(QByteArrayView type, bool &nil)
{
    if (!expectType(type))
        return false;
    quint8 head;
    if (!peekByte(head))
        return need(1);
    // Only nil is consumed; any other byte is left for the caller, who still has to read it as a
    // tag, a length or a reference.
    nil = head == wire::tagNil;
    if (nil)
        ++m_pos;
    return true;
}

// As readObject, for an object of `kind` that is kept as its value alone.
bool Unarchiver::decodeUnmade(const UnmadeKind &kind, void *value)
{
    bool nil = false;
    if (!expectTypeOrNil("@", nil))
        return false;
    if (nil) {
        kind.clear(value);
        return true;
    }
    quint8 head;
    if (!peekByte(head))
        return need(1);
    if (head != wire::tagNew) {
        qint64 index;
        if (!readReference(index, m_slots.size()))
            return false;
        const Slot &slot = m_slots[size_t(index)];
        // A second holder of the same string or data gets a copy of the value, and the slot goes
        // on pointing to the first holder. A string slot referred to as data has a different kind
        // and falls through to the failure below.
        if (slot.kind == SlotKind::Unmade && m_unmade[slot.index].kind == &kind) {
            kind.copy(m_unmade[slot.index].value, value);
            return true;
        }
        // The slot holds a real object if it was decoded as one or has been made since by
        // makeUnmade().
        if (slot.kind == SlotKind::Object && kind.copyFromObject(*slot.object, value))
            return true;
        if (slot.kind == SlotKind::Unmade || slot.kind == SlotKind::Object) {
            const QByteArray &name = slot.kind == SlotKind::Object
                                         ? slot.object->className()
                                         : m_classes[m_unmade[slot.index].classIndex].chain->front().name;
            fail(QStringLiteral("unexpected object of class %1").arg(QString::fromLatin1(name)));
        } else if (slot.kind == SlotKind::Pending) {
            fail(QStringLiteral("reference to an object that is still being decoded (a cycle)"));
        } else {
            fail(QStringLiteral("reference to something that is not an object"));
        }
        return false;
    }
    const size_t slotIndex = m_slots.size();
    ClassChainPtr chain;
    const DecodeFunction *decode = nullptr;
    quint32 classIndex = 0;
    if (!beginNewObject(chain, decode, &classIndex))
        return false;
    const QByteArray &name = chain->front().name;
    if (!kind.accepts(name)) {
        fail(QStringLiteral("unexpected object of class %1").arg(QString::fromLatin1(name)));
        return false;
    }
    ++m_depth;
    const bool decoded = kind.decode(*this, value);
    --m_depth;
    if (!decoded || m_failed) {
        // Takes effect only if the decoder answered false without giving a reason.
        fail(QStringLiteral("object of class %1 does not decode").arg(QString::fromLatin1(name)));
        return false;
    }
    if (!readEndOfObject(name))
        return false;
    Slot &slot = m_slots[slotIndex];
    // Recorded only after the end tag, so a reference never finds a half-read value. The class is
    // kept as an index, from which its chain can be fetched if the object has to be made.
    slot.kind = SlotKind::Unmade;
    slot.index = quint32(m_unmade.size());
    m_unmade.push_back(UnmadeSlot{value, &kind, classIndex});
    return true;
}

// The object of an unmade slot, made now that something other than its holder refers to it.
ObjectPtr Unarchiver::makeUnmade(Slot &slot, const ClassFilter *filter)
{
    const UnmadeSlot &unmade = m_unmade[slot.index];
    const ClassChainPtr &chain = m_classes[unmade.classIndex].chain;
    // The filter is tested first, so a refused reference makes no object.
    if (filter && !filter->accepts(chain->front().name)) {
        fail(QStringLiteral("unexpected object of class %1").arg(QString::fromLatin1(chain->front().name)));
        return nullptr;
    }
    slot.object = unmade.kind->make(unmade.value, chain);
    // From here on the slot owns the object, so further references get the same one and not
    // another copy.
    slot.kind = SlotKind::Object;
    return slot.object;
}

bool Unarchiver::decodeBytesView(QByteArrayView &bytes)
{
    bool nil = false;
    if (!expectTypeOrNil("+", nil))
        return false;
    if (nil) {
        bytes = QByteArrayView();
        return true;
    }
    qint64 length;
    if (!readInt(length))
        return false;
    if (m_source && length > windowSize) {
        // Too long to be held by the window: in a buffer of its own, as readBytes keeps it.
        platform::memory::wipe(m_longBytes);
        m_longBytes = QByteArray();
        if (!readBytes(length, m_longBytes))
            return false;
        bytes = QByteArrayView(m_longBytes.constData(), m_longBytes.size());
        return true;
    }
    // With a source the length is at most the window's size, so the bytes fit without growing it.
    // The view points into the window and lasts only until the next read, which may refill it.
    if (!need(length))
        return false;
    bytes = QByteArrayView(m_pos ? m_pos : "", length);
    m_pos += length;
    return true;
}

bool Unarchiver::decodeInteger(char type, qint64 &value)
{
    // strchr() also finds the terminating zero of the list, so type 0 needs its own test.
    if (!std::strchr("cCBsSiIlLqQ", type) || type == 0) {
        fail(QStringLiteral("not an integer type"));
        return false;
    }
    const char typeString[1] = {type};
    qint64 read;
    if (!expectType(QByteArrayView(typeString, 1)) || !readScalar(type, read))
        return false;
    // The caller's variable is written only on success and otherwise keeps its earlier value.
    value = read;
    return true;
}

bool Unarchiver::decodeReal(char type, double &value)
{
    if (type != 'f' && type != 'd') {
        fail(QStringLiteral("not a floating-point type"));
        return false;
    }
    const char typeString[1] = {type};
    Value v;
    if (!expectType(QByteArrayView(typeString, 1)) || !readValue(type, 1, v))
        return false;
    value = v.real;
    return true;
}

bool Unarchiver::decodeBytes(QByteArray &bytes)
{
    Value v;
    if (!expectType("+") || !readValue('+', 1, v))
        return false;
    bytes = v.bytes;
    return true;
}

bool Unarchiver::decodeCString(QByteArray &string)
{
    return expectType("*") && readCString(string);
}

bool Unarchiver::decodeByteArray(qint64 expectedLength, QByteArray &bytes)
{
    if (expectedLength < 0 || !need(0))
        return false;
    char type[32] = {'['};
    // The length is part of the type itself, so 300 bytes must stand under exactly "[300c]". The
    // largest 64-bit length has 19 digits, 22 characters with the brackets and the c, which fits
    // the buffer.
    char *end = std::to_chars(type + 1, type + sizeof type - 2, expectedLength).ptr;
    *end++ = 'c';
    *end++ = ']';
    return expectType(QByteArrayView(type, end - type)) && readBytes(expectedLength, bytes);
}

} // namespace platform::archive
