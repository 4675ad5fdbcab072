/*
 * Holds one string for the whole process, which the getter copies and the setter overwrites.
 */
#include "platform/ui/FindPasteboard.h"

namespace platform::ui
{

namespace
{

QString &buffer()
{
    static QString text;
    return text;
}

} // namespace

QString findPasteboardString()
{
    return buffer();
}

void setFindPasteboardString(const QString &text)
{
    buffer() = text;
}

} // namespace platform::ui
