// The file writer: the header it writes, the file decrypted by OpenSSL and inflated by zlib apart
// from our reader, and the saves it must refuse.
#include "store/DocumentFileSupport.h"

#include "document/CipherRegistryProvider.h"
#include "document/QuillMarigoldDocument.h"
#include "platform/print/PrintInfo.h"
#include "platform/ui/Window.h"
#include "store/QuillMarigoldUnarchiver.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>

using namespace doctest;

namespace
{

// A document whose window and selection the test provides.
class TestDocument : public QuillMarigoldDocument
{
  public:
    using QuillMarigoldDocument::attachWindow;
    // The writer gets the selection through this virtual, so a test can name a secret without
    // building an outline view. Left null, the document has no selection.
    Secret::Ptr selectedSecret() const override { return selected; }
    Secret::Ptr selected;
};

void fillTree(QuillMarigoldDocument &document)
{
    fillBankTree(document.rootSecret());
}

// The cipher registry is shared by the whole process. Each test starts with the standard ciphers
// and leaves the registry empty, so no test depends on what an earlier one put there.
class WriterTest : public testing::Test
{
  protected:
    void SetUp() override { cipherregistryprovider::setCipherDictionary(standardCipherDictionary()); }
    void TearDown() override { cipherregistryprovider::setCipherDictionary({}); }
};

TEST_F(WriterTest, StoresTheTreeWithTheSelectionAndTheDefaultPageSetup)
{
    TestDocument document;
    document.setPassword(QStringLiteral("pässword"));
    fillTree(document);
    document.selected = document.rootSecret()->childAtIndex(0, false)->childAtIndex(0, false);
    const std::optional<QByteArray> file = document.encodeDocument();
    ASSERT_TRUE(file);

    // Both sizes are big-endian. The encrypted part starts at byte 54 with 16 leading bytes that
    // cipherSize does not count, so the page setup begins at 54 + 16 + cipherSize, the 70 +
    // cipherSize used below.
    const quint32 plainSize = be32(*file, 26), cipherSize = be32(*file, 30);
    const QByteArray plain =
        opensslCbc(idBFSH, QStringLiteral("pässword"), file->mid(54, 16 + int(cipherSize)), false);
    // Decryption leaves any padding in place. The compressed tree is therefore cut out with
    // plainSize, after the 16 leading bytes, before zlib sees it.
    ASSERT_EQ(plain.size(), qsizetype(16 + cipherSize));
    const QByteArray tree = zlibUncompressed(plain.mid(16, int(plainSize)));
    ASSERT_FALSE(tree.isEmpty());
    // The root is archived again after the save and must give the same bytes. As the file's tree
    // names a selected secret, encoding must have noted the selection in the live root too.
    EXPECT_EQ(tree, platform::archive::Archiver::archivedDataWithRootObject(document.rootSecret()));
    QuillMarigoldUnarchiver coder(tree, 336);
    const RootSecret::Ptr decoded = coder.decodeRootSecret();
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->recursiveCount(true, false), 3);
    ASSERT_TRUE(decoded->getSelectedSecret());
    EXPECT_EQ(decoded->getSelectedSecret()->name(), "PIN");

    // The page setup, unencrypted behind the tree: the document's defaults.
    const std::optional<platform::print::PrintInfo> print =
        platform::print::PrintInfo::fromArchivedData(zlibUncompressed(file->mid(70 + int(cipherSize))));
    ASSERT_TRUE(print);
    EXPECT_EQ(print->leftMargin(), 48);
    EXPECT_EQ(print->topMargin(), 60);
    EXPECT_FALSE(print->isVerticallyCentered());
}

TEST_F(WriterTest, HeaderOnlyReadSetsOnlyTheHeaderFields)
{
    QuillMarigoldDocument writer;
    writer.setPassword(QStringLiteral("pw"));
    writer.setLockSeconds(70000); // the file keeps the low 16 bits
    fillTree(writer);
    const std::optional<QByteArray> file = writer.encodeDocument();
    ASSERT_TRUE(file);
    EXPECT_EQ(file->mid(40, 12), QByteArray(12, '\0')); // no window: frame and split widths 0

    QuillMarigoldDocument reader;
    const RootSecret::Ptr root = reader.rootSecret();
    // Without a password the read still returns Ok but ends at the header: the document keeps the
    // very same root object, still without children.
    EXPECT_EQ(reader.parseDocument(*file), ReadStatus::Ok);
    EXPECT_EQ(reader.rootSecret(), root);
    EXPECT_EQ(reader.rootSecret()->childCount(false), 0);
    EXPECT_EQ(reader.getDocVersion(), 336);
    EXPECT_FALSE(reader.isDocFrameValid()) << "the frame of nothing a file without a window stores is none";
    // 70000 does not fit into 16 bits, so 70000 - 65536 = 4464 comes back.
    EXPECT_EQ(reader.getLockSeconds(), 70000 - 65536);

    reader.setPassword(QStringLiteral("pw"));
    EXPECT_EQ(reader.parseDocument(*file), ReadStatus::Ok);
    EXPECT_EQ(reader.rootSecret()->recursiveCount(true, false), 3);
}

