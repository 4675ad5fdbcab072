/*
 * Remembers passwords by file and tries them out later. Both directions take their names from
 * itemNamesForPath(), so the labels agree; the search uses the label without the folder, so a
 * moved file still finds its password.
 */
#include "document/KeychainItems.h"

#include "platform/keychain/Keychain.h"
#include "platform/memory/Wipe.h"

#include <QStringDecoder>

namespace keychainitems
{

ItemNames itemNamesForPath(const QString &path)
{
    // "/docs/a.txt" gives "a.txt" twice and "/docs/" as the folder.
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return {path, path, path};
    const QString name = path.mid(slash + 1);
    return {name, name, path.left(slash + 1)};
}

bool storePasswordInKeychain(const QString &path, const QString &password)
{
    const ItemNames names = itemNamesForPath(path);
    platform::keychain::Item item;
    item.creator = kCreatorCode;
    item.label = names.label;
    item.account = names.account;
    item.service = names.service;
    item.password = password.toUtf8();
    item.scriptCode = kScriptCode;
    const bool stored = platform::keychain::backend().storeItem(item);
    platform::memory::wipe(item.password);
    return stored;
}

bool findPasswordsOfFile(const QString &path, const std::function<bool(const QString &)> &trial)
{
    bool found = false;
    platform::keychain::backend().findPasswords(
        kCreatorCode, itemNamesForPath(path).label, [&](const QByteArray &data) {
            // Stateless makes a sequence cut off at the end an error instead of holding it for
            // more input. The error is known only after decoding, so the partial text is wiped as
            // well.
            QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            QString password = decode(data);
            if (decode.hasError()) {
                platform::memory::wipe(password);
                return false;
            }
            found = trial(password);
            platform::memory::wipe(password);
            return found;
        });
    return found;
}

} // namespace keychainitems
