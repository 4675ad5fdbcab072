/*
 * Turns a graph of objects into one typed byte stream. Encoding a root runs each object's
 * encodeWithCoder twice: a collecting pass that writes nothing but learns which objects are held
 * unconditionally and roughly how much room they need, then the pass that writes. Strings,
 * classes, C strings and objects go out in full once and afterwards as a reference number, so
 * numbers must be given out in the order of the stream. Bytes gather in m_out, to be returned
 * whole or passed to a sink in pieces.
 */
#include "platform/archive/Archiver.h"

#include "platform/archive/TypeString.h"
#include "platform/archive/Wire.h"
#include "platform/memory/Wipe.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>

namespace platform::archive
{

Archiver::Archiver(ByteOrder order, qint64 systemVersion) : m_order(order), m_systemVersion(systemVersion)
{
    // -1 means not written yet; 0 is a real index, that of the first shared string.
    std::fill(std::begin(m_singleCharTypes), std::end(m_singleCharTypes), -1);
}

Archiver::~Archiver() = default;

QByteArray Archiver::archivedDataWithRootObject(const ObjectPtr &root, ByteOrder order)
{
    Archiver archiver(order);
    archiver.encodeRootObject(root);
    return archiver.archivedData();
}

bool Archiver::archiveRootObjectTo(const ObjectPtr &root, const Sink &sink, ByteOrder order,
                                   qsizetype pieceSize)
{
    Archiver archiver(order);
    archiver.m_sink = &sink;
    archiver.m_pieceSize = std::max<qsizetype>(pieceSize, 1);
    archiver.encodeRootObject(root);
    // The tail left below the piece size goes out here, and the result covers the earlier pieces
    // too, since a refusal is remembered.
    const bool handed = archiver.handOn();
    // The whole capacity is wiped, not the size: handOn() sets the size to 0 but leaves the bytes
    // of earlier pieces in the buffer.
    platform::memory::wipe(archiver.m_out.data(), size_t(archiver.m_out.capacity()));
    return handed;
}

// Runs only after a complete object, so the piece size is a threshold, not a limit: with a size of
// 100 and 90 bytes waiting, an object of 500 bytes without inner objects makes one piece of 590.
void Archiver::handOnIfFull()
{
    if (m_sink && m_out.size() >= m_pieceSize)
        handOn();
}

// After a refusal the sink is not called again, yet the buffer is still emptied, so the encoding
// runs to its end without piling up bytes. The view given to the sink holds only during the call.
bool Archiver::handOn()
{
    if (!m_sinkRefused && !m_out.isEmpty() && !(*m_sink)(QByteArrayView(m_out)))
        m_sinkRefused = true;
    // The capacity stays, for the next piece.
    m_out.resize(0);
    return !m_sinkRefused;
}

void Archiver::writeHeader()
{
    if (m_headerWritten)
        return;
    m_headerWritten = true;
    put(char(wire::streamerVersion));
    writeInt(wire::signatureLength);
    m_out.append(m_order == ByteOrder::LittleEndian ? wire::signatureLittle : wire::signatureBig,
                 wire::signatureLength);
    // Comes after the signature, which tells the byte order this number may need.
    writeInt(m_systemVersion);
}

void Archiver::encodeRootObject(const ObjectPtr &root)
{
    writeHeader();
    // First pass: find every object held unconditionally, writing nothing.
    m_collecting = true;
    m_unconditional.clear();
    if (root) {
        m_unconditional.insert(root.get());
        m_retained.push_back(root);
        root->encodeWithCoder(*this);
    }
    m_collecting = false;
    // The first pass has seen every payload: one allocation then holds the whole archive, or a
    // piece of it when it is handed on as it goes.
    m_out.reserve(m_out.size() + (m_sink ? m_pieceSize + 64 : m_sizeEstimate + 64));
    // Passes through encodeObject() so that the root gets its "@" type string; a null root becomes
    // that and a nil tag.
    encodeObject(root);
    m_unconditional.clear();
}

void Archiver::writeFixed(quint64 value, int bytes)
{
    char buffer[8] = {};
    for (int i = 0; i < bytes; ++i) {
        // For 0x1234 in two bytes, little-endian gives 34 12 and big-endian 12 34. Negative values
        // arrive in two's complement, so their low bytes are right at any width.
        const int shift = m_order == ByteOrder::LittleEndian ? 8 * i : 8 * (bytes - 1 - i);
        buffer[i] = char((value >> shift) & 0xFF);
    }
    m_out.append(buffer, bytes);
}

// Takes the shortest form that holds the value: 100 is one bare byte, 200 is tagInt16 and two
// bytes, 40000 is past the signed 16-bit range and takes tagInt32 and four.
void Archiver::writeInt(qint64 value)
{
    if (value >= wire::smallIntMin && value <= 127) {
        put(char(value));
    } else if (value >= std::numeric_limits<qint16>::min() && value <= std::numeric_limits<qint16>::max()) {
        put(char(wire::tagInt16));
        writeFixed(quint64(value), 2);
    } else if (value >= std::numeric_limits<qint32>::min() && value <= std::numeric_limits<qint32>::max()) {
        put(char(wire::tagInt32));
        writeFixed(quint64(value), 4);
    } else {
        put(char(wire::tagInt64));
        writeFixed(quint64(value), 8);
    }
}

// 3.0 becomes the single byte 3, while 0.5 takes tagReal and four bytes for 'f' or eight for any
// other type. Integral values outside the 32-bit range, such as 3e9, stay reals.
void Archiver::writeReal(char type, double value)
{
    // Integral values go out as integers, as the platform writes them; -0.0 keeps its sign.
    if (std::isfinite(value) && value == std::trunc(value) && !(value == 0 && std::signbit(value)) &&
        value >= double(std::numeric_limits<qint32>::min()) &&
        value <= double(std::numeric_limits<qint32>::max())) {
        writeInt(qint64(value));
        return;
    }
    put(char(wire::tagReal));
    if (type == 'f') {
        const float f = float(value);
        quint32 bits;
        std::memcpy(&bits, &f, 4);
        writeFixed(bits, 4);
    } else {
        quint64 bits;
        std::memcpy(&bits, &value, 8);
        writeFixed(bits, 8);
    }
}

// Strings have their own numbering from 0, apart from m_objectCount. Null and empty differ: null
// is a nil tag, empty is a new string of length 0 that takes an index.
void Archiver::writeSharedString(const QByteArray &string)
{
    if (string.isNull()) {
        put(char(wire::tagNil));
        return;
    }
    const auto it = m_sharedStrings.constFind(string);
    if (it != m_sharedStrings.constEnd()) {
        writeInt(*it + wire::referenceBase);
        return;
    }
    const qint64 index = m_sharedStrings.size();
    m_sharedStrings.insert(string, index);
    put(char(wire::tagNew));
    writeInt(string.size());
    m_out.append(string);
}

void Archiver::writeTypeString(QByteArrayView type)
{
    // Single-character type strings make up most groups: answer them without hashing.
    if (type.size() == 1) {
        qint64 &cached = m_singleCharTypes[quint8(type[0])];
        if (cached >= 0) {
            writeInt(cached + wire::referenceBase);
            return;
        }
        const QByteArray string = type.toByteArray();
        writeSharedString(string);
        // Looked up, not assumed to be the newest: the same letter may already be in the table
        // from another use, such as a class name.
        cached = m_sharedStrings.value(string);
        return;
    }
    writeSharedString(type.toByteArray());
}

void Archiver::writeCString(const QByteArray &string)
{
    if (string.isNull()) {
        put(char(wire::tagNil));
        return;
    }
    const auto it = m_cstrings.constFind(string);
    if (it != m_cstrings.constEnd()) {
        writeInt(*it + wire::referenceBase);
        return;
    }
    // C strings share their numbering with objects and classes. The text itself goes through the
    // shared strings, so a new C string may still hold only a reference to known text.
    m_cstrings.insert(string, m_objectCount++);
    put(char(wire::tagNew));
    writeSharedString(string);
}

// A reference stands for a class and the rest of its chain, so the walk stops there without a nil
// tag. After chain X, Y is written in full, chain Z, Y gives a new Z and a reference to Y. Classes
// are known by name alone; the version first written stands.
void Archiver::writeClass(const ClassChain *chain)
{
    if (chain) {
        for (const ClassInfo &info : *chain) {
            const auto it = m_classes.constFind(info.name);
            if (it != m_classes.constEnd()) {
                writeInt(*it + wire::referenceBase);
                return;
            }
            put(char(wire::tagNew));
            writeSharedString(info.name);
            writeInt(info.version);
            m_classes.insert(info.name, m_objectCount++);
        }
    }
    put(char(wire::tagNil));
}

void Archiver::writeObject(const ObjectPtr &object)
{
    if (!object) {
        put(char(wire::tagNil));
        return;
    }
    const auto it = m_objects.constFind(object.get());
    if (it != m_objects.constEnd()) {
        writeInt(*it + wire::referenceBase);
        return;
    }
    put(char(wire::tagNew));
    // Numbered before its class and contents, so an object that reaches itself gets a reference
    // instead of endless recursion. If the first object is 0 and its chain has two new classes,
    // they take 1 and 2, and the next new object 3.
    m_objects.insert(object.get(), m_objectCount++);
    // The tables know objects by address. Holding each one keeps a temporary's address from being
    // reused by another object, which would then pass for one already written.
    m_retained.push_back(object);
    writeClass(&object->classChain());
    object->encodeWithCoder(*this);
    put(char(wire::tagEndOfObject));
    handOnIfFull();
}

void Archiver::encodeObject(const ObjectPtr &object)
{
    if (collecting()) {
        // A flat allowance per reference, repeated and null ones included; it affects only the
        // reservation.
        m_sizeEstimate += 48;
        // Only the first visit descends, which ends cycles.
        if (object && m_unconditional.insert(object.get()).second) {
            m_retained.push_back(object);
            object->encodeWithCoder(*this);
        }
        return;
    }
    writeTypeString("@");
    writeObject(object);
}

void Archiver::encodeConditionalObject(const ObjectPtr &object)
{
    if (collecting())
        return;
    writeTypeString("@");
    // The first pass is needed here: a conditional reference can precede the unconditional one,
    // and the object is then written in full at this earlier place. An object held only
    // conditionally becomes nil. m_objects also covers objects written under an earlier root, as
    // m_unconditional is cleared after each.
    const bool held = object && (m_objects.contains(object.get()) || m_unconditional.count(object.get()));
    writeObject(held ? object : ObjectPtr());
}

void Archiver::encodeInteger(char type, qint64 value)
{
    if (collecting())
        return;
    const char typeString[2] = {type, 0};
    writeTypeString(QByteArrayView(typeString, 1));
    Value v;
    v.kind = (type == 'c' || type == 'C' || type == 'B') ? Value::Kind::Byte : Value::Kind::Integer;
    v.integer = value;
    writeValue(type, v);
}

void Archiver::encodeReal(char type, double value)
{
    if (collecting())
        return;
    const char typeString[2] = {type, 0};
    writeTypeString(QByteArrayView(typeString, 1));
    writeReal(type, value);
}

void Archiver::encodeBytes(QByteArrayView bytes)
{
    if (collecting()) {
        m_sizeEstimate += bytes.size() + 8;
        return;
    }
    writeTypeString("+");
    if (bytes.isNull()) {
        put(char(wire::tagNil));
        return;
    }
    writeInt(bytes.size());
    m_out.append(bytes.data(), bytes.size());
}

void Archiver::encodeCString(const QByteArray &string)
{
    if (collecting())
        return;
    writeTypeString("*");
    writeCString(string);
}

void Archiver::encodeByteArray(QByteArrayView bytes)
{
    if (collecting()) {
        m_sizeEstimate += bytes.size() + 8;
        return;
    }
    // The length is part of the type string, "[5c]" for five bytes, so none is written before the
    // data.
    writeTypeString(QByteArray("[") + QByteArray::number(bytes.size()) + "c]");
    m_out.append(bytes.data(), bytes.size());
}

void Archiver::encodeGroup(const Group &group)
{
    encodeGroup(group.type, group.values);
}

void Archiver::encodeGroup(QByteArrayView type, const std::vector<Value> &values)
{
    if (collecting()) {
        for (const Value &v : values)
            if (v.kind == Value::Kind::Object && v.object)
                encodeObject(v.object);
        return;
    }
    writeTypeString(type);
    size_t index = 0;
    walkTypeString(type, [&](char code, qint64 count) {
        if (index >= values.size())
            return false;
        if (code == 'r') {
            // The type string fixes the length: pad or cut so the stream stays readable.
            QByteArray bytes = values[index++].bytes;
            // With a count of 4, two bytes gain two zeros and six lose their last two. The resize
            // works on a copy, so the caller's value stays as it was.
            bytes.resize(count, '\0');
            m_out.append(bytes);
        } else {
            writeValue(code, values[index++]);
        }
        return true;
    });
}

// Writes the value alone; the caller has already written the type string.
void Archiver::writeValue(char code, const Value &value)
{
    switch (code) {
    case 'c':
    case 'C':
    case 'B':
        // A raw byte without a tag: 200 takes one byte here but three under 's'.
        put(char(value.integer));
        break;
    case 's':
        writeInt(qint16(value.integer));
        break;
    case 'S':
        // Unsigned values go out as the signed number with the same bits: 60000 becomes -5536 and
        // fits tagInt16, where 60000 itself would need tagInt32.
        writeInt(qint16(quint16(value.integer)));
        break;
    case 'i':
    case 'l':
        writeInt(qint32(value.integer));
        break;
    case 'I':
    case 'L':
        writeInt(qint32(quint32(value.integer)));
        break;
    case 'q':
    case 'Q':
        writeInt(value.integer);
        break;
    case 'f':
    case 'd':
        writeReal(code, value.real);
        break;
    case '@':
        // Not encodeObject(), which would add a second "@" inside the group.
        writeObject(value.resolvedObject());
        break;
    case '#':
        writeClass(value.classChain.get());
        break;
    case '*':
        writeCString(value.bytes);
        break;
    case '%':
    case ':':
        writeSharedString(value.bytes);
        break;
    case '+':
        if (value.bytes.isNull()) {
            put(char(wire::tagNil));
        } else {
            writeInt(value.bytes.size());
            m_out.append(value.bytes);
        }
        break;
    default:
        break;
    }
}

} // namespace platform::archive
