// The quick filter's matching over a tree of secrets, without a window: which secrets stay visible
// for a search string, and where in each matching entry the string first occurs.
//
// Every entry's plain text is kept case-folded (UTF-8) with the note data's revision, so a filter
// run parses only the notes that changed since the last one; the texts are then scanned in
// parallel and the visible flags set on the calling thread.
#pragma once

#include "store/Secret.h"

#include <QString>

#include <cstddef>
#include <string>
#include <unordered_map>

class QuillMarigoldSearchFilter
{
  public:
    // Sets the visible flag of every secret below folder (not folder's own) and answers true when
    // none of folder's children ended up visible. An empty string shows everything. A non-empty one
    // shows an entry whose text contains it (the entry's stored selection then becomes the first
    // occurrence) or whose name does, and a folder with something visible below it or whose name
    // contains it. Matching ignores case and is otherwise literal.
    bool apply(Secret &folder, const QString &searchString);

    // What the kept texts take, in bytes, and how many entries they are for.
    std::size_t cachedTextBytes() const;
    std::size_t cachedEntryCount() const { return m_texts.size(); }

  private:
    struct CachedText {
        quint64 revision = 0;
        bool filled = false;
        // The folded text in UTF-8; positions in it map to the note's UTF-16 positions through
        // the folded QString's, which equal the note's own while folding kept every length.
        std::string folded;
        // Only for a note whose folding changed its length: the note as it is, searched directly.
        QString unfoldedFallback;
        bool hasFallback = false;
    };

    void showAll(Secret &folder);

    std::unordered_map<const Secret *, CachedText> m_texts;
};
