/*
 * Zeroes memory with explicit_bzero; the array and text overloads pass their storage on only when
 * non-empty and detached, so data() copies nothing.
 */
#include "platform/memory/Wipe.h"

#include <strings.h>

namespace platform::memory
{

void wipe(void *data, std::size_t size)
{
    if (data && size > 0)
        explicit_bzero(data, size);
}

void wipe(QByteArray &bytes)
{
    if (!bytes.isEmpty() && bytes.isDetached())
        wipe(bytes.data(), std::size_t(bytes.size()));
}

void wipe(QString &text)
{
    if (!text.isEmpty() && text.isDetached())
        wipe(text.data(), std::size_t(text.size()) * sizeof(QChar));
}

} // namespace platform::memory
