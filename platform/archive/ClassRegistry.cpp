/*
 * Maps archived class names to decode functions and hands out one shared registry, filled with the
 * Foundation decoders on first use.
 */
#include "platform/archive/ClassRegistry.h"

#include "platform/archive/Foundation.h"

namespace platform::archive
{

const ClassRegistry &ClassRegistry::foundation()
{
    static const ClassRegistry registry = [] {
        ClassRegistry r;
        registerFoundationClasses(r);
        return r;
    }();
    return registry;
}

void ClassRegistry::registerClass(const QByteArray &name, DecodeFunction decode)
{
    m_decoders.insert(name, std::move(decode));
}

const DecodeFunction *ClassRegistry::decoderFor(const QByteArray &name) const
{
    const auto it = m_decoders.constFind(name);
    // Points into the hash, so a later registerClass may invalidate it.
    return it == m_decoders.constEnd() ? nullptr : &*it;
}

} // namespace platform::archive
