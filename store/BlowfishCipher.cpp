/*
 * Turns a password into a Blowfish key schedule and runs 8-byte blocks through it, singly or in
 * bulk. In CBC mode the single and bulk calls share m_cbcL and m_cbcR, so three blocks in one run
 * give the same bytes as three single calls, and blocks must be passed in stream order. ECB leaves
 * the chain value alone.
 */
#include "store/BlowfishCipher.h"
#include "store/ByteOrder.h"

#include <cstring>
#include <strings.h>

std::unique_ptr<BlowfishCipher> BlowfishCipher::initEncrypt(bool encrypt, uint32_t withAttributes,
                                                            const QString &andPassword)
{
    // For example 0x1080 holds 0x080 = 128 key bits, so 16 key bytes, in CBC mode. The 448-bit
    // limit keeps keyBytes within the 56-byte buffer below.
    const uint32_t keyBits = withAttributes & 0x0FFF;
    if (keyBits % 8 != 0 || keyBits < 32 || keyBits > 448)
        return nullptr;
    const uint32_t mode = withAttributes & 0xF000;
    if (mode != modeECB && mode != modeCBC)
        return nullptr;

    std::unique_ptr<BlowfishCipher> cipher(new BlowfishCipher);
    cipher->m_mode = mode;
    uint8_t key[56];
    const uint16_t keyBytes = uint16_t(keyBits / 8);
    makeMaterialFromPasswordToBinary(andPassword, key, keyBytes);
    blowfishKeySchedule(&cipher->m_blowfish, key, keyBytes);
    // A plain memset of a buffer that is not read again may be optimised away; this call is not.
    explicit_bzero(key, sizeof key);
    return cipher;
}

BlowfishCipher::~BlowfishCipher()
{
    explicit_bzero(&m_blowfish, sizeof m_blowfish);
    explicit_bzero(&m_cbcL, sizeof m_cbcL);
    explicit_bzero(&m_cbcR, sizeof m_cbcR);
    explicit_bzero(m_helpBlock, sizeof m_helpBlock);
}

bool BlowfishCipher::encryptBlock(const uint8_t *in, uint8_t *to)
{
    uint32_t left = loadBigEndian32(in);
    uint32_t right = loadBigEndian32(in + 4);
    if (m_mode == modeCBC) {
        left ^= m_cbcL;
        right ^= m_cbcR;
        blowfishEncryptBlock(&m_blowfish, &left, &right);
        m_cbcL = left;
        m_cbcR = right;
    } else {
        blowfishEncryptBlock(&m_blowfish, &left, &right);
    }
    storeBigEndian32(to, left);
    storeBigEndian32(to + 4, right);
    return true;
}

bool BlowfishCipher::decryptBlock(const uint8_t *in, uint8_t *to)
{
    // The cipher halves are kept aside because the next block is chained to them, not to the plain
    // text. Reading both before writing lets in and to be the same buffer.
    const uint32_t cipherLeft = loadBigEndian32(in);
    const uint32_t cipherRight = loadBigEndian32(in + 4);
    uint32_t left = cipherLeft;
    uint32_t right = cipherRight;
    blowfishDecryptBlock(&m_blowfish, &left, &right);
    if (m_mode == modeCBC) {
        left ^= m_cbcL;
        right ^= m_cbcR;
        m_cbcL = cipherLeft;
        m_cbcR = cipherRight;
    }
    storeBigEndian32(to, left);
    storeBigEndian32(to + 4, right);
    return true;
}

bool BlowfishCipher::encryptBlocks(const uint8_t *in, uint8_t *out, int64_t count)
{
    if (count <= 0)
        return true;
    if (m_mode == modeCBC)
        blowfishEncryptCbc(&m_blowfish, &m_cbcL, &m_cbcR, in, out, size_t(count));
    else
        blowfishEncryptEcb(&m_blowfish, in, out, size_t(count));
    return true;
}

bool BlowfishCipher::decryptBlocks(const uint8_t *in, uint8_t *out, int64_t count)
{
    // count is in blocks, not bytes. Returning here leaves the chain value as it was and keeps a
    // negative count from becoming a huge size_t.
    if (count <= 0)
        return true;
    if (m_mode == modeCBC)
        blowfishDecryptCbc(&m_blowfish, &m_cbcL, &m_cbcR, in, out, size_t(count));
    else
        blowfishDecryptEcb(&m_blowfish, in, out, size_t(count));
    return true;
}