TEST_F(WriterTest, WindowFrameIsStoredInTheHeadersCoordinates)
{
    platform::ui::Window window;
    window.setGeometry(-200, 100, 400, 300);
    TestDocument document;
    document.attachWindow(&window);
    document.setPassword(QStringLiteral("pw"));
    const std::optional<QByteArray> file = document.encodeDocument();
    ASSERT_TRUE(file);
    const QRect frame = window.frameGeometry();
    const int screenHeight = QGuiApplication::primaryScreen()->geometry().height();
    // As a signed 16-bit number, -200 is 65536 - 200 = 65336, or FF 38 with the high byte first.
    EXPECT_EQ(file->mid(40, 2), QByteArray("\xFF\x38", 2)); // -200
    // The header measures y upwards from the bottom of the primary screen to the window's lower
    // edge. On a screen 800 high, a frame at y 100 with height 300 gives 800 - 100 - 300 = 400.
    // The value can be negative, hence the signed cast.
    EXPECT_EQ(qint16(be16(*file, 42)), screenHeight - frame.y() - frame.height());
    EXPECT_EQ(be16(*file, 44), frame.width());
    EXPECT_EQ(be16(*file, 46), frame.height());

    QuillMarigoldDocument reader;
    EXPECT_EQ(reader.parseDocument(*file), ReadStatus::Ok);
    EXPECT_EQ(reader.getDocFrame().x(), -200);
}

// Has the shape of the system's getrandom and reports failure as that does, with -1 and no bytes
// written.
ssize_t failingSource(void *, size_t, unsigned int)
{
    return -1;
}

TEST_F(WriterTest, RefusesWithoutPasswordOrRandomBytes)
{
    QuillMarigoldDocument document;
    fillTree(document);
    EXPECT_FALSE(document.encodeDocument());
    document.setPassword(QStringLiteral("pw"));
    {
        // The failing source lasts for this block only. The save after it uses the same document
        // and must succeed, so a refused save leaves nothing behind that blocks the next.
        ciphertest::ScopedRandomSource source(failingSource);
        EXPECT_FALSE(document.encodeDocument());
    }
    EXPECT_TRUE(document.encodeDocument());
}

TEST_F(WriterTest, PageSetupReadFromAFileIsWrittenBackUnchanged)
{
    platform::print::PrintInfo info;
    info.setPaperName(QStringLiteral("iso-a5"));
    info.setTopMargin(11);
    QuillMarigoldDocument first;
    first.setPassword(QStringLiteral("pw"));
    first.setPrintInfo(info);
    const std::optional<QByteArray> file = first.encodeDocument();
    ASSERT_TRUE(file);

    QuillMarigoldDocument second;
    second.setPassword(QStringLiteral("pw"));
    ASSERT_EQ(second.parseDocument(*file), ReadStatus::Ok);
    EXPECT_EQ(second.printInfo().paperName(), "iso-a5");
    // Comparing the archived bytes covers the settings that this test does not name one by one.
    EXPECT_EQ(second.printInfo().archivedData(), info.archivedData());
    EXPECT_FALSE(second.isDocumentEdited()) << "the file's own page setup is no change of the document";
}

TEST_F(WriterTest, FirstPageSetupOfANewDocumentCountsAsAChange)
{
    QuillMarigoldDocument document;
    EXPECT_FALSE(document.isDocumentEdited());
    // The first call to printInfo() creates the defaults and marks the document edited, so a mere
    // getter changes state here. That is why the flag is checked on both sides of the call.
    const platform::print::PrintInfo &info = document.printInfo();
    EXPECT_TRUE(document.isDocumentEdited());
    EXPECT_EQ(info.leftMargin(), 48);
    EXPECT_EQ(info.rightMargin(), 48);
    EXPECT_EQ(info.topMargin(), 60);
    EXPECT_EQ(info.bottomMargin(), 60);
    EXPECT_FALSE(info.isVerticallyCentered());
}

} // namespace
