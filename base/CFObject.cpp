#include "base/CFObject.h"

#include <cstdlib>
#include <cstring>

namespace cf = platform::cf;

namespace oxel
{

CFObject::CFObject(const CFObject &other) : m_ref(cf::retain(other.m_ref))
{
}

CFObject &CFObject::operator=(const CFObject &other)
{
    if (m_ref == other.m_ref)
        return *this;
    cf::TypeRef previous = m_ref;
    m_ref = cf::retain(other.m_ref);
    cf::release(previous);
    return *this;
}

CFObject::~CFObject()
{
    cf::release(m_ref);
}

bool CFObject::isEqual(const CFObject &other) const
{
    if (!m_ref || !other.m_ref)
        return !m_ref && !other.m_ref;
    return cf::equal(m_ref, other.m_ref);
}

bool CFObject::isLess(const CFObject &other) const
{
    if (!m_ref)
        return other.m_ref != nullptr;
    if (!other.m_ref)
        return false;
    const cf::HashCode mine = cf::hash(m_ref);
    const cf::HashCode theirs = cf::hash(other.m_ref);
    if (mine != theirs)
        return mine < theirs;
    // Ordering unequal values of one hash by content (not by address) keeps the order a strict weak
    // ordering: two separately made equal values can never both be less than a third one.
    return cf::compareValues(m_ref, other.m_ref) < 0;
}

String::String(const QString &text) : CFObject(text.isNull() ? nullptr : cf::stringCreateWithQString(text))
{
}

String::String(const char *bytes, CFStringEncoding encoding)
    : CFObject(cf::stringCreateWithCString(bytes, encoding))
{
}

String::String(const String &format, va_list arguments)
    : CFObject(cf::stringCreateWithFormatAndArguments(format.stringRef(), arguments))
{
}

String String::retaining(cf::StringRef borrowed)
{
    return String(static_cast<cf::StringRef>(cf::retain(borrowed)));
}

String::~String() = default;

QString String::toNSString() const
{
    return m_ref ? cf::stringToQString(stringRef()) : QString();
}

String String::operator+(const String &other) const
{
    MutableString sum(*this, 0);
    sum.append(other);
    return sum;
}

boost::shared_array<char> String::utf8() const
{
    Data bytes(cf::stringCreateExternalRepresentation(stringRef(), cf::kStringEncodingUTF8, 0));
    if (bytes.isNull())
        return {};
    const CFIndex length = bytes.length();
    boost::shared_array<char> text(new char[static_cast<std::size_t>(length) + 1]);
    if (length > 0)
        std::memcpy(text.get(), bytes.bytePtr(), static_cast<std::size_t>(length));
    text[length] = '\0';
    return text;
}

MutableString::MutableString(const String &source, CFIndex capacity)
    : String(static_cast<cf::StringRef>(cf::stringCreateMutableCopy(source.stringRef(), capacity)))
{
}

MutableString::~MutableString() = default;

MutableString &MutableString::append(const String &other)
{
    // Every MutableString holds a string it made itself as a mutable copy.
    cf::stringAppend(const_cast<cf::MutableStringRef>(stringRef()), other.stringRef());
    return *this;
}

Data::Data(const void *bytes, CFIndex length, bool takeOwnership)
    : CFObject(takeOwnership ? cf::dataCreateWithBytesNoCopy(bytes, length, cf::Deallocator::Free)
                             : cf::dataCreate(bytes, length)),
      m_fromBytes(1)
{
    // Bytes handed over are ours to free even when no data could be made of them.
    if (!m_ref && takeOwnership)
        std::free(const_cast<void *>(bytes));
}

Data::~Data() = default;

const std::uint8_t *Data::bytePtr() const
{
    return cf::dataGetBytePtr(dataRef());
}

CFIndex Data::length() const
{
    return cf::dataGetLength(dataRef());
}

} // namespace oxel
