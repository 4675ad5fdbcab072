// Value classes that each own one reference of a platform::cf value: copying retains, destruction
// releases, and equality and a strict weak ordering make them usable as keys of ordered maps.
#pragma once

#include "platform/cf/Values.h"

#include <QString>

#include <boost/shared_array.hpp>

#include <cstdarg>
#include <cstdint>

namespace oxel
{

using CFIndex = platform::cf::Index;
using CFStringEncoding = platform::cf::StringEncoding;
inline constexpr CFStringEncoding kCFStringEncodingUTF8 = platform::cf::kStringEncodingUTF8;

class CFObject
{
  public:
    CFObject() = default;
    // Takes over a reference that the caller owns.
    explicit CFObject(platform::cf::TypeRef owned) : m_ref(owned) {}
    CFObject(const CFObject &other);
    CFObject &operator=(const CFObject &other);
    virtual ~CFObject();

    virtual bool isEqual(const CFObject &other) const;
    // Null first, then by hash; equal objects are never less than each other; among unequal objects with
    // equal hashes the contents decide, so that the order is the same for every copy of a value.
    virtual bool isLess(const CFObject &other) const;

    platform::cf::TypeRef cfRef() const { return m_ref; }
    bool isNull() const { return m_ref == nullptr; }

  protected:
    platform::cf::TypeRef m_ref = nullptr;
};

class String : public CFObject
{
  public:
    // A null string.
    String() = default;
    // An immutable copy of the text; null for a null QString.
    explicit String(const QString &text);
    // Null for a null pointer or bytes that are not valid in the encoding.
    String(const char *bytes, CFStringEncoding encoding);
    String(const String &format, va_list arguments);
    // Takes over a string reference that the caller owns.
    explicit String(platform::cf::StringRef owned) : CFObject(owned) {}
    // Wraps a reference that the caller keeps: retains it.
    static String retaining(platform::cf::StringRef borrowed);

    String(const String &) = default;
    String &operator=(const String &) = default;
    ~String() override;

    platform::cf::StringRef stringRef() const { return static_cast<platform::cf::StringRef>(m_ref); }
    // The text; a null QString for a null string.
    QString toNSString() const;
    // First + second in a new string; neither operand changes. A null first operand gives a null string.
    String operator+(const String &other) const;
    // The UTF-8 bytes and a terminating zero byte; a null array when there is no text to convert.
    boost::shared_array<char> utf8() const;
};

class MutableString : public String
{
  public:
    // A mutable copy; capacity 0 means no limit. Null when the source is null.
    MutableString(const String &source, CFIndex capacity);
    MutableString(const MutableString &) = default;
    MutableString &operator=(const MutableString &) = default;
    ~MutableString() override;

    MutableString &append(const String &other);
};

class Data : public CFObject
{
  public:
    // Over the caller's bytes. With takeOwnership the bytes must come from malloc and are freed when the
    // last copy goes; without it the bytes are copied, so that no copy of this object depends on them.
    Data(const void *bytes, CFIndex length, bool takeOwnership);
    // Takes over a data reference that the caller owns.
    explicit Data(platform::cf::DataRef owned) : CFObject(owned) {}
    Data(const Data &) = default;
    Data &operator=(const Data &) = default;
    ~Data() override;

    platform::cf::DataRef dataRef() const { return static_cast<platform::cf::DataRef>(m_ref); }
    const std::uint8_t *bytePtr() const;
    CFIndex length() const;
    bool madeFromBytes() const { return m_fromBytes != 0; }

  private:
    std::uint8_t m_fromBytes = 0;
};

} // namespace oxel
