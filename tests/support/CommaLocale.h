// A locale whose decimal separator is a comma, for tests that numbers are written and read with a dot
// whatever the user's locale. Uses an installed German locale, or compiles one into a temporary folder
// with localedef; null when neither is possible (the test then skips).
#pragma once

#include <QTemporaryDir>

#include <cstdlib>
#include <locale.h>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace qmtest
{

inline locale_t commaLocale()
{
    static locale_t locale = [] {
        for (const char *name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "nl_NL.UTF-8"}) {
            if (locale_t l = newlocale(LC_ALL_MASK, name, static_cast<locale_t>(nullptr)))
                return l;
        }
        static QTemporaryDir dir;
        if (!dir.isValid())
            return static_cast<locale_t>(nullptr);
        const std::string path = dir.path().toStdString();
        const std::string command = "localedef -i de_DE -f UTF-8 '" + path + "/de_DE.UTF-8' >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0)
            return static_cast<locale_t>(nullptr);
        setenv("LOCPATH", path.c_str(), 1);
#if defined(__SANITIZE_ADDRESS__)
        __lsan_disable(); // glibc keeps its parsed copy of LOCPATH for good
#endif
        locale_t l = newlocale(LC_ALL_MASK, "de_DE.UTF-8", static_cast<locale_t>(nullptr));
#if defined(__SANITIZE_ADDRESS__)
        __lsan_enable();
#endif
        unsetenv("LOCPATH");
        return l;
    }();
    return locale;
}

// Makes the comma locale the calling thread's locale for a scope.
class CommaLocaleScope
{
  public:
    CommaLocaleScope() : m_previous(commaLocale() ? uselocale(commaLocale()) : nullptr) {}
    ~CommaLocaleScope()
    {
        if (m_previous)
            uselocale(m_previous);
    }
    explicit operator bool() const { return m_previous != nullptr; }

  private:
    locale_t m_previous;
};

} // namespace qmtest
