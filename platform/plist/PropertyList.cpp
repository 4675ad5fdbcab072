/*
 * Converts between serialised property lists, XML or binary, and the program's own value objects,
 * with libplist doing the parsing and formatting. Reading goes from createWithData through a
 * nesting check made for the format found, then libplist's parser, then fromNode, which rebuilds
 * the tree as values. Writing goes the other way: toNode builds a libplist tree and createData
 * serialises it. Both tree walks are recursive, count their depth against kMaxDepth and give up as
 * a whole at the first element they cannot convert. The nesting checks have to come before the
 * parser, since it recurses on its input without asking them.
 */
#include "platform/plist/PropertyList.h"

#include <plist/plist.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <locale.h>
#include <memory>
#include <string>
#include <vector>

namespace platform::plist
{
namespace
{

using namespace platform::cf;

// plist_free frees a node with everything below it, so a PlistPtr may hold a root or a node not
// yet attached, but not one that a container already owns.
struct PlistDeleter {
    void operator()(plist_t node) const { plist_free(node); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

// libplist formats and parses reals with the C library; keep it away from the user's decimal comma.
class CLocaleScope
{
  public:
    CLocaleScope()
    {
        static locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
        // uselocale() switches the calling thread alone, so other threads keep the user's formats.
        // Scopes may nest, as each puts back what it found.
        m_previous = uselocale(c);
    }
    ~CLocaleScope() { uselocale(m_previous); }

  private:
    locale_t m_previous;
};

// Gives the complete XML document for the node, header included, or an empty array when libplist
// produces nothing.
QByteArray xmlOfNode(plist_t node)
{
    char *xml = nullptr;
    uint32_t length = 0;
    {
        CLocaleScope locale;
        plist_to_xml(node, &xml, &length);
    }
    QByteArray text(xml ? xml : "", xml ? static_cast<qsizetype>(length) : 0);
    if (xml)
        plist_to_xml_free(xml);
    return text;
}

// libplist keeps a date as a double but its getter and constructor squeeze it into 32-bit seconds and
// drop the sign of the fraction. Its binary form carries the double itself (marker 0x33 and eight
// big-endian bytes), so dates go through a one-object binary list in both directions.
constexpr std::size_t kBinaryHeaderSize = 8;

bool readDate(plist_t node, AbsoluteTime &time)
{
    // The copy is a root of its own, so the binary list made from it holds the date alone and its
    // object starts right after the 8-byte header.
    PlistPtr copy(plist_copy(node));
    char *bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(copy.get(), &bytes, &length);
    if (!bytes)
        return false;
    bool ok = false;
    // The header, the marker and the double take 8 + 1 + 8 = 17 bytes; with fewer, the loop below
    // would read past the buffer.
    if (length >= kBinaryHeaderSize + 9 && std::memcmp(bytes, "bplist00", kBinaryHeaderSize) == 0 &&
        static_cast<unsigned char>(bytes[kBinaryHeaderSize]) == 0x33) {
        std::uint64_t bits = 0;
        for (int i = 1; i <= 8; ++i)
            bits = (bits << 8) | static_cast<unsigned char>(bytes[kBinaryHeaderSize + i]);
        // The bits are copied, not converted: 0x3FF0000000000000 becomes the time 1.0.
        std::memcpy(&time, &bits, sizeof time);
        ok = true;
    }
    plist_to_bin_free(bytes);
    return ok;
}

plist_t makeDate(AbsoluteTime time)
{
    std::uint64_t bits = 0;
    std::memcpy(&bits, &time, sizeof bits);
    // "bplist00", the date object, a one-entry offset table, and the trailer (1-byte offsets and
    // references, one object, top object 0, offset table at 17).
    unsigned char list[kBinaryHeaderSize + 9 + 1 + 32] = {'b', 'p', 'l', 'i', 's', 't', '0', '0', 0x33};
    // The highest byte goes first. For the time 1.0 the bytes are 3F F0 and six zeros, at
    // positions 9 to 16, which readDate turns back into the same bits.
    for (int i = 0; i < 8; ++i)
        list[kBinaryHeaderSize + 1 + i] = static_cast<unsigned char>(bits >> (56 - 8 * i));
    list[17] = static_cast<unsigned char>(kBinaryHeaderSize);
    // The trailer follows the 17 bytes of header and date and the one byte of offset table. Its
    // counts are 8-byte big-endian numbers, so setting the last byte of each is enough; the bytes
    // not set are zero from the initialiser, which also makes object 0 the top.
    unsigned char *trailer = list + 18;
    trailer[6] = 1;
    trailer[7] = 1;
    trailer[15] = 1;  // object count
    trailer[31] = 17; // offset table offset
    plist_t node = nullptr;
    plist_from_bin(reinterpret_cast<const char *>(list), sizeof list, &node);
    if (node && plist_get_node_type(node) != PLIST_DATE) {
        plist_free(node);
        node = nullptr;
    }
    return node;
}

// Builds a scalar node from an XML fragment: the only way through libplist's API to integers above
// INT64_MAX, which its constructor would store as negative.
plist_t nodeFromXmlFragment(const std::string &element)
{
    // The element goes in unescaped, so callers must pass finished markup. The one caller passes
    // digits from std::to_string between its own tags.
    const std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\">" + element + "</plist>";
    plist_t node = nullptr;
    CLocaleScope locale;
    plist_from_xml(xml.data(), static_cast<uint32_t>(xml.size()), &node);
    return node;
}

// Returns a new value that the caller owns, or null with the reason in errorText. The node stays
// the property of its tree.
TypeRef fromNode(plist_t node, int depth, QString *errorText)
{
    auto fail = [&](const QString &why) -> TypeRef {
        // Written only while empty, so the first reason found is the one reported. The public
        // functions clear the text before they start.
        if (errorText && errorText->isEmpty())
            *errorText = why;
        return nullptr;
    };
    if (!node)
        return fail(QStringLiteral("missing node"));
    // The root has depth 0, so with a limit of 2 an element inside two arrays is accepted and an
    // element inside three is refused.
    if (depth > kMaxDepth)
        return fail(QStringLiteral("nesting deeper than %1 levels").arg(kMaxDepth));
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t value = 0;
        plist_get_bool_val(node, &value);
        return booleanFor(value != 0);
    }
    case PLIST_UINT: {
        uint64_t value = 0;
        plist_get_uint_val(node, &value);
        // Both -1 and 18446744073709551615 arrive here as 64 set bits. Values up to INT64_MAX are
        // clear without further help, so the costly XML text is made just for the larger ones:
        // "<integer>-1" yields a signed number, the other an unsigned one.
        if (value <= static_cast<uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return numberCreateInt64(static_cast<std::int64_t>(value));
        // The node keeps negative integers in two's complement; only its text tells them from large ones.
        if (xmlOfNode(node).contains("<integer>-"))
            return numberCreateInt64(static_cast<std::int64_t>(value));
        return numberCreateUInt64(value);
    }
    case PLIST_REAL: {
        double value = 0;
        plist_get_real_val(node, &value);
        return numberCreateDouble(value);
    }
    case PLIST_STRING:
    case PLIST_KEY: {
        uint64_t length = 0;
        const char *text = plist_get_string_ptr(node, &length);
        if (!text)
            text = "";
        // Checked before the cast to Index: a length above 2147483647 is refused instead of being
        // narrowed.
        if (length > static_cast<uint64_t>(std::numeric_limits<std::int32_t>::max()))
            return fail(QStringLiteral("string too long"));
        TypeRef s = stringCreateWithBytes(text, static_cast<Index>(length), kStringEncodingUTF8);
        return s ? s : fail(QStringLiteral("string is not valid UTF-8"));
    }
    case PLIST_DATA: {
        uint64_t length = 0;
        const char *bytes = plist_get_data_ptr(node, &length);
        if (length > static_cast<uint64_t>(std::numeric_limits<std::int32_t>::max()))
            return fail(QStringLiteral("data too long"));
        return dataCreate(bytes, static_cast<Index>(length));
    }
    case PLIST_DATE: {
        AbsoluteTime time = 0;
        if (!readDate(node, time))
            return fail(QStringLiteral("unreadable date"));
        return dateCreate(time);
    }
    case PLIST_ARRAY: {
        Owned<MutableArrayRef> array(arrayCreateMutable());
        const uint32_t count = plist_array_get_size(node);
        for (uint32_t i = 0; i < count; ++i) {
            // The node from plist_array_get_item still belongs to the array and must not be freed
            // here. An element that fails ends the whole conversion, and the Owned array gives up
            // what it had gathered.
            Owned<TypeRef> item(fromNode(plist_array_get_item(node, i), depth + 1, errorText));
            if (!item)
                return nullptr;
            arrayAppendValue(array.get(), item.get());
        }
        return array.take();
    }
    case PLIST_DICT: {
        Owned<MutableDictionaryRef> dictionary(dictionaryCreateMutable());
        plist_dict_iter iter = nullptr;
        // The iterator is ours to free, so every way out of the loop below has to do it, the early
        // returns included.
        plist_dict_new_iter(node, &iter);
        if (!iter)
            return fail(QStringLiteral("unreadable dictionary"));
        for (;;) {
            char *key = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(node, iter, &key, &value);
            // A null value marks the end of the dictionary. The key is a copy made for us and
            // freed on each round, while the value remains the dictionary's.
            if (!value) {
                free(key);
                break;
            }
            Owned<TypeRef> keyString(stringCreateWithCString(key ? key : "", kStringEncodingUTF8));
            free(key);
            if (!keyString) {
                free(iter);
                return fail(QStringLiteral("dictionary key is not valid UTF-8"));
            }
            Owned<TypeRef> item(fromNode(value, depth + 1, errorText));
            if (!item) {
                free(iter);
                return nullptr;
            }
            dictionarySetValue(dictionary.get(), keyString.get(), item.get());
        }
        free(iter);
        return dictionary.take();
    }
    default:
        return fail(QStringLiteral("unsupported node type"));
    }
}

// Returns a node without a parent that the caller must free or attach, or null. A null result may
// come without a reason, for a type or number kind not handled here; createData then supplies a
// general one.
plist_t toNode(TypeRef value, int depth, QString *errorText)
{
    auto fail = [&](const QString &why) -> plist_t {
        if (errorText && errorText->isEmpty())
            *errorText = why;
        return nullptr;
    };
    if (!value)
        return fail(QStringLiteral("null value"));
    if (depth > kMaxDepth)
        return fail(QStringLiteral("nesting deeper than %1 levels").arg(kMaxDepth));
    switch (value->typeId()) {
    case TypeId::String: {
        const QByteArray utf8 = static_cast<StringRef>(value)->text.toUtf8();
        // plist_new_string takes a C string, so "ab", NUL, "cd" would be stored as "ab"; refusing
        // it avoids the silent loss.
        if (utf8.contains('\0'))
            return fail(QStringLiteral("string holds a NUL character"));
        return plist_new_string(utf8.constData());
    }
    case TypeId::Number: {
        auto number = static_cast<NumberRef>(value);
        switch (number->kind) {
        case NumberObject::Kind::Integer:
            // The cast keeps the two's complement bits, so -1 goes in as 64 set bits and libplist
            // takes it as negative. Unsigned values need the XML way below because the same bits
            // would be read as -1.
            return plist_new_uint(static_cast<uint64_t>(number->integer));
        case NumberObject::Kind::UnsignedInteger:
            return nodeFromXmlFragment("<integer>" + std::to_string(number->unsignedValue) + "</integer>");
        case NumberObject::Kind::Real:
            return plist_new_real(number->real);
        }
        return nullptr;
    }
    case TypeId::Boolean:
        return plist_new_bool(booleanGetValue(static_cast<BooleanRef>(value)) ? 1 : 0);
    case TypeId::Date: {
        plist_t node = makeDate(dateGetAbsoluteTime(static_cast<DateRef>(value)));
        return node ? node : fail(QStringLiteral("date out of range"));
    }
    case TypeId::Data: {
        auto data = static_cast<DataRef>(value);
        return plist_new_data(reinterpret_cast<const char *>(data->bytes()),
                              static_cast<uint64_t>(data->length()));
    }
    case TypeId::Array: {
        // Held by the smart pointer while it fills, so an early return frees the array with the
        // children already appended.
        PlistPtr array(plist_new_array());
        for (TypeRef item : static_cast<ArrayRef>(value)->items) {
            plist_t child = toNode(item, depth + 1, errorText);
            if (!child)
                return nullptr;
            // From here the array owns the child, which must not be freed separately.
            plist_array_append_item(array.get(), child);
        }
        return array.release();
    }
    case TypeId::Dictionary: {
        auto dictionary = static_cast<DictionaryRef>(value);
        std::vector<std::pair<QString, TypeRef>> entries;
        entries.reserve(dictionary->entries.size());
        for (const auto &[key, item] : dictionary->entries) {
            if (!isString(key))
                return fail(QStringLiteral("dictionary key is not a string"));
            entries.emplace_back(static_cast<StringRef>(key)->text, item);
        }
        // Sorted so that the order of the keys in the output depends on the keys alone. The
        // comparison goes by UTF-16 code units: "b", "a" and "B" are written as B, a, b.
        std::sort(entries.begin(), entries.end(),
                  [](const auto &a, const auto &b) { return a.first < b.first; });
        PlistPtr node(plist_new_dict());
        for (const auto &[key, item] : entries) {
            const QByteArray utf8 = key.toUtf8();
            // A key is also passed as a C string. Cut at the NUL, two different keys could become
            // the same one and the later would replace the earlier.
            if (utf8.contains('\0'))
                return fail(QStringLiteral("dictionary key holds a NUL character"));
            plist_t child = toNode(item, depth + 1, errorText);
            if (!child)
                return nullptr;
            plist_dict_set_item(node.get(), utf8.constData(), child);
        }
        return node.release();
    }
    }
    return nullptr;
}

// libplist's XML reader recurses once per open container; refuse deep documents before it sees them.
bool xmlDepthWithin(const QByteArray &xml, int limit)
{
    // Counts open array and dict tags by looking at each '<', without building anything. With a
    // limit of 2, an array in a dict in an array brings the depth to 3 and ends the scan.
    int depth = 0;
    const char *p = xml.constData();
    const char *end = p + xml.size();
    while ((p = static_cast<const char *>(std::memchr(p, '<', static_cast<std::size_t>(end - p)))) !=
           nullptr) {
        ++p;
        const bool closing = p < end && *p == '/';
        const char *name = closing ? p + 1 : p;
        auto is = [&](const char *tag) {
            const std::size_t n = std::strlen(tag);
            // The name has to be followed by a tag end or white space, so "arrays" does not pass
            // for "array". The length test comes first and keeps name[n] inside the text.
            return static_cast<std::size_t>(end - name) > n && std::memcmp(name, tag, n) == 0 &&
                   (name[n] == '>' || name[n] == '/' || name[n] == ' ' || name[n] == '\t' ||
                    name[n] == '\n' || name[n] == '\r');
        };
        if (!is("array") && !is("dict"))
            continue;
        const char *gt =
            static_cast<const char *>(std::memchr(name, '>', static_cast<std::size_t>(end - name)));
        // An empty container written as <array/> has no closing tag, so counting it as open would
        // leave the depth one too high.
        const bool selfClosing = gt && gt > name && gt[-1] == '/';
        if (closing)
            --depth;
        else if (!selfClosing && ++depth > limit)
            return false;
    }
    return true;
}

// libplist's binary reader also recurses once per container level, and gives up the stack long before it
// runs out of objects; measure the nesting first, without recursion. Containers shared by several parents
// are measured once. Answers false for deeper nesting, reference cycles and references out of range.
// The reader also builds a shared container anew for every reference to it, so a few hundred bytes of
// arrays that each refer twice to the next would unfold into more nodes than memory holds; the unfolded
// node count is bounded as well. A list without shared containers unfolds into one node per reference,
// which its bytes already bound.
bool binaryDepthWithin(const QByteArray &bytes, int limit)
{
    // Walks the object graph depth first with a stack of its own and measures each object once its
    // children are done: scalars and empty containers have height 0, a container one more than its
    // tallest child. An array holding an array that holds a number has height 2.
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.constData());
    const std::uint64_t size = static_cast<std::uint64_t>(bytes.size());
    constexpr std::uint64_t kTrailerSize = 32;
    if (size < 8 + kTrailerSize)
        return false;
    // Reads a big-endian number of 1 to 8 bytes: 01 02 gives 258. Testing at against size first
    // keeps the subtraction from wrapping, which at + width might do for a huge offset.
    auto readBE = [&](std::uint64_t at, unsigned width, std::uint64_t &value) {
        if (width == 0 || width > 8 || at > size || size - at < width)
            return false;
        value = 0;
        for (unsigned i = 0; i < width; ++i)
            value = (value << 8) | data[at + i];
        return true;
    };
    // A list of 1000 bytes may unfold into 8000 nodes. The size fits in 32 bits, as createWithData
    // has checked, so the product cannot overflow.
    const std::uint64_t maxUnfoldedNodes = 8 * size;
    const unsigned char *trailer = data + size - kTrailerSize;
    const unsigned offsetSize = trailer[6];
    const unsigned refSize = trailer[7];
    std::uint64_t objectCount = 0, top = 0, tableOffset = 0;
    // These three reads cannot fail, as the size test above guarantees a whole trailer.
    readBE(size - kTrailerSize + 8, 8, objectCount);
    readBE(size - kTrailerSize + 16, 8, top);
    readBE(size - kTrailerSize + 24, 8, tableOffset);
    // Dividing the space left avoids the overflow that objectCount * offsetSize could bring. Once
    // this holds, the table entry of any object below objectCount lies within the bytes, and
    // objectCount is no larger than the file, which bounds the two vectors allocated later.
    if (offsetSize == 0 || offsetSize > 8 || refSize == 0 || refSize > 8 || objectCount == 0 ||
        top >= objectCount || tableOffset >= size || objectCount > (size - tableOffset) / offsetSize)
        return false;

