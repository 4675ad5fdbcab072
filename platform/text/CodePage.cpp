/*
 * Converts bytes in legacy code pages to UTF-16, using a built-in table for Windows-1252 and iconv
 * for other pages. A charset number is mapped to a code page, which selects an iconv converter
 * that the decoder opens on first use and caches. Pages without a converter fall back to the 1252
 * table, so decoding yields text in every case. The lead-byte tests tell a caller which bytes
 * belong together before it hands over a run. Descriptors and their map change during decoding, so
 * one decoder serves one thread at a time.
 */
#include "platform/text/CodePage.h"

#include <iconv.h>

#include <cerrno>

namespace platform::text
{

namespace
{

// Null sends the decoder to its 1252 fallback. The Mac pages 10001, 10002, 10003 and 10008 use the
// same converters as 932, 950, 949 and 936.
const char *iconvNameOf(int codePage)
{
    switch (codePage) {
    case 437:
        return "CP437";
    case 850:
        return "CP850";
    case 874:
        return "CP874";
    case 932:
        return "CP932";
    case 936:
        return "GBK";
    case 949:
        return "CP949";
    case 950:
        return "BIG5";
    case 1250:
        return "CP1250";
    case 1251:
        return "CP1251";
    case 1252:
        return "CP1252";
    case 1253:
        return "CP1253";
    case 1254:
        return "CP1254";
    case 1255:
        return "CP1255";
    case 1256:
        return "CP1256";
    case 1257:
        return "CP1257";
    case 1258:
        return "CP1258";
    case 1361:
        return "JOHAB";
    case 10000:
        return "MACINTOSH";
    case 10001:
        return "CP932";
    case 10002:
        return "BIG5";
    case 10003:
        return "CP949";
    case 10007:
        return "MAC-CYRILLIC";
    case 10008:
        return "GBK";
    case 10029:
        return "MAC-CENTRALEUROPE";
    case 20127:
        return "ASCII";
    case 28591:
        return "ISO-8859-1";
    case 65001:
        return "UTF-8";
    default:
        return nullptr;
    }
}

// Windows-1252 bytes 0x80-0x9F; the rest of its upper half is Latin-1.
constexpr char16_t kCp1252High[32] = {0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD,
                                      0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

void decodeCp1252(const QByteArray &bytes, QString &out)
{
    for (char c : bytes) {
        // Where char is signed, 0x80 would be negative and miss the table range. As unsigned it
        // gives index 0, U+20AC; the undefined bytes, such as 0x81, give U+FFFD.
        const auto b = static_cast<unsigned char>(c);
        out.append(QChar(b >= 0x80 && b < 0xA0 ? kCp1252High[b - 0x80] : char16_t(b)));
    }
}

} // namespace

// Every page returned here other than 0 has a name in iconvNameOf; a new charset needs its page
// there too, or its text is read as 1252.
int codePageOfCharset(int charset)
{
    switch (charset) {
    case 0:
        return 1252;
    case 2:
        return 1252; // symbol fonts: the bytes are glyph numbers; keep them readable
    // The platform numbers Mac charsets as 77 plus the script code.
    case 77:
        return 10000;
    case 78:
        return 10001;
    case 79:
        return 10002;
    case 80:
        return 10003;
    case 84:
        return 10007;
    case 102:
        return 10008;
    case 128:
        return 932;
    case 129:
        return 949;
    case 130:
        return 1361;
    case 134:
        return 936;
    case 136:
        return 950;
    case 161:
        return 1253;
    case 162:
        return 1254;
    case 163:
        return 1258;
    case 177:
        return 1255;
    case 178:
        return 1256;
    case 186:
        return 1257;
    case 204:
        return 1251;
    case 222:
        return 874;
    case 238:
        return 1250;
    case 254:
        return 437;
    case 255:
        return 850;
    default:
        return 0;
    }
}

// Lists the same pages as isLeadByte, and the two must stay in step. UTF-8 is left out because its
// sequences are not simple pairs.
bool isDoubleByteCodePage(int codePage)
{
    switch (codePage) {
    case 932:
    case 936:
    case 949:
    case 950:
    case 1361:
    case 10001:
    case 10002:
    case 10003:
    case 10008:
        return true;
    default:
        return false;
    }
}

bool isLeadByte(int codePage, unsigned char b)
{
    switch (codePage) {
    case 932:
    case 10001:
        // The gap from 0xA0 to 0xDF holds single-byte katakana, so 0xB1 stands alone here but
        // starts a pair in 936.
        return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    case 1361:
        return (b >= 0x84 && b <= 0xD3) || (b >= 0xD8 && b <= 0xF9);
    case 936:
    case 949:
    case 950:
    case 10002:
    case 10003:
    case 10008:
        return b >= 0x81 && b <= 0xFE;
    default:
        return false;
    }
}

bool encodeCp1252(char16_t unit, unsigned char &byte)
{
    if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF)) {
        byte = static_cast<unsigned char>(unit);
        return true;
    }
    for (int i = 0; i < 32; ++i) {
        // U+FFFD only marks holes in the table; without this test it would be encoded as 0x81. A
        // match gives its index plus 0x80, so U+2014 at index 23 becomes 0x97. When nothing
        // matches, the output byte is left as it was.
        if (kCp1252High[i] == unit && unit != 0xFFFD) {
            byte = static_cast<unsigned char>(0x80 + i);
            return true;
        }
    }
    return false;
}

