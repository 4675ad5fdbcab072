// The document the file benchmarks measure: folders of 100 entries, each entry a note of 300 to
// 3 000 bytes of RTF with varied words, as typed notes are.
#pragma once

#include "document/QuillMarigoldDocument.h"
#include "store/RootSecret.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>

namespace benchcorpus
{

inline const QString password = QStringLiteral("correct horse battery staple");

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
    const int length = 300 + int(seed * 7919 % 2700);
    while (out.size() < length) {
        x = x * 1103515245u + 12345u;
        out += words[(x >> 16) % (sizeof words / sizeof *words)];
        out += (x >> 8) % 9 == 0 ? "\\\n" : " ";
        if ((x >> 4) % 13 == 0)
            out += QByteArray::number(x % 100000);
    }
    out += "}";
    return out;
}

// Fills the root with the entries, a new folder every 100 of them.
inline void fillTree(const RootSecret::Ptr &root, int entries)
{
    std::shared_ptr<Secret> folder;
    for (int i = 0; i < entries; ++i) {
        if (i % 100 == 0) {
            folder = std::make_shared<Secret>(true, QStringLiteral("Folder %1").arg(i / 100));
            root->addChild(folder);
        }
        auto entry = std::make_shared<Secret>(false, QStringLiteral("Entry %1").arg(i));
        entry->setRTFData(note(uint32_t(i)));
        folder->addChild(entry);
    }
}

} // namespace benchcorpus
