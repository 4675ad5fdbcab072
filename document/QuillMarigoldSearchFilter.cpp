#include "document/QuillMarigoldSearchFilter.h"

#include "document/FindText.h"

#include <QtConcurrent/QtConcurrentMap>

#include <vector>

namespace
{

// Below this many entries the threads cost more than they save.
constexpr std::size_t kParallelThreshold = 2048;
constexpr std::size_t kChunkSize = 512;

struct Match {
    qint64 location = -1; // UTF-16 position in the note, -1 for none
};

// Runs body(i) for every i below count, in parallel chunks when there are many.
template <class Body> void forEachIndex(std::size_t count, Body body)
{
    if (count < kParallelThreshold) {
        for (std::size_t i = 0; i < count; ++i)
            body(i);
        return;
    }
    std::vector<std::size_t> chunkStarts;
    for (std::size_t start = 0; start < count; start += kChunkSize)
        chunkStarts.push_back(start);
    QtConcurrent::blockingMap(chunkStarts, [&](std::size_t start) {
        const std::size_t end = std::min(count, start + kChunkSize);
        for (std::size_t i = start; i < end; ++i)
            body(i);
    });
}

void collectEntries(const Secret &folder, std::vector<Secret *> &entries)
{
    for (const Secret::Ptr &child : folder.childrenEnumerator()) {
        if (child->isFolder())
            collectEntries(*child, entries);
        else
            entries.push_back(child.get());
    }
}

bool nameContains(const Secret &secret, const QString &searchString)
{
    return secret.name().contains(searchString, Qt::CaseInsensitive);
}

// The filter's walk over the results computed beforehand, in the same pre-order.
class Walk
{
  public:
    Walk(const QString &searchString, const std::vector<Match> &matches)
        : m_searchString(searchString), m_matches(matches)
    {
    }

    bool apply(Secret &folder)
    {
        bool nothingVisible = true;
        for (const Secret::Ptr &child : folder.childrenEnumerator()) {
            bool visible;
            if (child->isFolder()) {
                const bool emptyBelow = apply(*child);
                visible = !emptyBelow || nameContains(*child, m_searchString);
            } else {
                const Match &match = m_matches[m_next++];
                if (match.location >= 0) {
                    visible = true;
                    child->setSelection({quint64(match.location), quint64(m_searchString.size())});
                } else {
                    visible = nameContains(*child, m_searchString);
                }
            }
            child->setVisible(visible);
            if (visible)
                nothingVisible = false;
        }
        return nothingVisible;
    }

  private:
    const QString &m_searchString;
    const std::vector<Match> &m_matches;
    std::size_t m_next = 0;
};

} // namespace

void QuillMarigoldSearchFilter::showAll(Secret &folder)
{
    for (const Secret::Ptr &child : folder.childrenEnumerator()) {
        if (child->isFolder())
            showAll(*child);
        child->setVisible(true);
    }
}

QuillMarigoldSearchFilter::QuillMarigoldSearchFilter()
    : m_ownTexts(std::make_unique<EntryTextCache>()), m_texts(m_ownTexts.get())
{
}

QuillMarigoldSearchFilter::QuillMarigoldSearchFilter(EntryTextCache &texts) : m_texts(&texts)
{
}

bool QuillMarigoldSearchFilter::apply(Secret &folder, const QString &searchString)
{
    if (searchString.isEmpty()) {
        showAll(folder);
        return folder.childCount(false) == 0;
    }

    std::vector<Secret *> entries;
    collectEntries(folder, entries);

    // The notes no search read yet are read together, on several cores; then every text is at hand
    // (the cache changes no more while the workers below read it). A fill under way is making the
    // same texts on those cores: it ends first, so that no note is read twice.
    m_texts->finishFilling();
    m_texts->prefetch(std::vector<const Secret *>(entries.begin(), entries.end()));
    std::vector<const findtext::KeptText *> texts(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i)
        texts[i] = &m_texts->keptText(*entries[i]);

    // As Find matches ignoring case, for which the kept texts answer exactly.
    const findtext::Needle needle(searchString);
    std::vector<Match> matches(entries.size());
    forEachIndex(entries.size(), [&](std::size_t i) {
        const std::optional<findtext::Range> match =
            texts[i]->search(needle, {0, texts[i]->size()}, findtext::CaseInsensitive);
        matches[i].location = match ? match->location : -1;
    });

    return Walk(searchString, matches).apply(folder);
}
