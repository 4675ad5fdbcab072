// Overwriting memory that held secrets (decrypted bytes, password bytes) before it is freed, in a
// way the compiler may not leave out as a dead store.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>

namespace platform::memory
{

void wipe(void *data, std::size_t size);

// Zeros the bytes where this array is their only owner. Bytes shared with another array or
// borrowed from elsewhere are left to their owner: writing through the array would first copy
// them, and wipe the copy.
void wipe(QByteArray &bytes);
// The same for the UTF-16 code units of a text.
void wipe(QString &text);

// Wipes an array when the scope ends, however it ends.
class WipeOnExit
{
  public:
    explicit WipeOnExit(QByteArray &bytes) : m_bytes(bytes) {}
    ~WipeOnExit() { wipe(m_bytes); }
    WipeOnExit(const WipeOnExit &) = delete;
    WipeOnExit &operator=(const WipeOnExit &) = delete;

  private:
    QByteArray &m_bytes;
};

} // namespace platform::memory
