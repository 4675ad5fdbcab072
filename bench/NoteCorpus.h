// The notes of the benchmarks' documents: 300 to 3 000 bytes of RTF with varied words, as typed
// notes are.
#pragma once

#include <QByteArray>

#include <cstdint>

namespace benchcorpus
{

// Builds a note from its seed alone, so equal seeds give identical bytes: a fixed RTF header, then
// words picked by a generator until the length is reached.
inline QByteArray note(uint32_t seed)
{
    static const char *const words[] = {"account", "password", "server",   "login",  "bank",  "number",
                                        "address", "meeting",  "remember", "backup", "the",   "and",
                                        "of",      "key",      "mail",     "phone",  "renew", "before",
                                        "after",   "code",     "street",   "PIN"};
    QByteArray out(
        "{\\rtf1\\ansi\\ansicpg1252\\cocoartf2822\n{\\fonttbl\\f0\\fswiss\\fcharset0 Helvetica;}\n"
        "{\\colortbl;\\red255\\green255\\blue255;}\n\\pard\\tx720\\pardirnatural\\partightenfactor0\n"
        "\\f0\\fs24 \\cf0 ");
    uint32_t x = seed * 2654435761u + 1;
    // Ranges from 300 to 2999, header included; seed 1 gives 300 + 2519 = 2819. The last word may
    // overshoot it slightly.
    const int length = 300 + int(seed * 7919 % 2700);
    while (out.size() < length) {
        x = x * 1103515245u + 12345u;
        // Uses the high bits because the low bits of such a generator repeat quickly.
        out += words[(x >> 16) % (sizeof words / sizeof *words)];
        out += (x >> 8) % 9 == 0 ? "\\\n" : " ";
        // No space follows the digits, so they join the next word.
        if ((x >> 4) % 13 == 0)
            out += QByteArray::number(x % 100000);
    }
    out += "}";
    return out;
}

} // namespace benchcorpus
