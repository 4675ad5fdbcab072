// The cipher registry: from the 32-bit cipher id of a document header to a maker of fresh cipher
// objects. The application fills it once at start-up and never changes it afterwards.
#pragma once

#include "store/Cipher.h"

#include <cstdint>
#include <map>
#include <memory>

// Makes a cipher object ready for one read or save, or null when the attribute word is refused.
using CipherFactory = std::unique_ptr<Cipher> (*)(bool encrypt, uint32_t attributes, const QString &password);
using CipherDictionary = std::map<uint32_t, CipherFactory>;

// 'RIJN' for RijndaelCipher and 'BFSH' for BlowfishCipher.
CipherDictionary standardCipherDictionary();
