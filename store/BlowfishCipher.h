// Blowfish in ECB or CBC mode behind the Cipher interface; the cipher of every saved document.
#pragma once

#include "store/BlowfishCore.h"
#include "store/Cipher.h"

#include <memory>

class BlowfishCipher final : public Cipher
{
  public:
    static constexpr uint32_t modeECB = 0x0000;
    static constexpr uint32_t modeCBC = 0x1000;

    // Attribute word: bits 0-11 key bits (a multiple of 8 from 32 to 448), bits 12-15 mode (ECB or
    // CBC), bits 16-31 ignored. Answers null when the word is refused. The direction flag plays no
    // part: one object encrypts and decrypts alike, through one chain value.
    static std::unique_ptr<BlowfishCipher> initEncrypt(bool encrypt, uint32_t withAttributes,
                                                       const QString &andPassword);
    ~BlowfishCipher() override;

    static constexpr uint32_t cipherID() { return 0x42465348; } // 'BFSH'

    int16_t blockSize() const override { return 8; }
    bool encryptBlock(const uint8_t *in, uint8_t *to) override;
    bool decryptBlock(const uint8_t *in, uint8_t *to) override;
    uint8_t *singleHelpBlock() override { return m_helpBlock; }

  protected:
    bool encryptBlocks(const uint8_t *in, uint8_t *out, int64_t count) override;
    bool decryptBlocks(const uint8_t *in, uint8_t *out, int64_t count) override;

  private:
    BlowfishCipher() = default;

    uint32_t m_mode = modeECB;
    BlowfishContext m_blowfish;
    // The CBC chain value, left and right half of the previous cipher block; runs on across calls.
    uint32_t m_cbcL = 0;
    uint32_t m_cbcR = 0;
    uint8_t m_helpBlock[8] = {};
};