    // libplist hands dictionary keys out as C strings and stops the process on one that is no string or
    // holds a NUL character, so such keys are refused here: an ASCII or UTF-16 string object, within the
    // bytes, without a NUL.
    auto keyIsPlainString = [&](std::uint64_t object) {
        std::uint64_t offset = 0;
        if (object >= objectCount || !readBE(tableOffset + object * offsetSize, offsetSize, offset) ||
            offset >= size)
            return false;
        const unsigned marker = data[offset];
        const unsigned type = marker >> 4;
        if (type != 0x5 && type != 0x6)
            return false;
        // The low half of the marker is the length, with 0x0F meaning that an integer object with
        // the real length follows. 53 starts a string of 3 characters; 5F 10 14 gives a width of 1
        // byte and a length of 20.
        std::uint64_t length = marker & 0x0F;
        std::uint64_t at = offset + 1;
        if (length == 0x0F) {
            if (at >= size || (data[at] >> 4) != 0x1 || (data[at] & 0x0F) > 3)
                return false;
            const unsigned width = 1u << (data[at] & 0x0F);
            if (!readBE(at + 1, width, length))
                return false;
            at += 1 + width;
        }
        const unsigned unit = type == 0x5 ? 1 : 2;
        if (at > size || length > (size - at) / unit)
            return false;
        for (std::uint64_t i = 0; i < length; ++i) {
            const unsigned char *c = data + at + i * unit;
            // A UTF-16 unit is NUL only when both bytes are zero: 00 41 is the letter A and
            // passes.
            if (c[0] == 0 && (unit == 1 || c[1] == 0))
                return false;
        }
        return true;
    };

