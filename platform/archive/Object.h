// Base of everything that can stand as an object in a typedstream archive.
#pragma once

#include <QByteArray>

#include <memory>
#include <vector>

namespace platform::archive
{

class Archiver;

struct ClassInfo {
    QByteArray name;
    qint64 version = 0;
};

// Most derived class first, the root class last; the names are part of the file format.
using ClassChain = std::vector<ClassInfo>;
using ClassChainPtr = std::shared_ptr<const ClassChain>;

class Object
{
  public:
    virtual ~Object() = default;
    virtual const ClassChain &classChain() const = 0;
    // Writes the object's groups; the archiver has already written its class chain.
    virtual void encodeWithCoder(Archiver &coder) const = 0;

    const QByteArray &className() const { return classChain().front().name; }
};

using ObjectPtr = std::shared_ptr<Object>;

} // namespace platform::archive
