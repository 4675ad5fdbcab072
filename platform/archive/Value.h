// One value of a typed group, as the generic record and NSValue keep it.
#pragma once

#include "platform/archive/Object.h"

#include <QByteArray>

#include <memory>
#include <vector>

namespace platform::archive
{

struct Value {
    enum class Kind : quint8 {
        Byte,     // c C B: one raw byte
        Integer,  // s S i I l L q Q, kept as read (signed)
        Real,     // f d
        Object,   // @ (object may be null for nil)
        Class,    // # (classChain null for nil)
        CString,  // * % : (bytes null for nil)
        Bytes,    // + (bytes null for nil)
        RawBytes, // [Nc] and [NC]
    };

    Kind kind = Kind::Integer;
    qint64 integer = 0;
    double real = 0;
    ObjectPtr object;
    // A reference to an object that was still being decoded (an ancestor): held weakly so
    // that decoded graphs never own themselves.
    std::weak_ptr<platform::archive::Object> backReference;
    ClassChainPtr classChain;
    QByteArray bytes;

    ObjectPtr resolvedObject() const { return object ? object : backReference.lock(); }
};

struct Group {
    QByteArray type;
    std::vector<Value> values;
};

} // namespace platform::archive
