/*
 * Builds the map from cipher id to maker function, one template instance per cipher class.
 */
#include "store/CipherRegistry.h"

#include "store/BlowfishCipher.h"
#include "store/RijndaelCipher.h"

namespace
{

// Gives each class's initEncrypt the one signature that CipherFactory can point to.
template <typename ConcreteCipher>
std::unique_ptr<Cipher> makeCipher(bool encrypt, uint32_t attributes, const QString &password)
{
    return ConcreteCipher::initEncrypt(encrypt, attributes, password);
}

} // namespace

CipherDictionary standardCipherDictionary()
{
    return {
        {RijndaelCipher::cipherID(), &makeCipher<RijndaelCipher>},
        {BlowfishCipher::cipherID(), &makeCipher<BlowfishCipher>},
    };
}
