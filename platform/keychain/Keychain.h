// Generic-password items in the user's default keyring. Each item carries the four-character code
// of the program that made it (its creator), a label, an account and a service. The store behind
// it is a backend: the desktop's Secret Service in the program, an in-memory one in tests.
#pragma once

#include <QList>
#include <QString>

#include <cstdint>
#include <memory>

namespace platform::keychain
{

struct Item {
    std::uint32_t creator = 0;
    QString label;
    QString account;
    QString service;
    QString password;
};

class Backend
{
  public:
    virtual ~Backend() = default;
    // Deletes every item whose creator is the given code and answers how many went. An unreachable
    // keyring, or one that refuses a deletion, ends the walk: what was deleted before stays deleted.
    virtual std::uint32_t deleteItemsOfCreator(std::uint32_t creator) = 0;
};

// The items live in memory for the life of the object.
class MemoryBackend : public Backend
{
  public:
    std::uint32_t deleteItemsOfCreator(std::uint32_t creator) override;
    QList<Item> items;
};

// The user's default collection of the Secret Service (libsecret, synchronous calls on the
// session bus). Only items of this program's schema are looked at.
class SecretServiceBackend : public Backend
{
  public:
    std::uint32_t deleteItemsOfCreator(std::uint32_t creator) override;

    // Adds an item to the default collection; false when the service refuses it. (For tests of the
    // deletion; storing documents' passwords has its own road.)
    static bool storeItem(const Item &item);
    // How many items of the schema carry the creator; -1 when the service cannot be reached.
    static int countItemsOfCreator(std::uint32_t creator);
    // The schema's name, shared with every other user of the program's items.
    static const char *schemaName();
};

// The backend in use: the Secret Service unless a test installed another.
Backend &backend();
// Test seam: installs a backend (null restores the Secret Service). The caller keeps ownership.
void setBackendForTesting(Backend *backend);

// "QmRg" and its like as text, and back; an empty code for text that is not four Latin-1 characters.
QString codeToString(std::uint32_t code);
std::uint32_t codeFromString(const QString &text);

} // namespace platform::keychain
