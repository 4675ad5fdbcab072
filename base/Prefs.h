// The settings store: typed values in the application's preferences domain, read with the caller's
// default (a stored value of another type counts as absent), written with optional synchronisation, and a
// registry of listeners told about every write.
#pragma once

#include "base/CFObject.h"

#include <QDateTime>
#include <QFont>

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string_view>

namespace oxel
{

// Every setting of the program, with its stored type and default, declared once. String settings default
// to the null string; DefaultFontSize defaults to the system font size, known only at run time.
#define QM_SETTINGS_KEYS(X)                                                                                  \
    X(UseKeychain, Bool, false)                                                                              \
    X(MakeBackup, Bool, false)                                                                               \
    X(UserReadOnly, Bool, true)                                                                              \
    X(OpenLastDocument, Bool, true)                                                                          \
    X(MetaMarkAsUnsaved, Bool, false)                                                                        \
    X(SelectLastUsedEntry, Bool, false)                                                                      \
    X(OptionTabCyclesFocus, Bool, false)                                                                     \
    X(ClickableURLs, Bool, true)                                                                             \
    X(AllowVersionChecking, Bool, true)                                                                      \
    X(SaveAutomatically, Bool, true)                                                                         \
    X(SaveOnLock, Bool, true)                                                                                \
    X(QuitOnClose, Bool, false)                                                                              \
    X(AskBeforeDeleting, Bool, false)                                                                        \
    X(PasswordPanelDisclosed, Bool, false)                                                                   \
    X(LastOpenedDocument, String, false)                                                                     \
    X(VersionCheckIgnoreVersion, String, false)                                                              \
    X(UpdateHost, String, false)                                                                             \
    X(HomePage, String, false)                                                                               \
    X(DefaultFontName, String, false)                                                                        \
    X(DefaultFontSize, Double, false)

enum class SettingType { Bool, Double, String };

struct SettingKey {
    const char *name;
    SettingType type;
    bool boolDefault; // for Bool settings; String settings default to the null string
};

namespace keys
{
#define QM_SETTING_CONSTANT(name, type, dflt)                                                                \
    inline constexpr SettingKey name{#name, SettingType::type, dflt};
QM_SETTINGS_KEYS(QM_SETTING_CONSTANT)
#undef QM_SETTING_CONSTANT
} // namespace keys

#define QM_SETTING_ENTRY(name, type, dflt) keys::name,
inline constexpr std::array allSettingKeys{QM_SETTINGS_KEYS(QM_SETTING_ENTRY)};
#undef QM_SETTING_ENTRY

// User defaults kept in the same domain, outside the settings table.
inline constexpr const char *kLastVersionCheckTimeKey = "LastVersionCheckTime";
inline constexpr const char *kContinuousSpellCheckingEnabledKey = "ContinuousSpellCheckingEnabled";

// Orders keys for the listener registry; the null key (all keys) first.
struct StringLess {
    bool operator()(const String &a, const String &b) const { return a.isLess(b); }
};

// A type-erased callable told the key of each write; expired once its target is gone.
class PrefsListener
{
  public:
    PrefsListener() = default;
    PrefsListener(std::function<void(const String &key)> call, std::function<bool()> expired = {})
        : m_call(std::move(call)), m_expired(std::move(expired))
    {
    }
    bool expired() const { return !m_call || (m_expired && m_expired()); }
    void operator()(const String &key) const { m_call(key); }

  private:
    std::function<void(const String &)> m_call;
    std::function<bool()> m_expired;
};

using PrefsListenerMap = std::map<String, PrefsListener, StringLess>;

// The process-wide registry; at most one listener per key, the null key stands for all keys.
PrefsListenerMap &prefsListeners();
void prefsRegisterListener(const String &key, PrefsListener listener);
void prefsUnregisterListener(const String &key);

void prefsSynchronize();
void prefsRemove(const String &key, bool synchronize);
bool prefsGetBool(const String &key, bool defaultValue);
void prefsSetBool(bool value, const String &key, bool synchronize);
double prefsGetDouble(const String &key, double defaultValue);
void prefsSetDouble(double value, const String &key, bool synchronize);
String prefsGetString(const String &key, const String &defaultValue);
// A null value removes the key.
void prefsSetString(const String &value, const String &key, bool synchronize);
// Tells the key's listener and then the all-keys listener; expired listeners are dropped. A listener may
// unregister itself (or another) while it is being called.
void prefsNotifyChanged(PrefsListenerMap &registry, const String &key);

// The table's key as a string, and the getters with the table's defaults.
String settingKey(const SettingKey &key);
bool prefsGetBool(const SettingKey &key);
String prefsGetString(const SettingKey &key);

// The font for new text: "DefaultFontName" at "DefaultFontSize"; the system font when the name is unset or
// not installed, the system size when the size is unset or not positive. Needs a QGuiApplication.
QFont defaultTextFont();
String defaultTextFontName();
// Stores the font's family and size; no font, or the system font at the system size, removes both keys.
void setDefaultTextFont(const std::optional<QFont> &font);

// The "LastVersionCheckTime" user default; an invalid QDateTime when unset or not a date.
QDateTime lastVersionCheckTime();
// An invalid date removes the key. Synchronises.
void setLastVersionCheckTime(const QDateTime &time);

} // namespace oxel