CodePageDecoder::~CodePageDecoder()
{
    for (auto &[page, cd] : m_descriptors)
        if (cd)
            iconv_close(static_cast<iconv_t>(cd));
}

// A failed opening is cached as null as well, so an unsupported page is tried only once. The
// little-endian target is named explicitly because iconv then writes no byte-order mark into the
// text.
void *CodePageDecoder::descriptorFor(int codePage)
{
    auto it = m_descriptors.find(codePage);
    if (it != m_descriptors.end())
        return it->second;
    void *cd = nullptr;
    if (const char *name = iconvNameOf(codePage)) {
        iconv_t opened = iconv_open("UTF-16LE", name);
        if (opened != reinterpret_cast<iconv_t>(-1))
            cd = opened;
    }
    m_descriptors.emplace(codePage, cd);
    return cd;
}

// Appends to the output and keeps no state between calls. A pair split over two calls is therefore
// lost: its lead byte becomes U+FFFD and its second byte is read on its own.
void CodePageDecoder::decode(int codePage, const QByteArray &bytes, QString &out)
{
    if (bytes.isEmpty())
        return;
    if (codePage == 1252 || codePage == 0) {
        decodeCp1252(bytes, out);
        return;
    }
    auto cd = static_cast<iconv_t>(descriptorFor(codePage));
    if (!cd) {
        decodeCp1252(bytes, out); // an unknown code page: better readable Latin text than nothing
        return;
    }
    // The descriptor is reused, so this returns it to its initial state before a new run.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    QByteArray buffer(bytes.size() * 4 + 8, Qt::Uninitialized);
    char *in = const_cast<char *>(bytes.constData());
    size_t inLeft = static_cast<size_t>(bytes.size());
    while (inLeft > 0) {
        char *outPtr = buffer.data();
        size_t outLeft = static_cast<size_t>(buffer.size());
        const size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        const auto produced = static_cast<qsizetype>(buffer.size() - static_cast<qsizetype>(outLeft));
        // Done before the result is checked, because text converted ahead of a bad byte or a full
        // buffer is already in the buffer.
        out.append(reinterpret_cast<const QChar *>(buffer.constData()), produced / 2);
        if (rc != static_cast<size_t>(-1))
            break;
        // iconv has advanced the input past what it converted, so the next round refills the
        // buffer from its start.
        if (errno == E2BIG)
            continue;
        // EILSEQ or EINVAL (a lead byte at the end): one replacement per bad byte, then go on.
        out.append(QChar(0xFFFD));
        // Stepping over the byte is what lets the loop end. In 932 the bytes 0x41 0x81 give "A",
        // then U+FFFD for the lone lead byte, and no input remains.
        ++in;
        --inLeft;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
}

} // namespace platform::text
