// The program's resources by name: interface files, the string table, images and sounds live in
// one folder, found next to the installed program or in the source tree when run from a build.
#pragma once

#include <QHash>
#include <QIcon>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace platform::ui
{

class Resources
{
  public:
    // The folder in use. Without an explicit one: "<program dir>/../share/quillmarigold/resources",
    // then "<program dir>/resources", then the source tree's resources/.
    static QString directory();
    // Points every later look-up at another folder (tests, relocated installs); empty restores the
    // search. Cached strings and images are dropped.
    static void setDirectory(const QString &directory);
    // Path of "<name>.<ext>" for the first extension that exists; empty when none does.
    static QString pathFor(const QString &name, const QStringList &extensions);
};

// Parses the platform's string-table form: `"key" = "value";` entries, /* */ and // comments,
// backslash escapes (\n \t \r \" \\ \' \a \b \f \v, \Uhhhh, octal \ooo), UTF-8 or UTF-16 with a
// byte-order mark. On a syntax or encoding error answers nothing and says where in errorText.
std::optional<QHash<QString, QString>> parseStringTable(const QByteArray &bytes,
                                                        QString *errorText = nullptr);

// The text for key from "Localizable.strings"; the key itself when the table lacks it (as the
// platform answers for an empty default), so that a missing text shows as its key, never as nothing.
QString localizedString(const QString &key);
// The text for key with each "%@" in it replaced, in turn, by the next of the arguments; a "%@"
// without an argument stays as written, and what an argument brings is never replaced again.
QString localizedFormat(const QString &key, const QStringList &arguments);

// The image "<name>" (.svg, .png, .jpg, .tiff); a null icon when there is none.
QIcon imageNamed(const QString &name);

// The system beep.
void beep();
// Test seam: while set, beep() calls this instead of sounding.
void setBeepHandlerForTesting(std::function<void()> handler);

// Plays the sound "<name>" (.wav, .ogg, .oga) without waiting for it; false when it is missing or
// there is no sound system.
bool playSound(const QString &name);
// Test seam: while set, playSound() hands the found file's path to this instead of playing it.
void setSoundPlayerForTesting(std::function<void(const QString &path)> player);

} // namespace platform::ui
