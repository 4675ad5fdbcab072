// An object whose encoding the test chooses, archived under the class name "Probe".
#pragma once

#include "platform/archive/Archiver.h"
#include "platform/archive/Object.h"

#include <functional>

namespace archivetest
{

class Probe : public platform::archive::Object
{
  public:
    explicit Probe(std::function<void(platform::archive::Archiver &)> encode) : m_encode(std::move(encode)) {}
    const platform::archive::ClassChain &classChain() const override
    {
        static const platform::archive::ClassChain chain{{"Probe", 0}, {"NSObject", 0}};
        return chain;
    }
    void encodeWithCoder(platform::archive::Archiver &coder) const override { m_encode(coder); }

  private:
    std::function<void(platform::archive::Archiver &)> m_encode;
};

} // namespace archivetest
