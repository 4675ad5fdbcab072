/*
 * Reads and writes typed settings in the application's preferences domain and tells listeners of
 * changes. The getters fetch an object through copyValue and test its type before unwrapping it,
 * falling back to a default. The typed setters and prefsRemove go through storeValue, which
 * writes, optionally synchronises, then notifies; setLastVersionCheckTime writes to the domain
 * itself and synchronises without notifying. The SettingKey overloads turn a table entry into a
 * string key and default, and the font functions combine two such keys with the desktop's own
 * font. The listener registry is process-wide and has no lock here.
 */
#include "base/Prefs.h"

#include "platform/plist/Preferences.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QTimeZone>

#include <cmath>

namespace cf = platform::cf;
namespace plist = platform::plist;

namespace oxel
{
namespace
{

// The application domain, made on first use; every call works on its own retained copy.
String applicationDomain()
{
    // A function-local static is initialised once, even when two threads make the first call
    // together.
    static const String domain = String::retaining(plist::preferencesCurrentApplication());
    return domain;
}

// The stored value of the key, owned, or a null object.
CFObject copyValue(const String &key)
{
    const String domain = applicationDomain();
    return CFObject(plist::preferencesCopyAppValue(key.stringRef(), domain.stringRef()));
}

// A null value removes the key, which is what prefsRemove relies on. The listeners run last, so
// one that reads the key back sees the new state.
void storeValue(cf::TypeRef value, const String &key, bool synchronize)
{
    const String domain = applicationDomain();
    plist::preferencesSetAppValue(key.stringRef(), value, domain.stringRef());
    if (synchronize)
        prefsSynchronize();
    prefsNotifyChanged(prefsListeners(), key);
}

// Calls the registered listener of one registry key, dropping it when it has expired.
void notifyEntry(PrefsListenerMap &registry, const String &registryKey, const String &changedKey)
{
    auto it = registry.find(registryKey);
    if (it == registry.end())
        return;
    if (it->second.expired()) {
        registry.erase(it);
        return;
    }
    // A copy, so that the listener may unregister itself while it runs.
    const PrefsListener listener = it->second;
    listener(changedKey);
}

// Seconds from 1970-01-01 to 2001-01-01 UTC, the zero point of absolute times: 11323 days of 86400
// seconds.
constexpr double kUnixToReferenceSeconds = 978307200.0;

QFont systemFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    // The desktop may name a generic family ("Sans Serif"), which has no faces of its own: the font
    // chooser would offer no bold or italic for it. The family it stands for here has them.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        // QFontInfo describes the font actually matched, not the one asked for. It needs a GUI
        // application, hence the cast, which also yields null when no application object exists.
        const QString family = QFontInfo(font).family();
        if (!family.isEmpty())
            font.setFamily(family);
    }
    return font;
}

// pointSizeF answers -1 for a font sized in pixels; 12 points are used then, so callers get a
// positive size.
double systemFontSize()
{
    const double size = systemFont().pointSizeF();
    return size > 0 ? size : 12.0;
}

} // namespace

PrefsListenerMap &prefsListeners()
{
    static PrefsListenerMap registry;
    return registry;
}

// Registering a key again replaces its earlier listener.
void prefsRegisterListener(const String &key, PrefsListener listener)
{
    prefsListeners()[key] = std::move(listener);
}

void prefsUnregisterListener(const String &key)
{
    prefsListeners().erase(key);
}

void prefsSynchronize()
{
    const String domain = applicationDomain();
    // A failed write is logged by the domain and stays pending for the next synchronisation.
    plist::preferencesAppSynchronize(domain.stringRef());
}

void prefsRemove(const String &key, bool synchronize)
{
    storeValue(nullptr, key, synchronize);
}

bool prefsGetBool(const String &key, bool defaultValue)
{
    const CFObject value = copyValue(key);
    if (!cf::isBoolean(value.cfRef()))
        return defaultValue;
    return cf::booleanGetValue(static_cast<cf::BooleanRef>(value.cfRef()));
}

void prefsSetBool(bool value, const String &key, bool synchronize)
{
    storeValue(cf::booleanFor(value), key, synchronize);
}

double prefsGetDouble(const String &key, double defaultValue)
{
    const CFObject value = copyValue(key);
    if (!cf::isNumber(value.cfRef()))
        return defaultValue;
    return cf::numberGetDouble(static_cast<cf::NumberRef>(value.cfRef()));
}

void prefsSetDouble(double value, const String &key, bool synchronize)
{
    const CFObject number(cf::numberCreateDouble(value));
    storeValue(number.cfRef(), key, synchronize);
}

