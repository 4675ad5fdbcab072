// Byte values of the typedstream wire form, shared by the writer and the reader.
#pragma once

#include <QtGlobal>

namespace platform::archive::wire
{

constexpr int streamerVersion = 4;
constexpr int signatureLength = 11;
constexpr char signatureLittle[] = "streamtyped";
constexpr char signatureBig[] = "typedstream";

constexpr quint8 tagInt16 = 0x81;
constexpr quint8 tagInt32 = 0x82;
constexpr quint8 tagReal = 0x83;
constexpr quint8 tagNew = 0x84;
constexpr quint8 tagNil = 0x85;
constexpr quint8 tagEndOfObject = 0x86;
constexpr quint8 tagInt64 = 0x87;

// Single-byte integers run from -110 to 127; the bytes below -110 are tags.
constexpr qint64 smallIntMin = -110;
// A reference to table entry i is written as the integer i - 110.
constexpr qint64 referenceBase = -110;

} // namespace platform::archive::wire
