// The keychain items that remember documents' passwords: one generic password per document file,
// made by the program (its creator code), labelled and accounted with the file's name, with the
// file's folder as service.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>

namespace keychainitems
{

// 'QmRg': the creator of the program's items, and the creator and type codes of its files.
inline constexpr std::uint32_t kCreatorCode = 0x516D5267;
inline constexpr qint16 kScriptCode = 126;

struct ItemNames {
    QString label;   // the file's name: the path after its last "/"
    QString account; // the same
    QString service; // the folder: the path up to and including its last "/"
};

// A path without any "/" gives the whole path for all three.
ItemNames itemNamesForPath(const QString &path);

// Makes the item of the file, or replaces the one of that same file (same name and folder); no
// other item is touched. False when the keyring refused it or could not be reached.
bool storePasswordInKeychain(const QString &path, const QString &password);

// Hands every stored password of a file of this name (in any folder) to trial, in the keyring's
// order, until trial answers true; answers whether one did. Items of other programs, items whose
// data is not UTF-8, and an unreachable keyring give nothing. Each password is wiped once its
// trial returned; a trial that keeps it makes a copy of its own.
bool findPasswordsOfFile(const QString &path, const std::function<bool(const QString &password)> &trial);

} // namespace keychainitems
