/*
 * Turns the single-block operations of a concrete cipher into whole-buffer encryption and
 * decryption, and stretches a password into key material. Both whole-buffer calls first have
 * planWholeBuffer check the arguments and split the size, then run all blocks but the last
 * straight from input to output. The last block goes through the subclass's help block, which is
 * wiped before the call returns. Blocks are handled strictly in order, because a subclass may
 * carry chain state from one to the next. The two password functions are independent of this and
 * read one cyclic byte sequence.
 */
#include "store/Cipher.h"

#include "platform/memory/Wipe.h"
#include "store/DevRandom.h"

#include <QByteArray>

#include <cstring>
#include <limits>
#include <optional>
#include <strings.h>

namespace
{

// The password's UTF-8 bytes followed by one zero byte; wiped when it goes away, like the copy
// they are taken from (appending to that copy would leave its first buffer behind unwiped).
class MaterialSequence
{
  public:
    explicit MaterialSequence(const QString &password)
    {
        QByteArray utf8 = password.toUtf8();
        // The extra byte also keeps the length at 1 or more, so the modulo in at() never divides
        // by zero; an empty password gives nothing but zero bytes.
        m_bytes = QByteArray(utf8.size() + 1, '\0');
        std::memcpy(m_bytes.data(), utf8.constData(), size_t(utf8.size()));
        platform::memory::wipe(utf8);
    }
    ~MaterialSequence() { platform::memory::wipe(m_bytes); }
    MaterialSequence(const MaterialSequence &) = delete;
    MaterialSequence &operator=(const MaterialSequence &) = delete;

    // For the password "ab" the indexes 0 to 5 give 61 62 00 61 62 00 in hexadecimal.
    uint8_t at(qsizetype index) const { return uint8_t(m_bytes.at(index % m_bytes.size())); }

  private:
    QByteArray m_bytes;
};

} // namespace

int32_t Cipher::maximumPlainSize() const
{
    const int32_t block = blockSize();
    if (block <= 0)
        return 0;
    // With 8-byte blocks this is 2147483640, itself a multiple of 8; one byte more would need a
    // block that ends past the signed range.
    return std::numeric_limits<int32_t>::max() - (block - 1);
}

int32_t Cipher::cipherSizeForPlainSize(int32_t size) const
{
    if (size <= 0 || size > maximumPlainSize())
        return 0;
    const int32_t block = blockSize();
    // The bound checked above keeps this sum from overflowing. For size 13 and block 8 it is 20,
    // and taking off 20 % 8 = 4 leaves 16.
    const int32_t rounded = size + (block - 1);
    return rounded - rounded % block;
}

bool Cipher::encryptBlocks(const uint8_t *in, uint8_t *out, int64_t count)
{
    const int16_t block = blockSize();
    for (int64_t i = 0; i < count; ++i) {
        if (!encryptBlock(in + i * block, out + i * block))
            return false;
    }
    return true;
}

bool Cipher::decryptBlocks(const uint8_t *in, uint8_t *out, int64_t count)
{
    const int16_t block = blockSize();
    for (int64_t i = 0; i < count; ++i) {
        if (!decryptBlock(in + i * block, out + i * block))
            return false;
    }
    return true;
}

std::optional<Cipher::WholeBuffer> Cipher::planWholeBuffer(const uint8_t *data, int32_t withSize,
                                                           const uint8_t *toData)
{
    WholeBuffer plan{singleHelpBlock(), blockSize(), 0, 0, 0};
    if (plan.help == nullptr || plan.block <= 0)
        return std::nullopt;
    // Tested before the pointers, so an empty buffer may be null; the help block is required even
    // then.
    if (withSize == 0)
        return plan;
    if (withSize < 0 || withSize > maximumPlainSize() || data == nullptr || toData == nullptr)
        return std::nullopt;
    // The tail runs from 1 to a full block, never 0: with 8-byte blocks, size 13 gives 2 blocks,
    // offset 8 and tail 5, while size 16 gives 2 blocks, offset 8 and tail 8.
    plan.blocks = (int64_t(withSize) + plan.block - 1) / plan.block;
    plan.lastOffset = (plan.blocks - 1) * plan.block;
    plan.tail = withSize - plan.lastOffset;
    return plan;
}

bool Cipher::encryptData(const uint8_t *data, int32_t withSize, uint8_t *toData)
{
    const std::optional<WholeBuffer> plan = planWholeBuffer(data, withSize, toData);
    if (!plan)
        return false;
    if (plan->blocks == 0)
        return true;
    const auto [help, block, blocks, lastOffset, tail] = *plan;

    // The filler comes first, so that a failing random source fails the call before the chain moves
    // or any output is written.
    if (tail < block && !DevRandom::getBlock(help + tail, uint64_t(block - tail))) {
        explicit_bzero(help, size_t(block));
        return false;
    }
    // The count is 0 when the data fits in one block.
    bool ok = encryptBlocks(data, toData, blocks - 1);
    if (ok) {
        // Only the tail is copied, in front of the filler already in place, so nothing is read
        // past the end of the input.
        std::memcpy(help, data + lastOffset, size_t(tail));
        ok = encryptBlock(help, toData + lastOffset);
    }
    explicit_bzero(help, size_t(block));
    return ok;
}

bool Cipher::decryptData(const uint8_t *data, uint8_t *toData, int32_t withSize)
{
    const std::optional<WholeBuffer> plan = planWholeBuffer(data, withSize, toData);
    if (!plan)
        return false;
    if (plan->blocks == 0)
        return true;
    const auto [help, block, blocks, lastOffset, tail] = *plan;

    // The last block is decrypted into the help block because toData need only hold withSize
    // bytes; its filler never reaches the caller.
    bool ok = decryptBlocks(data, toData, blocks - 1) && decryptBlock(data + lastOffset, help);
    if (ok)
        std::memcpy(toData + lastOffset, help, size_t(tail));
    explicit_bzero(help, size_t(block));
    return ok;
}

void Cipher::makeMaterialFromPasswordToHexCString(const QString &password, char *toHexCString,
                                                  int16_t withLength)
{
    if (toHexCString == nullptr || withLength < 0)
        return;
    static constexpr char digits[] = "0123456789ABCDEF";
    const MaterialSequence sequence(password);
    // An odd length loses its last character: 5 gives 2 bytes, so 4 digits with the terminator at
    // index 4.
    const int bytes = withLength / 2;
    for (int i = 0; i < bytes; ++i) {
        const uint8_t byte = sequence.at(i);
        toHexCString[2 * i] = digits[byte >> 4];
        toHexCString[2 * i + 1] = digits[byte & 0x0F];
    }
    toHexCString[2 * bytes] = '\0';
}

void Cipher::makeMaterialFromPasswordToBinary(const QString &password, uint8_t *toBinary, uint16_t withSize)
{
    if (toBinary == nullptr)
        return;
    const MaterialSequence sequence(password);
    for (int i = 0; i < withSize; ++i)
        toBinary[i] = sequence.at(i);
}
