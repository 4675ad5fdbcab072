// Generic-password items in the user's default keyring. Each item carries the four-character code
// of the program that made it (its creator), a label, an account and a service. The store behind
// it is a backend: the desktop's Secret Service in the program, an in-memory one in tests.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

namespace platform::keychain
{

struct Item {
    std::uint32_t creator = 0;
    QString label;
    QString account;
    QString service;
    QByteArray password; // the item's data, as stored (a program's own items hold UTF-8)
    qint16 scriptCode = 0;
};

// Called with each password found, in the keyring's order; answers true to end the search.
using PasswordTrial = std::function<bool(const QByteArray &password)>;

class Backend
{
  public:
    virtual ~Backend() = default;
    // Deletes every item whose creator is the given code and answers how many went. An unreachable
    // keyring, or one that refuses a deletion, ends the walk: what was deleted before stays deleted.
    virtual std::uint32_t deleteItemsOfCreator(std::uint32_t creator) = 0;
    // Hands the data of every item with this creator and label to trial, in the keyring's order,
    // until trial answers true. Each copy handed over is wiped once trial returns. Items whose data
    // cannot be read are passed over; an unreachable keyring hands over nothing.
    virtual void findPasswords(std::uint32_t creator, const QString &label, const PasswordTrial &trial) = 0;
    // Adds the item, replacing the one with the same creator, label, account and service (and no
    // other); false when the keyring refuses it or cannot be reached, the keyring then as it was.
    virtual bool storeItem(const Item &item) = 0;
};

// The items live in memory for the life of the object.
class MemoryBackend : public Backend
{
  public:
    std::uint32_t deleteItemsOfCreator(std::uint32_t creator) override;
    void findPasswords(std::uint32_t creator, const QString &label, const PasswordTrial &trial) override;
    bool storeItem(const Item &item) override;
    QList<Item> items;
    // While set, every store is refused.
    bool refuseStores = false;
    // How many passwords were handed to a trial, and how many of those copies were left unwiped.
    int handedOut = 0;
    int leftUnwiped = 0;
};

// The user's default collection of the Secret Service (libsecret, synchronous calls on the
// session bus). Only items of this program's schema are looked at.
class SecretServiceBackend : public Backend
{
  public:
    std::uint32_t deleteItemsOfCreator(std::uint32_t creator) override;
    void findPasswords(std::uint32_t creator, const QString &label, const PasswordTrial &trial) override;
    // Into the default collection; the Secret Service itself replaces an item whose attributes are
    // all equal, so no other item is touched and a refused store leaves the old item in place.
    bool storeItem(const Item &item) override;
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