String prefsGetString(const String &key, const String &defaultValue)
{
    CFObject value = copyValue(key);
    if (!cf::isString(value.cfRef()))
        return defaultValue;
    // The result takes its own reference, since the copied value is given up when this function
    // returns.
    return String::retaining(static_cast<cf::StringRef>(value.cfRef()));
}

void prefsSetString(const String &value, const String &key, bool synchronize)
{
    storeValue(value.cfRef(), key, synchronize);
}

// The two lookups are separate, so the key's own listener may unregister the all-keys one before
// its turn comes. A null key already finds the all-keys entry in the first call; the test keeps
// that listener from hearing one change twice.
void prefsNotifyChanged(PrefsListenerMap &registry, const String &key)
{
    notifyEntry(registry, key, key);
    if (!key.isNull())
        notifyEntry(registry, String(), key);
}

String settingKey(const SettingKey &key)
{
    return String(key.name, kCFStringEncodingUTF8);
}

// UserReadOnly, for example, reads as true until a boolean is stored for it.
bool prefsGetBool(const SettingKey &key)
{
    return prefsGetBool(settingKey(key), key.boolDefault);
}

String prefsGetString(const SettingKey &key)
{
    return prefsGetString(settingKey(key), String());
}

String defaultTextFontName()
{
    return prefsGetString(keys::DefaultFontName);
}

QFont defaultTextFont()
{
    const String name = defaultTextFontName();
    double size = prefsGetDouble(settingKey(keys::DefaultFontSize), systemFontSize());
    // Written as a negated comparison to catch NaN along with zero and negative sizes; infinity
    // needs the second test.
    if (!(size > 0) || !std::isfinite(size))
        size = systemFontSize();
    if (!name.isNull()) {
        const QString family = name.toNSString();
        // Qt would quietly substitute some other face for a family that is not installed, so the
        // name is checked first. When it fails, the stored size still applies: a missing family at
        // 14 points gives the system font at 14 points.
        if (!family.isEmpty() && QFontDatabase::hasFamily(family)) {
            QFont font(family);
            font.setPointSizeF(size);
            return font;
        }
    }
    QFont font = systemFont();
    font.setPointSizeF(size);
    return font;
}

void setDefaultTextFont(const std::optional<QFont> &font)
{
    const QFont system = systemFont();
    // The system font under its desktop name or under the family it stands for: both are the default.
    const bool systemFamily =
        font && (font->family() == system.family() ||
                 font->family() == QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
    // With a system font of 10 points, choosing that family at 10 removes both keys, so the
    // setting keeps following the desktop, while the same family at 11 is stored.
    if (font && !(systemFamily && font->pointSizeF() == systemFontSize())) {
        // Each of the two writes notifies separately, so a listener on the name runs before the
        // new size is stored.
        prefsSetString(String(font->family()), settingKey(keys::DefaultFontName), true);
        prefsSetDouble(font->pointSizeF(), settingKey(keys::DefaultFontSize), true);
        return;
    }
    prefsRemove(settingKey(keys::DefaultFontName), true);
    prefsRemove(settingKey(keys::DefaultFontSize), true);
}

QDateTime lastVersionCheckTime()
{
    const CFObject value = copyValue(String(kLastVersionCheckTimeKey, kCFStringEncodingUTF8));
    if (!cf::isDate(value.cfRef()))
        return {};
    const double seconds = cf::dateGetAbsoluteTime(static_cast<cf::DateRef>(value.cfRef()));
    if (!std::isfinite(seconds))
        return {};
    // A stored 0.0 becomes 978307200000 ms, midnight UTC at the start of 2001. Rounding to the
    // nearest millisecond undoes small errors of the floating-point sum, where truncation could
    // lose one.
    return QDateTime::fromMSecsSinceEpoch(std::llround((seconds + kUnixToReferenceSeconds) * 1000.0),
                                          QTimeZone::utc());
}

void setLastVersionCheckTime(const QDateTime &time)
{
    const String key(kLastVersionCheckTimeKey, kCFStringEncodingUTF8);
    const String domain = applicationDomain();
    if (time.isValid()) {
        // The inverse of the conversion in lastVersionCheckTime: milliseconds to seconds first,
        // then the shift to the 2001 zero point.
        const CFObject date(
            cf::dateCreate(static_cast<double>(time.toMSecsSinceEpoch()) / 1000.0 - kUnixToReferenceSeconds));
        plist::preferencesSetAppValue(key.stringRef(), date.cfRef(), domain.stringRef());
    } else {
        plist::preferencesSetAppValue(key.stringRef(), nullptr, domain.stringRef());
    }
    prefsSynchronize();
}

} // namespace oxel
