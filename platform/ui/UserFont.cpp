/*
 * Holds one process-wide font, empty until setUserFont runs; userFont asks for the application
 * font afresh while it is empty.
 */
#include "platform/ui/UserFont.h"

#include <QGuiApplication>

#include <optional>

namespace platform::ui
{

namespace
{
std::optional<QFont> &storedFont()
{
    static std::optional<QFont> font;
    return font;
}
} // namespace

void setUserFont(const QFont &font)
{
    storedFont() = font;
}

QFont userFont()
{
    return storedFont().value_or(QGuiApplication::font());
}

} // namespace platform::ui
