// Where the document reader finds the cipher registry. The application delegate fills it once at
// start-up and never changes it; until then (and in tests that do not fill it) it is empty, and
// every cipher id but "NONE" is unknown to the reader.
#pragma once

#include "store/CipherRegistry.h"

namespace cipherregistryprovider
{

const CipherDictionary &cipherDictionary();
void setCipherDictionary(CipherDictionary dictionary);

} // namespace cipherregistryprovider
