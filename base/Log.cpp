/*
 * Writes log messages to standard output, expanding each in two steps. The first builds a new
 * format from the elapsed seconds, the thread, the source place and the caller's own format; the
 * second expands that with the caller's arguments. Text placed in the prefix must therefore have
 * its percent signs doubled, or it would consume arguments meant for the message.
 */
#include "base/Log.h"

#include <QThread>

#include <atomic>
#include <clocale>
#include <cstdio>
#include <locale.h>
#include <pthread.h>
#include <string>

namespace cf = platform::cf;

namespace oxel
{
namespace
{

// Recorded when the program is loaded, before the application object exists.
const double g_logStartTime = cf::absoluteTimeGetCurrent();

// Null selects the platform clock. It is atomic because any thread may log while it is being
// replaced.
std::atomic<double (*)()> g_clock{nullptr};

double now()
{
    double (*clock)() = g_clock.load();
    return clock ? clock() : cf::absoluteTimeGetCurrent();
}

// Names end up inside the format that is expanded; doubling '%' keeps them literal text.
std::string escapePercent(const char *text)
{
    // A thread called "50%d" becomes "50%%d" and prints as "50%d" again after the second step.
    std::string out;
    for (const char *p = text; *p; ++p) {
        out += *p;
        if (*p == '%')
            out += '%';
    }
    return out;
}

// Made once and kept for the life of the process, so later messages reuse it.
locale_t cLocale()
{
    static locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

constexpr std::size_t kPrefixBufferSize = 512;

} // namespace

double logStartTime()
{
    return g_logStartTime;
}

void setLogClockForTesting(double (*clock)())
{
    g_clock.store(clock);
}

String currentThreadName()
{
    String name;
    if (QThread *thread = QThread::currentThread()) {
        // Qt cannot tell an unset name from an empty one; both count as no name.
        const QString objectName = thread->objectName();
        if (!objectName.isEmpty())
            name = String(objectName);
    }
    if (name.isNull()) {
        // Pads to at least eight hex digits; nine fit beside the terminator, and snprintf cuts a
        // longer id there.
        char id[10];
        std::snprintf(id, sizeof id, "%.8lX", static_cast<unsigned long>(pthread_self()));
        name = String(id, kCFStringEncodingUTF8);
    }
    return name;
}

void logMessageV(const LogLocation &location, const char *format, va_list arguments)
{
    if (!format)
        format = "";
    const double seconds = now() - g_logStartTime;
    const String thread = currentThreadName();
    const boost::shared_array<char> threadUtf8 =
        thread.isNull() ? boost::shared_array<char>() : thread.utf8();
    const std::string threadText = threadUtf8 ? escapePercent(threadUtf8.get()) : std::string();
    const std::string fileText = location.file ? escapePercent(location.file) : std::string();

    char prefix[kPrefixBufferSize];
    int needed;
    {
        // Gives the seconds a decimal point whatever the user's locale. uselocale affects this
        // thread alone, and the previous locale must be put back before returning.
        locale_t previous = uselocale(cLocale());
        // The format goes in as a %s argument, so its own specifiers survive: "Read %d" may become
        // "[main 1.250s a.cpp:7] Read %d".
        if (threadUtf8 && location.file)
            needed = std::snprintf(prefix, sizeof prefix, "[%s %.3lfs %s:%d] %s\n", threadText.c_str(),
                                   seconds, fileText.c_str(), location.line, format);
        else if (threadUtf8)
            needed =
                std::snprintf(prefix, sizeof prefix, "[%s %.3lfs] %s\n", threadText.c_str(), seconds, format);
        else if (location.file)
            needed = std::snprintf(prefix, sizeof prefix, "[%.3lfs %s:%d] %s\n", seconds, fileText.c_str(),
                                   location.line, format);
        else
            needed = std::snprintf(prefix, sizeof prefix, "[%.3lfs] %s\n", seconds, format);
        uselocale(previous);
    }
    // snprintf returns the length without the terminator, so 511 still fits and 512 does not. A
    // cut format could end inside a specifier, so the message is then printed without its prefix
    // and gets its newline separately.
    const bool dropPrefix = needed < 0 || static_cast<std::size_t>(needed) >= kPrefixBufferSize;
    const String formatUsed(dropPrefix ? format : prefix, kCFStringEncodingUTF8);

    va_list copy;
    // Expanding consumes the copy and leaves the caller's list for the caller to end.
    va_copy(copy, arguments);
    String text(formatUsed, copy);
    va_end(copy);
    if (dropPrefix)
        text = text + String("\n", kCFStringEncodingUTF8);

    const boost::shared_array<char> bytes = text.utf8();
    // The finished text is passed as an argument, since it may contain percent signs; if no text
    // could be made, nothing is printed.
    std::printf("%s", bytes ? bytes.get() : "");
    std::fflush(stdout);
}

void logMessageChecked(const LogLocation &location, const char *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    logMessageV(location, format, arguments);
    va_end(arguments);
}

} // namespace oxel
