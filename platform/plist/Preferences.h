// The application's preferences domain: typed values kept in one XML property list,
// $XDG_CONFIG_HOME/QuillMarigold/preferences.plist (mode 0600), cached in memory, written atomically by
// synchronise and re-read whenever another process has replaced the file. Safe from any thread.
#pragma once

#include "platform/cf/Values.h"

#include <QString>

namespace platform::plist
{

// The constant naming the running application's own domain; never released.
cf::StringRef preferencesCurrentApplication();

// The stored value, owned by the caller, or null. Only the current application's domain exists.
cf::TypeRef preferencesCopyAppValue(cf::StringRef key, cf::StringRef applicationId);
// Keeps the value in memory until the next synchronise; a null value removes the key.
void preferencesSetAppValue(cf::StringRef key, cf::TypeRef value, cf::StringRef applicationId);
// Merges changes made by other processes and writes pending changes. False (and a warning in the log)
// when the file could not be written; the changes stay pending for the next attempt.
bool preferencesAppSynchronize(cf::StringRef applicationId);

// Where the current application's domain lives, from the environment at the time of the call.
QString preferencesFilePath();
// Drops the cached domain (pending changes included) so that the next use reads the environment and the
// file afresh.
void preferencesReset();

} // namespace platform::plist
