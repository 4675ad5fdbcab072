// The document's reader road: what a read found reaches the document's tree, header fields and
// page setup only as far as the read got, through the cipher registry the application fills.
#include "store/DocumentFileSupport.h"

#include "document/CipherRegistryProvider.h"
#include "document/QuillMarigoldDocument.h"
#include "platform/print/PrintInfo.h"
#include "platform/ui/RunLoop.h"

#include <gtest/gtest.h>

using namespace doctest;

namespace
{

class DocumentReaderTest : public testing::Test
{
  protected:
    void SetUp() override { cipherregistryprovider::setCipherDictionary(standardCipherDictionary()); }
    void TearDown() override { cipherregistryprovider::setCipherDictionary({}); }

    // Builds the file's bytes from a default set-up. The change runs last, so a test can override
    // any of the defaults. The margin of 33 differs from a new document's 60, which shows whose
    // page setup is in force.
    static QByteArray file(const std::function<void(FileSpec &)> &change = {})
    {
        FileSpec spec;
        spec.tree = versionedTree(336);
        platform::print::PrintInfo print;
        print.setTopMargin(33);
        spec.print = print.archivedData();
        if (change)
            change(spec);
        return buildFile(spec);
    }
};

TEST_F(DocumentReaderTest, WrongPasswordKeepsTheRootAndTheRightOneReads)
{
    const QByteArray bytes = file();
    QuillMarigoldDocument document;
    document.rootSecret()->addChild(std::make_shared<Secret>(false, QStringLiteral("unsaved")));
    const RootSecret::Ptr before = document.rootSecret();
    document.setPassword(QStringLiteral("Secret"));
    EXPECT_EQ(document.parseDocument(bytes), ReadStatus::WrongPassword);
    EXPECT_EQ(document.rootSecret(), before);
    EXPECT_EQ(document.rootSecret()->childCount(false), 1);
    EXPECT_EQ(document.printInfo().topMargin(), 60) << "the page setup stays the document's own";
    document.setPassword(QStringLiteral("secret"));
    EXPECT_EQ(document.parseDocument(bytes), ReadStatus::Ok);
    EXPECT_NE(document.rootSecret(), before);
    EXPECT_EQ(document.rootSecret()->recursiveCount(true, false), 3);
    EXPECT_EQ(document.printInfo().topMargin(), 33);
}

TEST_F(DocumentReaderTest, AReadStoppedInsideTheHeaderKeepsTheFieldsItReached)
{
    QuillMarigoldDocument document;
    document.setLockSeconds(45);
    // Version 306 cut inside the check block: frame, widths and lock seconds were read.
    EXPECT_EQ(document.parseDocument(file([](FileSpec &s) { s.version = 306; }).left(67)),
              ReadStatus::TooShort);
    EXPECT_EQ(document.getDocVersion(), 306);
    EXPECT_TRUE(document.isDocFrameValid());
    EXPECT_EQ(document.getDocFrame(), QRectF(-200, 150, 640, 480));
    EXPECT_EQ(document.getStoredSplitWidths(), (QuillMarigoldDocument::SplitWidths{180, 460}));
    EXPECT_EQ(document.getLockSeconds(), 300);

    // Version 272 cut inside the frame: only the version is new, the rest stays.
    QuillMarigoldDocument other;
    other.setLockSeconds(45);
    EXPECT_EQ(other.parseDocument(file([](FileSpec &s) { s.version = 272; }).left(57)), ReadStatus::TooShort);
    EXPECT_EQ(other.getDocVersion(), 272);
    EXPECT_FALSE(other.isDocFrameValid());
    EXPECT_EQ(other.getLockSeconds(), 45);
}

TEST_F(DocumentReaderTest, WithoutRegistryOnlyNoneFilesRead)
{
    cipherregistryprovider::setCipherDictionary({});
    QuillMarigoldDocument document;
    document.setPassword(QStringLiteral("secret"));
    EXPECT_EQ(document.parseDocument(file()), ReadStatus::NoCipher);
    EXPECT_EQ(document.parseDocument(file([](FileSpec &s) { s.cipherId = idNONE; })), ReadStatus::Ok);
}

} // namespace

namespace
{

// Counts the delayed calls asked for, which on the event loop are timers.
class CountingScheduler : public platform::ui::ManualScheduler
{
  public:
    platform::ui::DelayedCallId schedule(QObject *receiver, double seconds,
                                         std::function<void()> call) override
    {
        ++scheduled;
        return ManualScheduler::schedule(receiver, seconds, std::move(call));
    }
    int scheduled = 0;
};

// A document read and its stored values read back, as a tool without an application does, with
// an auto-lock delay in the file: nothing of it starts a timer.
TEST_F(DocumentReaderTest, ReadingADocumentAndItsValuesStartsNoTimer)
{
    const struct {
        const char *what;
        bool withPageSetup;
    } rows[] = {{"with a stored page setup", true}, {"without one (the defaults on first use)", false}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        CountingScheduler scheduler;
        platform::ui::setSchedulerForTesting(&scheduler);
        {
            QuillMarigoldDocument document;
            document.setPassword(QStringLiteral("secret"));
            ASSERT_EQ(document.parseDocument(file([&](FileSpec &s) {
                if (!row.withPageSetup)
                    s.print.clear();
            })),
                      ReadStatus::Ok);
            EXPECT_EQ(document.getLockSeconds(), 300);
            EXPECT_EQ(document.rootSecret()->recursiveCount(true, false), 3);
            EXPECT_EQ(document.printInfo().topMargin(), row.withPageSetup ? 33 : 60);
            EXPECT_FALSE(document.printInfo().archivedData().isEmpty());
            EXPECT_EQ(document.isDocumentEdited(), !row.withPageSetup) << "the defaults count as a change";
        }
        platform::ui::setSchedulerForTesting(nullptr);
        EXPECT_EQ(scheduler.scheduled, 0);
    }
}

} // namespace
