/*
 * Checks the text that logging writes to standard output, from the bracketed prefix to the closing
 * newline. Tests of the Logging fixture freeze the clock at 2.5 seconds after the start time, so
 * whole lines can be compared exactly. The prefix names the thread that makes the call, which is
 * why captures run inside the thread under test. Static assertions cover the counting of format
 * arguments at compile time, and a last test runs on the real clock.
 */
#include "base/Log.h"

#include "support/CaptureStdout.h"
#include "support/CommaLocale.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QThread>

#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <unistd.h>

using namespace oxel;

namespace
{

double twoAndAHalfSecondsAfterLoad()
{
    return logStartTime() + 2.5;
}

// Names the calling thread for the scope of a test.
class ThreadName
{
  public:
    // Keeps the earlier name so that nested scopes unwind in reverse order. Construction and
    // destruction must happen on the same thread, since both act on the current one.
    explicit ThreadName(const QString &name) : m_previous(QThread::currentThread()->objectName())
    {
        QThread::currentThread()->setObjectName(name);
    }
    ~ThreadName() { QThread::currentThread()->setObjectName(m_previous); }

  private:
    QString m_previous;
};

// The replaced clock is also seen by threads a test starts. TearDown has to put the real one back,
// because LoggingClock below measures real time.
class Logging : public ::testing::Test
{
  protected:
    void SetUp() override { setLogClockForTesting(twoAndAHalfSecondsAfterLoad); }
    void TearDown() override { setLogClockForTesting(nullptr); }
};

} // namespace

// The compile-time count that keeps formats and arguments in step.
static_assert(logdetail::argumentsRead("Failed to load QuillMarigoldPreferences.nib") == 0);
static_assert(logdetail::argumentsRead("100%% done") == 0);
static_assert(logdetail::argumentsRead("%d %s %@") == 3);
// A star reads an argument of its own: width, precision and value make three, and the second
// directive adds one.
static_assert(logdetail::argumentsRead("%*.*f|%-08.3lf") == 4);
static_assert(logdetail::argumentsRead("%2$s %1$d") == 2);
// With numbered arguments the highest position counts, not the number of uses: positions 3 and 1
// are named and the result is 3.
static_assert(logdetail::argumentsRead("%3$*1$d") == 3);
static_assert(logdetail::argumentsRead("%lld %hhu %zu %Lf") == 4);

TEST_F(Logging, LineFormsWithAndWithoutThreadNameAndLocation)
{
    ThreadName main(QStringLiteral("main"));
    struct Row {
        LogLocation location;
        const char *expected;
    };
    // A missing file leaves the location out. Otherwise the directory part is cut at either kind
    // of slash, and the line number is printed as given, even when negative.
    const Row rows[] = {
        {LogLocation(), "[main 2.500s] Failed to load QuillMarigoldFind.nib\n"},
        {LogLocation(nullptr, 0), "[main 2.500s] Failed to load QuillMarigoldFind.nib\n"},
        {LogLocation("/src/app/dir/Prefs.cpp", 12),
         "[main 2.500s Prefs.cpp:12] Failed to load QuillMarigoldFind.nib\n"},
        {LogLocation("C:\\src\\Win.cpp", -3),
         "[main 2.500s Win.cpp:-3] Failed to load QuillMarigoldFind.nib\n"},
        {LogLocation("Plain.cpp", 7), "[main 2.500s Plain.cpp:7] Failed to load QuillMarigoldFind.nib\n"},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(captureStdout([&] { logMessageAt(row.location, "Failed to load QuillMarigoldFind.nib"); }),
                  row.expected);
    }
    EXPECT_EQ(captureStdout([] { logMessage("Failed to load %s", "QuillMarigoldAboutBox.nib"); }),
              "[main 2.500s] Failed to load QuillMarigoldAboutBox.nib\n");
}

