// The block-cipher interface of the document file: block operations, whole-buffer encryption and
// decryption without a padding scheme, and key material taken from a password.
#pragma once

#include <QString>

#include <cstdint>
#include <optional>

class Cipher
{
  public:
    Cipher() = default;
    Cipher(const Cipher &) = delete;
    Cipher &operator=(const Cipher &) = delete;
    virtual ~Cipher() = default;

    // Bytes per block.
    virtual int16_t blockSize() const = 0;
    virtual bool encryptBlock(const uint8_t *in, uint8_t *to) = 0;
    virtual bool decryptBlock(const uint8_t *in, uint8_t *to) = 0;
    // One block of scratch through which whole-buffer operations pass the last block; wiped after
    // every such operation.
    virtual uint8_t *singleHelpBlock() = 0;

    // The plaintext size rounded up to whole blocks; 0 for a size of 0 or below and for a size whose
    // rounded value does not fit the signed 32-bit range.
    int32_t cipherSizeForPlainSize(int32_t size) const;

    // Encrypts `withSize` bytes of `data` into cipherSizeForPlainSize(withSize) bytes at `toData`; the
    // last block is completed with random bytes. A size of 0 does nothing and succeeds; a negative or
    // too large size, or a failed random source, fails without writing.
    bool encryptData(const uint8_t *data, int32_t withSize, uint8_t *toData);
    // Decrypts cipherSizeForPlainSize(withSize) bytes of `data` and writes exactly `withSize` bytes of
    // plaintext to `toData`. Sizes are treated as in encryptData.
    bool decryptData(const uint8_t *data, uint8_t *toData, int32_t withSize);

    static constexpr uint32_t cipherID() { return 0; }

    // Key material: the password's UTF-8 bytes and one zero byte, repeated cyclically.
    // Writes floor(withLength / 2) bytes as upper-case hexadecimal digits and a terminating zero into
    // a buffer of withLength + 1 characters; a negative length writes nothing.
    static void makeMaterialFromPasswordToHexCString(const QString &password, char *toHexCString,
                                                     int16_t withLength);
    // Writes exactly withSize bytes.
    static void makeMaterialFromPasswordToBinary(const QString &password, uint8_t *toBinary,
                                                 uint16_t withSize);

  private:
    // How a whole-buffer call splits into blocks around the last, partial one; no blocks for size 0.
    struct WholeBuffer {
        uint8_t *help;
        int64_t block;
        int64_t blocks;
        int64_t lastOffset;
        int64_t tail;
    };
    // Null when the call is refused (no help block, a bad size or a missing buffer).
    std::optional<WholeBuffer> planWholeBuffer(const uint8_t *data, int32_t withSize, const uint8_t *toData);

  protected:
    // Largest plaintext size whose cipher size still fits the signed 32-bit range; 0 without blocks.
    int32_t maximumPlainSize() const;

    // Whole blocks straight from input to output, in order; answers false at the first block that
    // fails (the blocks before it stay written). Subclasses may replace the per-block loop with a
    // faster one that gives the same bytes and the same chain state.
    virtual bool encryptBlocks(const uint8_t *in, uint8_t *out, int64_t count);
    virtual bool decryptBlocks(const uint8_t *in, uint8_t *out, int64_t count);
};
