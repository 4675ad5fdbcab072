#include "document/CipherRegistryProvider.h"

namespace cipherregistryprovider
{

namespace
{
CipherDictionary &registry()
{
    static CipherDictionary dictionary;
    return dictionary;
}
} // namespace

const CipherDictionary &cipherDictionary()
{
    return registry();
}

void setCipherDictionary(CipherDictionary dictionary)
{
    registry() = std::move(dictionary);
}

} // namespace cipherregistryprovider
