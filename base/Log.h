// One line per message on standard output: "[thread seconds file:line] message", seconds counted from
// program load.
#pragma once

#include "base/CFObject.h"

#include <cstdarg>
#include <cstddef>
#include <cstdint>

namespace oxel
{

struct LogLocation {
    // The base name of a source file (after the last '/', else the last '\'), or null.
    const char *file = nullptr;
    std::int32_t line = 0;

    constexpr LogLocation() = default;
    constexpr LogLocation(const char *path, std::int32_t line) : file(baseName(path)), line(line) {}

    static constexpr const char *baseName(const char *path)
    {
        if (!path)
            return nullptr;
        const char *slash = nullptr;
        const char *backslash = nullptr;
        for (const char *p = path; *p; ++p) {
            if (*p == '/')
                slash = p;
            else if (*p == '\\')
                backslash = p;
        }
        return slash ? slash + 1 : (backslash ? backslash + 1 : path);
    }
};

namespace logdetail
{

void throwFormatArgumentMismatch(); // never defined: reaching it in a constant expression fails the build

// The number of arguments a format reads: printf directives, '*' widths and precisions, positional
// "%n$" references; "%%" reads none.
consteval std::size_t argumentsRead(const char *f)
{
    std::size_t sequential = 0, highest = 0;
    for (const char *p = f; *p; ++p) {
        if (*p != '%')
            continue;
        ++p;
        if (*p == '%')
            continue;
        auto number = [&p]() {
            std::size_t n = 0;
            while (*p >= '0' && *p <= '9')
                n = n * 10 + static_cast<std::size_t>(*p++ - '0');
            return n;
        };
        const char *start = p;
        std::size_t position = number();
        if (*p == '$') {
            ++p;
        } else {
            position = 0;
            p = start;
        }
        while (*p == '-' || *p == '+' || *p == ' ' || *p == '#' || *p == '0' || *p == '\'')
            ++p;
        for (int part = 0; part < 2; ++part) {
            if (part == 1) {
                if (*p != '.')
                    break;
                ++p;
            }
            if (*p == '*') {
                ++p;
                const char *s = p;
                std::size_t n = number();
                if (*p == '$') {
                    ++p;
                    highest = n > highest ? n : highest;
                } else {
                    p = s;
                    ++sequential;
                }
            } else {
                number();
            }
        }
        while (*p == 'h' || *p == 'l' || *p == 'q' || *p == 'j' || *p == 'z' || *p == 't' || *p == 'L')
            ++p;
        if (!*p)
            break;
        if (position)
            highest = position > highest ? position : highest;
        else
            ++sequential;
    }
    return sequential > highest ? sequential : highest;
}

} // namespace logdetail

// A format checked at compile time against the arguments passed with it, so that no message can make the
// expansion read an argument that was never passed.
template <typename... Args> struct LogFormat {
    const char *text;
    consteval LogFormat(const char *format) : text(format)
    {
        if (logdetail::argumentsRead(format) != sizeof...(Args))
            logdetail::throwFormatArgumentMismatch();
    }
};

template <typename T> struct LogIdentity {
    using type = T;
};

void logMessageV(const LogLocation &location, const char *format, va_list arguments);
// Runtime entry behind the checked templates.
void logMessageChecked(const LogLocation &location, const char *format, ...);

// The format takes the platform's directives, %@ for platform::cf values included.
template <typename... Args>
void logMessage(LogFormat<typename LogIdentity<Args>::type...> format, Args... arguments)
{
    logMessageChecked(LogLocation(), format.text, arguments...);
}

template <typename... Args>
void logMessageAt(const LogLocation &location, LogFormat<typename LogIdentity<Args>::type...> format,
                  Args... arguments)
{
    logMessageChecked(location, format.text, arguments...);
}

// The calling thread's name, or its id in hexadecimal when it has none.
String currentThreadName();

// The absolute time recorded when the program was loaded.
double logStartTime();

// Replaces the clock read for each message; null restores the real one.
void setLogClockForTesting(double (*clock)());

} // namespace oxel
