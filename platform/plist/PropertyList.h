// Property lists (XML and binary) read into and written from platform::cf values.
#pragma once

#include "platform/cf/Values.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace platform::plist
{

enum class Format { Xml, Binary };

// Deeper documents are refused. The program's deepest lists are trees of notes, two levels to
// each of their up to 511 levels; the readers' recursion stays far from the stack's end.
inline constexpr int kMaxDepth = 1100;

// Parses XML (a leading UTF-8 byte-order mark is ignored) or binary property lists. Answers an owned value,
// or null with a reason in *errorText: malformed input, a node of a type that has no value here (UID), text
// that is not valid UTF-8, or nesting deeper than kMaxDepth.
cf::TypeRef createWithData(const QByteArray &data, Format *format = nullptr, QString *errorText = nullptr);

// Serialises a value made of strings, numbers, booleans, dates, data, arrays and dictionaries with string
// keys (written in sorted key order). False with a reason in *errorText for anything else.
bool createData(cf::TypeRef value, Format format, QByteArray *out, QString *errorText = nullptr);

} // namespace platform::plist
