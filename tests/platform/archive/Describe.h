// A compact text form of decoded archive objects, so that tests can state expected content.
#pragma once

#include "platform/archive/Foundation.h"

#include <QString>

#include <set>
#include <string>

namespace archivetest
{

// Spells a decoded object graph out as one line of text. describe() picks the form by the object's
// dynamic type and calls itself for elements, keys and values; typed groups go through
// describeValue(), which calls back for the objects in them. All nested calls share one set of
// visited addresses, owned by the outermost call, so a widely shared graph stays short.
inline std::string describe(const platform::archive::ObjectPtr &object, int depth = 0);

inline std::string describeValue(char code, const platform::archive::Value &value, int depth)
{
    using platform::archive::Value;
    switch (value.kind) {
    case Value::Kind::Byte:
    case Value::Kind::Integer:
        if (code == 'Q')
            return std::to_string(quint64(value.integer));
        return std::to_string(value.integer);
    case Value::Kind::Real:
        return QString::number(value.real, 'g', 6).toStdString();
    // A live back reference is marked "^" and not followed; following it would lead back into an
    // object still being described.
    case Value::Kind::Object:
        return value.object ? describe(value.object, depth + 1)
                            : (value.backReference.expired() ? "nil" : "^");
    case Value::Kind::Class:
        return value.classChain ? "#" + value.classChain->front().name.toStdString() : "Nil";
    case Value::Kind::CString:
    case Value::Kind::Bytes:
    case Value::Kind::RawBytes:
        // Null and empty differ: null bytes give nil, empty ones give ''.
        return value.bytes.isNull() ? "nil" : "'" + value.bytes.toStdString() + "'";
    }
    return "?";
}

inline std::string describe(const platform::archive::ObjectPtr &object, int depth)
{
    using namespace platform::archive;
    if (!object)
        return "nil";
    if (depth > 40)
        return "...";
    // Interface archives share objects widely: spell each one out once per description.
    static thread_local std::set<const void *> *seen = nullptr;
    // Used by the outermost call alone; nested calls find `seen` set and add to that call's set.
    std::set<const void *> local;
    const bool outermost = !seen;
    if (outermost)
        seen = &local;
    // Runs on every return path. Being declared after `local`, it is destroyed first, so `seen`
    // does not outlast the set it points to.
    struct Reset {
        bool outermost;
        ~Reset()
        {
            if (outermost)
                seen = nullptr;
        }
    } reset{outermost};
    // Strings, numbers and data are written in full at each occurrence, so "&" stands only for a
    // repeated object of another class.
    const bool leaf = dynamic_cast<const StringObject *>(object.get()) ||
                      dynamic_cast<const NumberObject *>(object.get()) ||
                      dynamic_cast<const DataObject *>(object.get());
    if (!leaf && !seen->insert(object.get()).second)
        return "&";
    if (auto *s = dynamic_cast<const StringObject *>(object.get()))
        return "\"" + s->value().toStdString() + "\"";
    if (auto *n = dynamic_cast<const NumberObject *>(object.get())) {
        if (n->isReal())
            return std::string(1, n->type()) + QString::number(n->toDouble(), 'g', 6).toStdString();
        // Needs the unsigned reading: 18446744073709551613 would come out as -3 from a signed
        // 64-bit one.
        if (n->type() == 'Q')
            return "Q" + std::to_string(n->toUInt64());
        return std::string(1, n->type()) + std::to_string(n->toInt64());
    }
    if (auto *d = dynamic_cast<const DataObject *>(object.get()))
        return "<" + d->value().toHex().toStdString() + ">";
    if (auto *a = dynamic_cast<const ArrayObject *>(object.get())) {
        std::string out = "[";
        for (size_t i = 0; i < a->count(); ++i)
            out += (i ? "," : "") + describe(a->element(i), depth + 1);
        return out + "]";
    }
    // Pairs keep their stored order, so an expected text must list the keys as the archive does.
    if (auto *m = dynamic_cast<const DictionaryObject *>(object.get())) {
        std::string out = "{";
        for (size_t i = 0; i < m->pairs().size(); ++i)
            out +=
                (i ? "," : "") + describe(m->keyAt(i), depth + 1) + ":" + describe(m->valueAt(i), depth + 1);
        return out + "}";
    }
    if (auto *v = dynamic_cast<const ValueObject *>(object.get())) {
        std::string out = "NSValue(" + v->group().type.toStdString();
        for (const Value &value : v->group().values)
            out += " " + describeValue('?', value, depth);
        return out + ")";
    }
    if (auto *g = dynamic_cast<const GenericObject *>(object.get())) {
        std::string out = g->className().toStdString() + "(";
        bool first = true;
        for (const Group &group : g->groups()) {
            out += (first ? "" : "; ") + group.type.toStdString() + ":";
            first = false;
            for (const Value &value : group.values)
                out += " " + describeValue('?', value, depth);
        }
        return out + ")";
    }
    // A class without a branch above shows its name but no content.
    return "?" + object->className().toStdString();
}

} // namespace archivetest
