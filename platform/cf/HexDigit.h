// The value of one hexadecimal digit, for every reader of hexadecimal text (rich text, key
// strings, property-list text).
#pragma once

namespace platform::cf
{

// 0 to 15, or -1 for a character that is not a hexadecimal digit.
constexpr int hexDigitValue(char32_t c) noexcept
{
    if (c >= U'0' && c <= U'9')
        return int(c - U'0');
    if (c >= U'a' && c <= U'f')
        return int(c - U'a') + 10;
    if (c >= U'A' && c <= U'F')
        return int(c - U'A') + 10;
    return -1;
}

static_assert(hexDigitValue(U'7') == 7 && hexDigitValue(U'b') == 11 && hexDigitValue(U'F') == 15);
static_assert(hexDigitValue(U'g') == -1 && hexDigitValue(char32_t(0xFFFFFFFF)) == -1);

} // namespace platform::cf
