// Text encodings by the platform's encoding numbers (the constants that files and settings of the
// program name), decoded strictly through iconv: bytes that do not form text in the encoding give
// no text at all, never a text with holes.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace platform::text
{

struct TextEncoding {
    quint32 number = 0; // the platform constant, kCFStringEncodingUTF8 = 0x08000100 and so on
    QString displayName;
    QByteArray iconvName; // empty when iconv has no converter for the encoding
};

inline constexpr quint32 kEncodingUTF16 = 0x0100;
inline constexpr quint32 kEncodingUTF8 = 0x08000100;

// The encodings that the delimited-text import offers, in their fixed order, each with the iconv
// converter that decodes it; an encoding for which iconv has no converter has an empty name.
const std::vector<TextEncoding> &delimitedTextEncodings();

// The system's 8-bit encoding: the locale's character set. The C locale's ASCII counts as UTF-8,
// of which it is a part and which Qt assumes for local text.
TextEncoding systemEncoding();
// Test seam: a character-set name to take in place of the locale's; empty restores the locale.
void setSystemCodesetForTesting(const QByteArray &codeset);

// The whole of bytes as text in the encoding named for iconv; nothing when the bytes do not
// decode (an invalid or incomplete sequence) or iconv has no such converter. A leading byte-order
// mark is not part of the text.
std::optional<QString> decodeText(const QByteArray &bytes, const QByteArray &iconvName);
bool canDecode(const QByteArray &iconvName);

// The encoding a byte-order mark at the start of bytes names (UTF-8: EF BB BF; UTF-16: FF FE or
// FE FF), or the system encoding.
TextEncoding encodingByByteOrderMark(const QByteArray &bytes);

// The text of a plain-text file: by its byte-order mark, else in the system encoding. Nothing when it
// does not decode, or when it holds a NUL character (no text file does; binary data often decodes).
std::optional<QString> decodePlainTextFile(const QByteArray &bytes);

} // namespace platform::text
