// The searches' cache filled on worker threads over many batches of entries: each entry keeps the
// text of its own note as it is when the fill ends, whatever changed while the workers read.
#include "document/EntryTextCache.h"

#include "store/RootSecret.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{

QByteArray noteOf(int n)
{
    // Every tenth note holds a table, whose text is read through the cells.
    if (n % 10 == 0)
        return QStringLiteral(
                   "{\\rtf1 a\\par\\trowd\\cellx100\\cellx200 \\intbl cell\\cell token%1\\cell\\row\\pard z}")
            .arg(n)
            .toLatin1();
    return QStringLiteral("{\\rtf1\\ansi caf\\'e9 line\\par entry %1: token%1 end}").arg(n).toLatin1();
}

} // namespace

TEST(EntryTextCache, AFillOverManyBatchesKeepsEachNoteItsOwnTextAsItIsAtTheEnd)
{
    auto root = std::make_shared<RootSecret>();
    std::vector<Secret::Ptr> entries;
    for (int f = 0; f < 3; ++f) {
        auto folder = std::make_shared<Secret>(true, QStringLiteral("F%1").arg(f));
        root->addChild(folder);
        for (int i = 0; i < 700; ++i) {
            auto entry = std::make_shared<Secret>(false, QStringLiteral("E%1").arg(entries.size()));
            entry->setRTFData(noteOf(int(entries.size())));
            folder->addChild(entry);
            entries.push_back(entry);
        }
    }
    EntryTextCache texts;
    texts.fillInBackground(*root);
    // While the workers read: a note changes, an entry goes for good, and a search keeps a text.
    const int changed = 5, deleted = 707, keptMeanwhile = 1400;
    entries[changed]->setRTFData(QByteArrayLiteral("{\\rtf1 changed token5 moved}"));
    ASSERT_TRUE(root->children()[1]->removeChild(entries[deleted]));
    entries[deleted].reset();
    EXPECT_FALSE(texts.keptText(*entries[keptMeanwhile]).isEmpty());
    texts.finishFilling();

    EXPECT_FALSE(texts.isFilling());
    EXPECT_FALSE(texts.isKept(*entries[changed])) << "the text made from the old note is not kept";
    EXPECT_EQ(texts.size(), entries.size() - 2);
    EXPECT_EQ(texts.textsMade(), entries.size() - 2);
    const findtext::Needle end(QStringLiteral("END"));
    for (std::size_t n = 0; n < entries.size(); ++n) {
        if (!entries[n])
            continue;
        SCOPED_TRACE(n);
        const QString text = EntryTextCache::plainText(*entries[n]);
        const findtext::KeptText &kept = texts.keptText(*entries[n]);
        ASSERT_EQ(kept.size(), text.size());
        const findtext::Needle token(QStringLiteral("TOKEN%1").arg(n));
        const std::optional<findtext::Range> found =
            kept.search(token, {0, kept.size()}, findtext::CaseInsensitive);
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(found->location, text.indexOf(QStringLiteral("token%1").arg(n)));
        EXPECT_EQ(kept.search(end, {0, kept.size()}, findtext::CaseInsensitive).has_value(),
                  text.contains(QLatin1String("end")));
    }
    EXPECT_EQ(texts.textsMade(), entries.size() - 1) << "only the changed note was read again";
    EXPECT_EQ(texts.size(), entries.size() - 1);
}

// A walk that waits for one entry's text gets it while the workers may still make the rest; an
// entry whose note changed after the fill began is waited for only until the fill ends.
TEST(EntryTextCache, AwaitingOneTextKeepsItOrEndsWithTheFill)
{
    auto root = std::make_shared<RootSecret>();
    std::vector<Secret::Ptr> entries;
    for (int i = 0; i < 3000; ++i) {
        auto entry = std::make_shared<Secret>(false, QStringLiteral("E%1").arg(i));
        entry->setRTFData(noteOf(i));
        root->addChild(entry);
        entries.push_back(entry);
    }
    EntryTextCache texts;
    texts.fillInBackground(*root);
    entries[2999]->setRTFData(QByteArrayLiteral("{\\rtf1 changed}"));
    for (const int n : {0, 1500, 2998}) {
        texts.awaitKept(*entries[n]);
        EXPECT_TRUE(texts.isKept(*entries[n])) << n;
    }
    texts.awaitKept(*entries[2999]);
    EXPECT_FALSE(texts.isFilling());
    EXPECT_FALSE(texts.isKept(*entries[2999])) << "the text of the old note is not kept";
    EXPECT_EQ(texts.size(), entries.size() - 1);
}