    // The references of a container object, or none for any other object.
    struct Children {
        std::uint64_t first = 0;
        std::uint64_t count = 0;
        std::uint64_t keys = 0;
    };
    // Leaves children empty for an object that is no container. Malformed input clears valid
    // instead of returning an error, so the main loop has to look at it before it uses the frame.
    auto childrenOf = [&](std::uint64_t object, Children &children, bool &valid) {
        children = Children();
        std::uint64_t offset = 0;
        if (!readBE(tableOffset + object * offsetSize, offsetSize, offset) || offset >= size) {
            valid = false;
            return;
        }
        const unsigned marker = data[offset];
        const unsigned type = marker >> 4;
        if (type != 0xA && type != 0xC && type != 0xD)
            return;
        std::uint64_t count = marker & 0x0F;
        std::uint64_t at = offset + 1;
        if (count == 0x0F) {
            if (at >= size || (data[at] >> 4) != 0x1 || (data[at] & 0x0F) > 3) {
                valid = false;
                return;
            }
            const unsigned width = 1u << (data[at] & 0x0F);
            if (!readBE(at + 1, width, count)) {
                valid = false;
                return;
            }
            at += 1 + width;
        }
        if (type == 0xD) {
            // Keys are strings; only the values can nest.
            if (count > (size - std::min(at, size)) / refSize / 2) {
                valid = false;
                return;
            }
            for (std::uint64_t i = 0; i < count; ++i) {
                std::uint64_t key = 0;
                readBE(at + i * refSize, refSize, key);
                if (!keyIsPlainString(key)) {
                    valid = false;
                    return;
                }
            }
            // The key references come first and the value references after them. With two entries
            // and 1-byte references, keys sit at offset+1 and offset+2, so first becomes offset+3.
            at += count * refSize;
            children.keys = count;
        }
        if (count > (size - std::min(at, size)) / refSize) {
            valid = false;
            return;
        }
        children.first = at;
        children.count = count;
    };

