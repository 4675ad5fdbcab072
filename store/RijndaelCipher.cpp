/*
 * Turns an attribute word and a password into a keyed AES cipher, then passes blocks to the core
 * functions. The factory sets up a key record and a mode record, and each later call uses both.
 * The mode record carries the CBC chain or CFB1 register from call to call, so data must come in
 * stream order.
 */
#include "store/RijndaelCipher.h"

#include <strings.h>

namespace
{

// The core counts in bits as a signed int; hand it runs that stay well inside that range.
constexpr int64_t blocksPerCall = int64_t(1) << 20;

} // namespace

std::unique_ptr<RijndaelCipher> RijndaelCipher::initEncrypt(bool encrypt, uint32_t withAttributes,
                                                            const QString &andPassword)
{
    // For example, 0x1100 gives 0x100 = 256 key bits and mode 0x1000, CBC.
    const int keyBits = int(withAttributes & 0x0FFF);
    if (keyBits != 128 && keyBits != 192 && keyBits != 256)
        return nullptr;
    uint8_t mode;
    switch (withAttributes & 0xF000) {
    case 0x0000:
        mode = aesModeECB;
        break;
    case 0x1000:
        mode = aesModeCBC;
        break;
    case 0x2000:
        mode = aesModeCFB1;
        break;
    default:
        return nullptr;
    }

    std::unique_ptr<RijndaelCipher> cipher(new RijndaelCipher);
    char material[65];
    // One hexadecimal digit holds 4 bits: 256 bits take 64 digits, which with the terminator fill
    // the buffer.
    makeMaterialFromPasswordToHexCString(andPassword, material, int16_t(keyBits / 4));
    const int keyResult =
        aesKeyFromHex(&cipher->m_key, encrypt ? aesDirectionEncrypt : aesDirectionDecrypt, keyBits, material);
    // Wiped before the result is tested, so a failed key setup leaves no key digits on the stack
    // either.
    explicit_bzero(material, sizeof material);
    if (keyResult != aesResultSuccess)
        return nullptr;
    if (aesModeInit(&cipher->m_instance, mode, nullptr) != aesResultSuccess)
        return nullptr;
    return cipher;
}

RijndaelCipher::~RijndaelCipher()
{
    explicit_bzero(&m_key, sizeof m_key);
    explicit_bzero(&m_instance, sizeof m_instance);
    explicit_bzero(m_helpBlock, sizeof m_helpBlock);
}

bool RijndaelCipher::encryptBlock(const uint8_t *in, uint8_t *to)
{
    return aesEncryptBlocks(&m_instance, &m_key, in, 128, to) == 128;
}

bool RijndaelCipher::decryptBlock(const uint8_t *in, uint8_t *to)
{
    return aesDecryptBlocks(&m_instance, &m_key, in, 128, to) == 128;
}

bool RijndaelCipher::encryptBlocks(const uint8_t *in, uint8_t *out, int64_t count)
{
    // A count of 0 succeeds here; the core would answer 0 bits for it.
    while (count > 0) {
        const int64_t run = count < blocksPerCall ? count : blocksPerCall;
        // At most 2^20 * 128 = 134,217,728 bits.
        const int bits = int(run * 128);
        if (aesEncryptBlocks(&m_instance, &m_key, in, bits, out) != bits)
            return false;
        in += run * 16;
        out += run * 16;
        count -= run;
    }
    return true;
}

bool RijndaelCipher::decryptBlocks(const uint8_t *in, uint8_t *out, int64_t count)
{
    while (count > 0) {
        const int64_t run = count < blocksPerCall ? count : blocksPerCall;
        const int bits = int(run * 128);
        // On failure, earlier runs stay written and the chain stays advanced.
        if (aesDecryptBlocks(&m_instance, &m_key, in, bits, out) != bits)
            return false;
        in += run * 16;
        out += run * 16;
        count -= run;
    }
    return true;
}
