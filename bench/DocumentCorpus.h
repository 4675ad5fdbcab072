// The document the file benchmarks measure: folders of 100 entries, each entry a note of 300 to
// 3 000 bytes of RTF with varied words, as typed notes are.
#pragma once

#include "NoteCorpus.h"
#include "document/QuillMarigoldDocument.h"
#include "store/RootSecret.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>

namespace benchcorpus
{

inline const QString password = QStringLiteral("correct horse battery staple");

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