    // An object marked -2 is still on the stack and thus an ancestor of the one being read, which
    // is how a cycle shows itself.
    std::vector<std::int32_t> height(objectCount, -1);   // -1 not seen, -2 being measured
    std::vector<std::uint64_t> unfolded(objectCount, 0); // nodes the object unfolds into, once measured
    struct Frame {
        std::uint64_t object;
        Children children;
        std::uint64_t next;
        std::int32_t tallest;
        std::uint64_t nodes;
    };
    std::vector<Frame> stack;
    bool valid = true;
    auto push = [&](std::uint64_t object) {
        // An object counts as one node, plus one for each key; the nodes of its children are added
        // as they are measured. In a chain of arrays that each hold the next one twice, the counts
        // run 1, 3, 7, 15 and so on.
        Frame frame{object, {}, 0, 0, 1};
        childrenOf(object, frame.children, valid);
        frame.nodes += frame.children.keys;
        height[object] = -2;
        stack.push_back(frame);
    };
    // Adds a measured child's nodes to its parent; false once the parent alone unfolds too far. Every
    // sum stays below twice the bound, so nothing overflows.
    auto addNodes = [&](Frame &parent, std::uint64_t nodes) {
        parent.nodes += nodes;
        return parent.nodes <= maxUnfoldedNodes;
    };
    push(top);
    while (valid && !stack.empty()) {
        Frame &frame = stack.back();
        if (frame.next == frame.children.count) {
            const std::int32_t h = frame.children.count ? frame.tallest + 1 : 0;
            height[frame.object] = h;
            unfolded[frame.object] = frame.nodes;
            // Copied out because pop_back() ends the life of frame.
            const std::uint64_t nodes = frame.nodes;
            stack.pop_back();
            // The height is tested here as well as the stack size below: a shared child measured
            // earlier adds its height without being pushed again, so the stack may stay short
            // while the nesting is deep.
            if (h > limit || nodes > maxUnfoldedNodes)
                return false;
            if (!stack.empty()) {
                stack.back().tallest = std::max(stack.back().tallest, h);
                if (!addNodes(stack.back(), nodes))
                    return false;
            }
            continue;
        }
        std::uint64_t child = 0;
        readBE(frame.children.first + frame.next * refSize, refSize, child);
        // Advanced before the push at the end of the loop, which may reallocate the stack and
        // leave frame dangling; frame must not be used after it.
        ++frame.next;
        if (child >= objectCount)
            return false;
        if (height[child] == -2)
            return false; // a cycle
        // Already measured through another parent. Its height and node count are reused, so the
        // walk stays short even where the unfolded tree would be huge.
        if (height[child] >= 0) {
            frame.tallest = std::max(frame.tallest, height[child]);
            if (!addNodes(frame, unfolded[child]))
                return false;
            continue;
        }
        // The stack may hold limit + 1 frames, the root being at depth 0. With a limit of 2, a
        // fourth frame is refused.
        if (static_cast<int>(stack.size()) > limit)
            return false;
        push(child);
    }
    return valid;
}

} // namespace

// The caller owns the result. On failure it is null, the reason is in errorText if one was passed,
// and format is left as it was.
cf::TypeRef createWithData(const QByteArray &data, Format *format, QString *errorText)
{
    QString localError;
    QString *why = errorText ? errorText : &localError;
    why->clear();
    QByteArray bytes = data;
    // A UTF-8 byte order mark is dropped so that the format test sees the real first bytes. The
    // removal works on our own QByteArray and leaves the caller's unchanged.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    if (bytes.isEmpty()) {
        *why = QStringLiteral("empty property list");
        return nullptr;
    }
    // libplist takes 32-bit lengths; without this test the casts below would cut a larger size
    // down to its low 32 bits.
    if (static_cast<quint64>(bytes.size()) > std::numeric_limits<uint32_t>::max()) {
        *why = QStringLiteral("property list too large");
        return nullptr;
    }
    plist_t root = nullptr;
    const bool binary = plist_is_binary(bytes.constData(), static_cast<uint32_t>(bytes.size()));
    {
        CLocaleScope locale;
        if (binary) {
            if (!binaryDepthWithin(bytes, kMaxDepth)) {
                *why = QStringLiteral("malformed binary property list or nesting deeper than %1 levels")
                           .arg(kMaxDepth);
                return nullptr;
            }
            plist_from_bin(bytes.constData(), static_cast<uint32_t>(bytes.size()), &root);
        } else {
            if (!xmlDepthWithin(bytes, kMaxDepth)) {
                *why = QStringLiteral("nesting deeper than %1 levels").arg(kMaxDepth);
                return nullptr;
            }
            plist_from_xml(bytes.constData(), static_cast<uint32_t>(bytes.size()), &root);
        }
    }
    if (!root) {
        *why = QStringLiteral("malformed property list");
        return nullptr;
    }
    // Frees the parsed tree on return, after fromNode has built the values from it.
    PlistPtr owner(root);
    TypeRef value = fromNode(root, 0, why);
    if (value && format)
        *format = binary ? Format::Binary : Format::Xml;
    return value;
}

// Assigns out only after libplist has delivered the bytes, so a failure leaves the caller's array
// as it was.
bool createData(cf::TypeRef value, Format format, QByteArray *out, QString *errorText)
{
    QString localError;
    QString *why = errorText ? errorText : &localError;
    why->clear();
    PlistPtr root(toNode(value, 0, why));
    if (!root) {
        if (why->isEmpty())
            *why = QStringLiteral("value cannot be written");
        return false;
    }
    char *bytes = nullptr;
    uint32_t length = 0;
    {
        CLocaleScope locale;
        if (format == Format::Binary)
            plist_to_bin(root.get(), &bytes, &length);
        else
            plist_to_xml(root.get(), &bytes, &length);
    }
    if (!bytes) {
        *why = QStringLiteral("serialisation failed");
        return false;
    }
    *out = QByteArray(bytes, static_cast<qsizetype>(length));
    // The bytes were copied into out above; libplist's buffer goes back through the free function
    // that belongs to the serialiser used.
    if (format == Format::Binary)
        plist_to_bin_free(bytes);
    else
        plist_to_xml_free(bytes);
    return true;
}

} // namespace platform::plist
