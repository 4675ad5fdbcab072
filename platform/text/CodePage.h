// Byte-to-text decoding for the code pages RTF names (\ansicpg, \fcharset, \cpg), through iconv.
#pragma once

#include <QByteArray>
#include <QString>

#include <map>

namespace platform::text
{

// The Windows/Mac code page number that an RTF \fcharset value stands for; 0 when the charset
// says nothing of its own (the document's \ansicpg applies).
int codePageOfCharset(int charset);

// True when the code page combines a lead byte with the byte after it.
bool isDoubleByteCodePage(int codePage);
bool isLeadByte(int codePage, unsigned char byte);

// Decodes byte runs; keeps one iconv descriptor per code page for the life of the decoder.
// Bytes that do not decode become U+FFFD, one per byte, so nothing shifts and nothing aborts.
class CodePageDecoder
{
  public:
    CodePageDecoder() = default;
    CodePageDecoder(const CodePageDecoder &) = delete;
    CodePageDecoder &operator=(const CodePageDecoder &) = delete;
    ~CodePageDecoder();

    void decode(int codePage, const QByteArray &bytes, QString &out);

  private:
    void *descriptorFor(int codePage);
    std::map<int, void *> m_descriptors;
};

// Encodes one UTF-16 unit as a Windows-1252 byte; answers false when 1252 has no byte for it.
bool encodeCp1252(char16_t unit, unsigned char &byte);

} // namespace platform::text
