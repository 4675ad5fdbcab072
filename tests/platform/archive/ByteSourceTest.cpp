// Decoding from a source that gives the archive a piece at a time must read exactly what decoding
// the whole buffer reads, across window edges and runs longer than the window.
#include "platform/archive/Archiver.h"
#include "platform/archive/Foundation.h"
#include "platform/archive/Unarchiver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

using namespace platform::archive;

namespace
{

// Gives `data` as asked; `claimed` may state more bytes than there are, and reads stop at
// `failAt`.
class BufferSource final : public ByteSource
{
  public:
    BufferSource(QByteArray data, qint64 claimed = -1, qint64 failAt = -1)
        : m_data(std::move(data)), m_claimed(claimed < 0 ? m_data.size() : claimed),
          m_failAt(failAt < 0 ? m_data.size() : failAt)
    {
    }
    qint64 size() const override { return m_claimed; }
    bool read(char *to, qint64 count) override
    {
        ++reads;
        if (count < 0 || m_position + count > std::min<qint64>(m_failAt, m_data.size()))
            return false;
        std::memcpy(to, m_data.constData() + m_position, size_t(count));
        m_position += count;
        return true;
    }
    int reads = 0;

  private:
    QByteArray m_data;
    qint64 m_claimed;
    qint64 m_failAt;
    qint64 m_position = 0;
};

// Strings and data of sizes around the window, some repeated (references), in nested arrays and a
// dictionary.
QByteArray mixedArchive()
{
    std::mt19937 rng(3);
    std::vector<ObjectPtr> elements;
    const int sizes[] = {0, 1, 65535, 65536, 65537, 131072, 300001, 17};
    ObjectPtr shared;
    for (int i = 0; i < 40; ++i) {
        QByteArray bytes(sizes[i % std::size(sizes)] + int(rng() % 3), '\0');
        for (char &c : bytes)
            c = char(rng());
        ObjectPtr data = std::make_shared<DataObject>(bytes, i % 2 == 0);
        if (i == 5)
            shared = data;
        elements.push_back(data);
        elements.push_back(
            std::make_shared<StringObject>(QStringLiteral("name %1 ").arg(i).repeated(i * 50)));
        if (shared && i % 7 == 0)
            elements.push_back(shared);
    }
    std::vector<DictionaryObject::Pair> pairs{
        {std::make_shared<StringObject>(QStringLiteral("when")), std::make_shared<DateObject>(12345.5)},
        {std::make_shared<StringObject>(QStringLiteral("count")), NumberObject::fromInteger('q', -7)}};
    elements.push_back(std::make_shared<DictionaryObject>(std::move(pairs), true));
    auto inner = std::make_shared<ArrayObject>(std::move(elements), true);
    return Archiver::archivedDataWithRootObject(
        std::make_shared<ArrayObject>(std::vector<ObjectPtr>{inner, inner}, false));
}

TEST(ByteSource, DecodesWhatTheWholeBufferDecodes)
{
    const QByteArray archive = mixedArchive();
    ASSERT_GT(archive.size(), 10 * 65536);
    BufferSource source(archive);
    Unarchiver coder(source);
    const ObjectPtr root = coder.decodeObject();
    ASSERT_FALSE(coder.failed()) << coder.errorString().toStdString();
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(coder.atEnd());
    EXPECT_EQ(Archiver::archivedDataWithRootObject(root), archive);
    // Pieces, not the whole: the window is far smaller than the archive.
    EXPECT_GT(source.reads, 10);
}

TEST(ByteSource, SourceThatStopsFailsTheDecoding)
{
    const QByteArray archive = mixedArchive();
    for (const qint64 stop :
         {qint64(5), qint64(70000), qint64(archive.size() / 2), qint64(archive.size() - 1)}) {
        BufferSource source(archive, -1, stop);
        Unarchiver coder(source);
        EXPECT_EQ(coder.decodeObject(), nullptr) << stop;
        EXPECT_TRUE(coder.failed()) << stop;
    }
}

TEST(ByteSource, ClaimedSizeBeyondTheBytesFails)
{
    // A string whose stated length (nearly 2 GiB) only the source's claimed size could hold: the
    // decoding fails as the bytes run out, from the buffer and from the source alike.
    QByteArray archive =
        Archiver::archivedDataWithRootObject(std::make_shared<StringObject>(QString(100, QLatin1Char('d'))));
    const qsizetype at = archive.indexOf(QByteArray(1, '\x64') + QByteArray(100, 'd'));
    ASSERT_GT(at, 0);
    archive.replace(at, 1, QByteArray("\x82\x00\xFF\xFF\x7F", 5));

    Unarchiver whole(archive);
    EXPECT_EQ(whole.decodeObject(), nullptr);
    EXPECT_TRUE(whole.failed());

    BufferSource source(archive, qint64(1) << 40);
    Unarchiver claimed(source);
    EXPECT_EQ(claimed.decodeObject(), nullptr);
    EXPECT_TRUE(claimed.failed());
}

} // namespace
