/*
 * Fills buffers and small integers with random bytes through one replaceable read function. The
 * integer getters all go through getBlock, which loops over short reads and reports failure
 * instead of handing back a partly filled value.
 */
#include "store/DevRandom.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>

namespace
{

ssize_t systemRead(void *buffer, size_t length, unsigned int flags)
{
    return ::getrandom(buffer, length, flags);
}

// Never null, since setReadFunction puts systemRead in place of null; getBlock calls it unchecked.
DevRandom::ReadFunction readFunction = systemRead;

template <typename T> std::optional<T> getValue()
{
    T value;
    if (!DevRandom::getBlock(&value, sizeof value))
        return std::nullopt;
    return value;
}

} // namespace

DevRandom::ReadFunction DevRandom::setReadFunction(ReadFunction function)
{
    const ReadFunction previous = readFunction;
    readFunction = function != nullptr ? function : systemRead;
    return previous;
}

bool DevRandom::getBlock(void *buffer, uint64_t ofLength)
{
    if (ofLength == 0)
        return true;
    if (buffer == nullptr)
        return false;
    auto *out = static_cast<unsigned char *>(buffer);
    // getrandom may hand out fewer bytes than asked (large requests, signals); keep reading until
    // the block is full, and treat anything else as a failure of the source.
    while (ofLength > 0) {
        const size_t request = ofLength > (uint64_t(1) << 20) ? size_t(1) << 20 : size_t(ofLength);
        const ssize_t got = readFunction(out, request, 0);
        // Interrupted before any byte came: the same request is made again, with nothing advanced.
        if (got < 0 && errno == EINTR)
            continue;
        // A 0 would loop forever, and a count above the request would push out past the buffer and
        // wrap ofLength.
        if (got <= 0 || size_t(got) > request)
            return false;
        out += got;
        ofLength -= uint64_t(got);
    }
    return true;
}

std::optional<int8_t> DevRandom::get8()
{
    return getValue<int8_t>();
}

std::optional<int16_t> DevRandom::get16()
{
    return getValue<int16_t>();
}

std::optional<int32_t> DevRandom::get32()
{
    return getValue<int32_t>();
}
