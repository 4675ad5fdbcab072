// The AES rounds on the processor's AES instructions, for the block functions of RijndaelCore.cpp,
// whose table code stays for processors without them. The instructions are also constant-time,
// which table look-ups are not.
//
// The functions take the table code's round keys as they are (big-endian words; the decryption
// schedule is that of the equivalent inverse cipher, which is what the instructions expect) and the
// rounds. `in` and `out` may be the same buffer; `iv` is the 16-byte chain or register and holds the
// next call's value afterwards. Each answers false, having done nothing, when the instructions are
// not active or the rounds are not 10, 12 or 14: the table code then does the work.
#pragma once

#include <cstddef>
#include <cstdint>

// The processor has the instructions (checked once).
bool aesHardwareAvailable();
// The block functions use them: available and not turned off by aesHardwareAllow(false).
bool aesHardwareActive();
// Turns the instructions off (false) or back on where the processor has them (true), for tests and
// benchmarks that compare both paths; answers the previous setting.
bool aesHardwareAllow(bool allowed);

bool aesHardwareEncryptEcb(const uint32_t *rk, int rounds, const uint8_t *in, uint8_t *out, size_t blocks);
bool aesHardwareDecryptEcb(const uint32_t *rk, int rounds, const uint8_t *in, uint8_t *out, size_t blocks);
bool aesHardwareEncryptCbc(const uint32_t *rk, int rounds, uint8_t *iv, const uint8_t *in, uint8_t *out,
                           size_t blocks);
bool aesHardwareDecryptCbc(const uint32_t *rk, int rounds, uint8_t *iv, const uint8_t *in, uint8_t *out,
                           size_t blocks);
// CFB1 over whole 16-byte blocks with the encryption schedule `ek`, in either direction.
bool aesHardwareCfb1(const uint32_t *ek, int rounds, uint8_t *iv, const uint8_t *in, uint8_t *out,
                     size_t blocks, bool decrypting);
