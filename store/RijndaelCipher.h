// AES in ECB, CBC or 1-bit CFB mode behind the Cipher interface, for documents that name it.
#pragma once

#include "store/Cipher.h"
#include "store/RijndaelCore.h"

#include <memory>

class RijndaelCipher final : public Cipher
{
  public:
    // Attribute word: bits 0-11 key bits (128, 192 or 256), bits 12-15 mode (0 ECB, 1 CBC, 2 CFB1),
    // bits 16-31 ignored. Answers null when the word is refused. The object works in the direction
    // given: an encrypting one encrypts in every mode and decrypts only in CFB1; a decrypting one
    // never encrypts.
    static std::unique_ptr<RijndaelCipher> initEncrypt(bool encrypt, uint32_t withAttributes,
                                                       const QString &andPassword);
    ~RijndaelCipher() override;

    static constexpr uint32_t cipherID() { return 0x52494A4E; } // 'RIJN'

    int16_t blockSize() const override { return 16; }
    bool encryptBlock(const uint8_t *in, uint8_t *to) override;
    bool decryptBlock(const uint8_t *in, uint8_t *to) override;
    uint8_t *singleHelpBlock() override { return m_helpBlock; }

  protected:
    bool encryptBlocks(const uint8_t *in, uint8_t *out, int64_t count) override;
    bool decryptBlocks(const uint8_t *in, uint8_t *out, int64_t count) override;

  private:
    RijndaelCipher() = default;

    AesCipherRecord m_instance;
    AesKeyRecord m_key;
    uint8_t m_helpBlock[16] = {};
};
