// The quick filter's matching over a tree of secrets, without a window: which secrets stay visible
// for a search string, and where in each matching entry the string first occurs.
//
// The entries' plain texts come from an entry text cache, the one Find reads too in a document, so
// a filter run parses only the notes that changed since any search read them; the texts are
// scanned in parallel and the visible flags set on the calling thread.
#pragma once

#include "document/EntryTextCache.h"
#include "store/Secret.h"

#include <QString>

#include <cstddef>
#include <memory>

class QuillMarigoldSearchFilter
{
  public:
    // With a cache of its own.
    QuillMarigoldSearchFilter();
    // Reading the texts of `texts`, which outlives the filter.
    explicit QuillMarigoldSearchFilter(EntryTextCache &texts);
    QuillMarigoldSearchFilter(const QuillMarigoldSearchFilter &) = delete;
    QuillMarigoldSearchFilter &operator=(const QuillMarigoldSearchFilter &) = delete;

    // Sets the visible flag of every secret below folder (not folder's own) and answers true when
    // none of folder's children ended up visible. An empty string shows everything. A non-empty one
    // shows an entry whose text contains it (the entry's stored selection then becomes the first
    // occurrence) or whose name does, and a folder with something visible below it or whose name
    // contains it. Matching ignores case and is otherwise literal.
    bool apply(Secret &folder, const QString &searchString);

    // What the kept texts take, in bytes, and how many entries they are for.
    std::size_t cachedTextBytes() const { return m_texts->textBytes(); }
    std::size_t cachedEntryCount() const { return m_texts->size(); }

  private:
    void showAll(Secret &folder);

    std::unique_ptr<EntryTextCache> m_ownTexts;
    EntryTextCache *m_texts;
};
