// Class names to decoding functions: the classes an unarchiver is willing to build.
#pragma once

#include "platform/archive/Object.h"

#include <QByteArray>
#include <QHash>

#include <functional>

namespace platform::archive
{

class Unarchiver;

// Decodes the object's groups (its class chain is already read) and answers the object, or
// null after calling coder.fail(). The archiver writes an object through its own
// classChain() and encodeWithCoder(), so registering the decoder completes a class.
using DecodeFunction = std::function<ObjectPtr(Unarchiver &coder, const ClassChainPtr &chain)>;

class ClassRegistry
{
  public:
    ClassRegistry() = default;

    // The Foundation value classes; objects of other classes decode to generic records.
    static const ClassRegistry &foundation();

    void registerClass(const QByteArray &name, DecodeFunction decode);
    const DecodeFunction *decoderFor(const QByteArray &name) const;

    // When off, an object of an unregistered class fails the decoding.
    void setAcceptsUnknownClasses(bool accepts) { m_acceptsUnknownClasses = accepts; }
    bool acceptsUnknownClasses() const { return m_acceptsUnknownClasses; }

  private:
    QHash<QByteArray, DecodeFunction> m_decoders;
    bool m_acceptsUnknownClasses = true;
};

} // namespace platform::archive
