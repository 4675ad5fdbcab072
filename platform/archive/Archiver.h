// Writer of the platform's non-keyed archive (typedstream, streamer version 4).
#pragma once

#include "platform/archive/Object.h"
#include "platform/archive/Value.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>

#include <functional>
#include <unordered_set>

namespace platform::archive
{

enum class ByteOrder { LittleEndian, BigEndian };

class Archiver
{
  public:
    explicit Archiver(ByteOrder order = ByteOrder::LittleEndian, qint64 systemVersion = 1000);
    virtual ~Archiver();
    Archiver(const Archiver &) = delete;
    Archiver &operator=(const Archiver &) = delete;

    // One archive holding one root object (one "@" group); nil archives as nil.
    static QByteArray archivedDataWithRootObject(const ObjectPtr &root,
                                                 ByteOrder order = ByteOrder::LittleEndian);

    // Takes the next bytes of an archive, valid during the call; false stops the archive.
    using Sink = std::function<bool(QByteArrayView)>;
    // The same archive handed to `sink` as it is written, in pieces of about `pieceSize` bytes (an
    // object's own bytes are never split), so that it is never held whole; the buffer it passed
    // through is wiped at the end. False when the sink refused a piece: nothing is handed on after
    // that.
    static bool archiveRootObjectTo(const ObjectPtr &root, const Sink &sink,
                                    ByteOrder order = ByteOrder::LittleEndian,
                                    qsizetype pieceSize = 256 * 1024);

    // Writes `root` as one group. Conditional objects inside it are written when some part of
    // the root's graph holds them unconditionally, which needs a first pass over the graph.
    void encodeRootObject(const ObjectPtr &root);
    const QByteArray &archivedData() const { return m_out; }

    // For encodeWithCoder implementations: each call writes one typed group.
    void encodeObject(const ObjectPtr &object);
    void encodeConditionalObject(const ObjectPtr &object);
    // Integer types c C B s S i I l L q Q; unsigned values are taken at their declared width.
    void encodeInteger(char type, qint64 value);
    void encodeReal(char type, double value);     // f or d
    void encodeBytes(QByteArrayView bytes);       // "+"; a null view writes nil
    void encodeCString(const QByteArray &string); // "*"; a null array writes nil
    void encodeByteArray(QByteArrayView bytes);   // "[Nc]"
    void encodeGroup(const Group &group);
    // A group of `type` whose values the caller lists in stream order.
    void encodeGroup(QByteArrayView type, const std::vector<Value> &values);

  private:
    void writeHeader();
    void put(char c) { m_out.append(c); }
    void writeInt(qint64 value);
    void writeFixed(quint64 value, int bytes);
    void writeReal(char type, double value);
    void writeSharedString(const QByteArray &string);
    void writeTypeString(QByteArrayView type);
    void writeCString(const QByteArray &string);
    void writeClass(const ClassChain *chain);
    void writeObject(const ObjectPtr &object);
    void writeValue(char code, const Value &value);
    bool collecting() const { return m_collecting; }
    void handOnIfFull();
    bool handOn();

    QByteArray m_out;
    const Sink *m_sink = nullptr; // set: m_out holds only what is not yet handed on
    qsizetype m_pieceSize = 0;
    bool m_sinkRefused = false;
    ByteOrder m_order;
    qint64 m_systemVersion;
    bool m_collecting = false;
    bool m_headerWritten = false;
    QHash<QByteArray, qint64> m_sharedStrings;
    QHash<QByteArray, qint64> m_classes;
    QHash<QByteArray, qint64> m_cstrings;
    QHash<const Object *, qint64> m_objects;
    qint64 m_objectCount = 0;
    qint64 m_sizeEstimate = 0;
    qint64 m_singleCharTypes[256];
    std::vector<ObjectPtr> m_retained; // keeps every written object alive, so addresses stay unique
    std::unordered_set<const Object *> m_unconditional;
};

} // namespace platform::archive
