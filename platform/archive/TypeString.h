// Walks an Objective-C type string as typedstream groups use it.
#pragma once

#include <QByteArrayView>

#include <functional>

namespace platform::archive
{

// Calls `atom` for each value the type string stands for, in stream order: a scalar code with
// count 1, or 'r' with count N for a char array [Nc]/[NC], which is stored as N raw bytes.
// Arrays of other types repeat their element; structs give their fields in order.
// Answers false for a malformed or unsupported type string or when `atom` answers false.
bool walkTypeString(QByteArrayView type, const std::function<bool(char code, qint64 count)> &atom);

// True for the scalar codes that a typed group can hold on its own.
bool isScalarCode(char code);

} // namespace platform::archive
