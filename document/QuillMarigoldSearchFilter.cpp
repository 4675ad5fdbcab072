#include "document/QuillMarigoldSearchFilter.h"

#include "platform/text/PlainText.h"

#include <QtConcurrent/QtConcurrentMap>

#include <cstring>
#include <vector>

namespace
{

// Below this many entries the threads cost more than they save.
constexpr std::size_t kParallelThreshold = 2048;
constexpr std::size_t kChunkSize = 512;

struct Match {
    qint64 location = -1; // UTF-16 position in the note, -1 for none
};

// The UTF-16 length of a UTF-8 prefix (each byte that starts a code point counts once, and
// four-byte sequences count twice).
qint64 utf16Length(const char *bytes, std::size_t length)
{
    qint64 units = 0;
    for (std::size_t i = 0; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if ((byte & 0xC0) != 0x80)
            units += byte >= 0xF0 ? 2 : 1;
    }
    return units;
}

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

std::size_t QuillMarigoldSearchFilter::cachedTextBytes() const
{
    std::size_t bytes = 0;
    for (const auto &[secret, text] : m_texts)
        bytes += text.folded.capacity() + std::size_t(text.unfoldedFallback.capacity()) * sizeof(QChar);
    return bytes;
}

bool QuillMarigoldSearchFilter::apply(Secret &folder, const QString &searchString)
{
    if (searchString.isEmpty()) {
        showAll(folder);
        return folder.childCount(false) == 0;
    }

    std::vector<Secret *> entries;
    collectEntries(folder, entries);

    // The slots are made here, on the calling thread; the map's nodes stay where they are while the
    // workers fill them.
    std::vector<CachedText *> texts(entries.size());
    std::vector<std::size_t> stale;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        CachedText &slot = m_texts[entries[i]];
        if (!slot.filled || slot.revision != entries[i]->dataRevision())
            stale.push_back(i);
        texts[i] = &slot;
    }
    forEachIndex(stale.size(), [&](std::size_t k) {
        const Secret &entry = *entries[stale[k]];
        CachedText &slot = *texts[stale[k]];
        // A note that cannot be read has no text: only its name can match.
        const std::optional<QString> plain =
            entry.RTFData().isEmpty() ? std::nullopt
                                      : platform::text::plainTextOfData(entry.RTFData(), entry.isRTFD());
        const QString text = plain.value_or(QString());
        const QString folded = text.toCaseFolded();
        slot.folded = folded.toStdString();
        slot.hasFallback = folded.size() != text.size();
        slot.unfoldedFallback = slot.hasFallback ? text : QString();
        slot.revision = entry.dataRevision();
        slot.filled = true;
    });

    const std::string needle = searchString.toCaseFolded().toStdString();
    std::vector<Match> matches(entries.size());
    forEachIndex(entries.size(), [&](std::size_t i) {
        const CachedText &text = *texts[i];
        if (text.hasFallback) {
            matches[i].location = text.unfoldedFallback.indexOf(searchString, 0, Qt::CaseInsensitive);
            return;
        }
        const void *found = memmem(text.folded.data(), text.folded.size(), needle.data(), needle.size());
        if (found)
            matches[i].location = utf16Length(
                text.folded.data(), std::size_t(static_cast<const char *>(found) - text.folded.data()));
    });

    // Nodes that left the tree leave their texts behind; once they outnumber the living, they go.
    if (m_texts.size() > 2 * entries.size() + 1024 && &folder == folder.root().get()) {
        std::unordered_map<const Secret *, CachedText> kept;
        kept.reserve(entries.size());
        for (Secret *entry : entries)
            kept.emplace(entry, std::move(m_texts[entry]));
        m_texts = std::move(kept);
    }

    return Walk(searchString, matches).apply(folder);
}