TEST_F(Logging, ThreadsWithoutANameShowTheirIdInHexadecimal)
{
    std::string line;
    // A plain std::thread has no object name, so the prefix falls back to the id. The join must
    // come before line is read.
    std::thread worker([&] { line = captureStdout([] { logMessage("from %s", "worker"); }); });
    worker.join();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\[[0-9A-F]{8,9} 2\\.500s\\] from worker\\n$"))
                    .match(QString::fromStdString(line))
                    .hasMatch())
        << line;

    QThread *named = QThread::create([&] { line = captureStdout([] { logMessage("named"); }); });
    // The name is set before the start so that it is in place when the thread logs. The wait then
    // makes it legal to delete the thread and read line.
    named->setObjectName(QStringLiteral("Update check"));
    named->start();
    named->wait();
    delete named;
    EXPECT_EQ(line, "[Update check 2.500s] named\n");
}

TEST_F(Logging, PercentInNamesIsNeverReadAsADirective)
{
    // The call passes one argument, 5, so a prefix treated as part of the format would use it up
    // or read arguments that do not exist.
    ThreadName odd(QStringLiteral("50%s%n%d"));
    EXPECT_EQ(captureStdout([] { logMessageAt(LogLocation("/x/100%d.cpp", 1), "value %d", 5); }),
              "[50%s%n%d 2.500s 100%d.cpp:1] value 5\n");
}

TEST_F(Logging, OverLongPrefixIsDroppedAndOneNewlineAdded)
{
    ThreadName longName(QString(600, QChar(u'n')));
    EXPECT_EQ(captureStdout([] { logMessage("short %d", 1); }), "short 1\n");

    // Just fitting: the prefix text needs 511 characters with its newline.
    const int fill = 511 - static_cast<int>(std::string("[ 2.500s] x\n").size());
    // The fixed part of the line has 12 characters, so fill is 499 and the line comes to exactly
    // 511. One more letter in the name makes 512, and the prefix goes while the message stays.
    ThreadName exact(QString(fill, QChar(u't')));
    const std::string line = captureStdout([] { logMessage("x"); });
    EXPECT_EQ(line.size(), 511u);
    EXPECT_EQ(line.front(), '[');
    ThreadName over(QString(fill + 1, QChar(u't')));
    EXPECT_EQ(captureStdout([] { logMessage("x"); }), "x\n");
}

TEST_F(Logging, ObjectsAndUnconvertibleText)
{
    ThreadName main(QStringLiteral("main"));
    const String name(QStringLiteral("TextImportPanel.nib"));
    EXPECT_EQ(captureStdout([&] { logMessage("Failed to load %@", name.cfRef()); }),
              "[main 2.500s] Failed to load TextImportPanel.nib\n");
    // A lone surrogate cannot become UTF-8: an empty text is printed, never a null pointer.
    const char16_t lone[] = {0xD800, 0};
    // Nothing at all is expected here, neither the prefix nor the newline.
    EXPECT_EQ(captureStdout([&] { logMessage("bad %S", lone); }), "");
}

TEST_F(Logging, SecondsUseADotWhateverTheThreadLocale)
{
    ThreadName main(QStringLiteral("main"));
    qmtest::CommaLocaleScope comma;
    if (!comma)
        GTEST_SKIP() << "no locale with a decimal comma can be made here";
    // Two numbers are at stake, the seconds in the prefix and the 0.5 in the message, and both
    // must keep their dot.
    EXPECT_EQ(captureStdout([] { logMessage("%.1f", 0.5); }), "[main 2.500s] 0.5\n");
}

TEST(LoggingClock, SecondsCountFromProgramLoad)
{
    // The start time was taken at load, before this test ran, and the clock only moves forward.
    const double before = platform::cf::absoluteTimeGetCurrent();
    EXPECT_LE(logStartTime(), before);
    const std::string line = captureStdout([] { logMessage("tick"); });
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("^\\[.* (\\d+)\\.(\\d{3})s\\] tick\\n$"))
            .match(QString::fromStdString(line));
    ASSERT_TRUE(m.hasMatch()) << line;
    const double printed = m.captured(1).toDouble() + m.captured(2).toDouble() / 1000.0;
    // The printed time has three decimals, so it may lie slightly below the exact value. The
    // millisecond added here absorbs that loss.
    EXPECT_GE(printed + 0.001, before - logStartTime());
}
