// Safe file names: character rules, the byte limit with whole UTF-8 characters, unique suffixes, and
// the exclusive creation that picks the next suffix when a name is taken.
#include "base/String2File.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

namespace
{

// The name limit that fakeNameMax reports, whatever directory it is asked about. It is shared by
// the tests in this program, so a test that depends on it must set it first, as the table test and
// the UniqueNames fixture do.
long gNameMax = 255;
long fakeNameMax(const QByteArray &)
{
    return gNameMax;
}

QString repeated(const QString &piece, int times)
{
    return piece.repeated(times);
}

// True when the bytes end on a whole UTF-8 character.
bool endsOnWholeCharacter(const QByteArray &utf8)
{
    // A character cut in half decodes to the replacement character, which encodes to different
    // bytes, so the round trip no longer matches.
    return QString::fromUtf8(utf8).toUtf8() == utf8;
}

// One row of the table below. The limit counts bytes, not characters, and an empty expected name
// means that no usable name fits.
struct NameCase {
    const char *label;
    QString name;
    bool hasExtension;
    long nameMax;
    QString expected;
};

class SafeNameRules : public ::testing::TestWithParam<NameCase>
{
};

// Slashes become colons, and a dot in first place becomes an underscore. Just that one dot
// changes, so "..two" gives "_.two". An empty name gives "_", and in ".rtf" the leading dot does
// not start an extension, which gives "_rtf".
TEST_P(SafeNameRules, GiveTheExpectedName)
{
    const auto &c = GetParam();
    gNameMax = c.nameMax;
    // The directory need not exist, because no unique name is asked for and the limit comes from
    // the fake.
    const QString got = fileSystemStringForDirectory(c.name, QStringLiteral("/nonexistent"), false,
                                                     c.hasExtension, fakeNameMax);
    EXPECT_EQ(got, c.expected);
    EXPECT_TRUE(endsOnWholeCharacter(got.toUtf8()));
}

const QString e = QString::fromUtf8("\xc3\xa9");             // 2 bytes
const QString euro = QString::fromUtf8("\xe2\x82\xac");      // 3 bytes
const QString emoji = QString::fromUtf8("\xf0\x9f\x93\x9d"); // 4 bytes, a surrogate pair in QString

// A name may use one byte less than the limit, so 255 leaves 254. With ".txt" 250 remain, or 125
// two-byte characters; 84 euro signs take 252 bytes and an 85th would not fit. A limit of -1 acts
// like 255, and limits below 14 act like 13, leaving 12 bytes. The extension is never shortened:
// under a limit of 14 a 13-byte extension leaves nothing for the base, and a 10-byte one leaves 3
// bytes, too few for the emoji, so both give an empty name.
INSTANTIATE_TEST_SUITE_P(
    Table, SafeNameRules,
    ::testing::Values(
        NameCase{"slashes", "a/b/c", false, 255, "a:b:c"},
        NameCase{"leadingDot", ".hidden", false, 255, "_hidden"},
        NameCase{"twoLeadingDots", "..two", false, 255, "_.two"}, NameCase{"dot", ".", false, 255, "_"},
        NameCase{"dotDot", "..", false, 255, "_."},
        NameCase{"slashFirstIsNotADot", "/etc", false, 255, ":etc"},
        NameCase{"extensionUntouched", "a/b.txt", true, 255, "a:b.txt"},
        NameCase{"lastDotOnly", "notes.v2.rtf", true, 255, "notes.v2.rtf"},
        NameCase{"innerDotCleaned", ".a.rtf", true, 255, "_a.rtf"},
        NameCase{"noExtensionFlag", "notes.rtf", false, 255, "notes.rtf"},
        NameCase{"dotInEarlierComponent", "dir.d/name", true, 255, "dir.d:name"},
        NameCase{"emptyBase", "", false, 255, "_"},
        NameCase{"emptyBaseWithExtensionFlag", "", true, 255, "_"},
        NameCase{"onlyAnExtension", ".rtf", true, 255, "_rtf"},
        NameCase{"ascii300", repeated("a", 300), false, 255, repeated("a", 254)},
        NameCase{"ascii300WithExtension", repeated("a", 300) + ".rtf", true, 255,
                 repeated("a", 250) + ".rtf"},
        NameCase{"twoByteAtCut", "a" + repeated(e, 200), false, 255, "a" + repeated(e, 126)},
        NameCase{"twoByteAtCutWithExtension", repeated(e, 200) + ".txt", true, 255,
                 repeated(e, 125) + ".txt"},
        NameCase{"threeByteAtCut", repeated(euro, 100), false, 255, repeated(euro, 84)},
        NameCase{"fourByteAtCut", "ab" + repeated(emoji, 100), false, 255, "ab" + repeated(emoji, 63)},
        NameCase{"noLimitReported", repeated("a", 300), false, -1, repeated("a", 254)},
        NameCase{"limitBelow14", repeated("a", 40), false, 5, repeated("a", 12)},
        NameCase{"limitZero", repeated("a", 40), false, 0, repeated("a", 12)},
        NameCase{"limit13", repeated("a", 40), false, 13, repeated("a", 12)},
        NameCase{"limit14", repeated("a", 40), false, 14, repeated("a", 13)},
        NameCase{"limitOtherwiseAsIs", repeated("a", 40), false, 30, repeated("a", 29)},
        NameCase{"limitWithExtension", repeated("a", 40) + ".rtfd", true, 20, repeated("a", 14) + ".rtfd"},
        NameCase{"extensionLeavesNoRoom", "a.abcdefghijkl", true, 14, ""},
        NameCase{"firstCharacterDoesNotFit", emoji + ".abcdefghi", true, 14, ""}),
    [](const auto &info) { return std::string(info.param.label); });

TEST(SafeName, RealLimitComesFromTheDirectory)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const long limit = pathconf(QFile::encodeName(dir.path()).constData(), _PC_NAME_MAX);
    // A failed query returns -1 and stops here. A limit under 14 would be raised by the function,
    // and the comparison below would not hold.
    ASSERT_GE(limit, 14);
    const QString name = fileSystemStringForDirectory(repeated("x", 1000), dir.path(), false, false);
    EXPECT_EQ(name.size(), limit - 1);
}

// Each test gets a fresh temporary directory, so names taken in one do not affect another. The
// limit is set again because a test may have lowered it.
class UniqueNames : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        gNameMax = 255;
    }
    // A failed assertion leaves this helper but not the calling test, which carries on with the
    // failure recorded.
    void touch(const QString &name)
    {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << name.toStdString();
    }
    // Answers a free name without creating or reserving it, so the same question gets the same
    // answer until touch() takes the name.
    QString unique(const QString &name, bool hasExtension)
    {
        return fileSystemStringForDirectory(name, dir.path(), true, hasExtension, fakeNameMax);
    }
    QTemporaryDir dir;
};

TEST_F(UniqueNames, SuffixGoesBeforeTheExtensionAndReplacesTheLastOne)
{
    EXPECT_EQ(unique("note.rtf", true), "note.rtf");
    touch("note.rtf");
    EXPECT_EQ(unique("note.rtf", true), "note_1.rtf");
    touch("note_1.rtf");
    // The number is counted up from the original base, giving note_2 and not note_1_1.
    EXPECT_EQ(unique("note.rtf", true), "note_2.rtf");

    touch("folder");
    EXPECT_EQ(unique("folder", false), "folder_1");
}

TEST_F(UniqueNames, ExistingDirectoriesAndDanglingLinksCountAsTaken)
{
    ASSERT_TRUE(QDir(dir.path()).mkdir("sub"));
    EXPECT_EQ(unique("sub", false), "sub_1");

    // A check that follows the link would find no target and call the name free, so the link
    // itself has to be looked at.
    ASSERT_EQ(symlink("does-not-exist", QFile::encodeName(dir.filePath("link.txt")).constData()), 0);
    EXPECT_EQ(unique("link.txt", true), "link_1.txt");
}

TEST_F(UniqueNames, ANameThatFillsTheLimitIsCutForItsSuffix)
{
    const QString full = repeated("a", 250) + ".rtf"; // 254 bytes
    touch(full);
    // Of the 254 bytes the extension takes 4 and "_1" takes 2, which leaves 248 for the base.
    EXPECT_EQ(unique(full, true), repeated("a", 248) + "_1.rtf");
    for (int m = 1; m <= 9; ++m)
        touch(repeated("a", 248) + "_" + QString::number(m) + ".rtf");
    // With suffixes 1 to 9 taken, "_10" needs a third byte and the base shrinks to 247. The cut
    // therefore has to be worked out again for each suffix.
    EXPECT_EQ(unique(full, true), repeated("a", 247) + "_10.rtf");
}

TEST_F(UniqueNames, TheSuffixCutKeepsWholeCharacters)
{
    const QString full = repeated(e, 127); // 254 bytes
    touch(full);
    const QString got = unique(full, false);
    // The suffix leaves 252 bytes, which hold 126 two-byte characters. The whole name again fills
    // all 254 bytes.
    EXPECT_EQ(got, repeated(e, 126) + "_1");
    EXPECT_TRUE(endsOnWholeCharacter(got.toUtf8()));
}

TEST_F(UniqueNames, ShortBaseIsNotCutForTheSuffix)
{
    gNameMax = 14; // room for 13 bytes
    touch("abcdefghij");
    EXPECT_EQ(unique("abcdefghij", false), "abcdefghij_1");
    touch("abcdefghij_1");
    EXPECT_EQ(unique("abcdefghij", false), "abcdefghij_2");
    touch("abcdefghijkl");
    // Twelve letters and "_1" would need 14 bytes where 13 fit, so one letter goes. The ten-letter
    // name above needs just 12 and stays whole.
    EXPECT_EQ(unique("abcdefghijkl", false), "abcdefghijk_1");
}

class CreateUnique : public UniqueNames
{
};

TEST_F(CreateUnique, CreatesExclusivelyAndMovesOnWhenTaken)
{
    // The name the check answered is taken before the caller gets to it: creation must not reuse it.
    const QString chosen = unique("report.txt", true);
    touch(chosen);
    const auto created =
        createUniqueFileSystemEntry("report.txt", dir.path(), true, FileSystemEntryKind::File, fakeNameMax);
    ASSERT_TRUE(created.has_value());
    EXPECT_EQ(*created, "report_1.txt");

    struct stat st;
    ASSERT_EQ(lstat(QFile::encodeName(dir.filePath(*created)).constData(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    // The new file is readable and writable by its owner alone, so its content is not exposed
    // under a more generous default mode.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 0);

    // The entry made by the first call now counts as taken too, so the same request moves on to
    // the next number.
    EXPECT_EQ(
        createUniqueFileSystemEntry("report.txt", dir.path(), true, FileSystemEntryKind::File, fakeNameMax),
        "report_2.txt");
}

// No fake limit is passed here, so these calls use the default lookup. The owner also needs the
// execute bit to enter a directory, hence 0700 instead of 0600.
TEST_F(CreateUnique, MakesPrivateDirectories)
{
    const auto first =
        createUniqueFileSystemEntry("Export", dir.path(), false, FileSystemEntryKind::Directory);
    const auto second =
        createUniqueFileSystemEntry("Export", dir.path(), false, FileSystemEntryKind::Directory);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(*first, "Export");
    EXPECT_EQ(*second, "Export_1");
    struct stat st;
    ASSERT_EQ(lstat(QFile::encodeName(dir.filePath(*second)).constData(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(CreateUnique, NeverWritesThroughADanglingLink)
{
    ASSERT_EQ(symlink("target", QFile::encodeName(dir.filePath("a.txt")).constData()), 0);
    EXPECT_EQ(createUniqueFileSystemEntry("a.txt", dir.path(), true, FileSystemEntryKind::File), "a_1.txt");
    // An ordinary create would follow the link and make this target. Its absence shows that the
    // link was treated as a taken name.
    EXPECT_FALSE(QFile::exists(dir.filePath("target")));
}

// A missing parent directory is a different failure from a taken name: no other suffix could
// succeed, so the result must be empty for both kinds of entry.
TEST_F(CreateUnique, FailsWhenTheDirectoryIsMissing)
{
    EXPECT_FALSE(createUniqueFileSystemEntry("a", dir.filePath("missing"), false, FileSystemEntryKind::File));
    EXPECT_FALSE(
        createUniqueFileSystemEntry("a", dir.filePath("missing"), false, FileSystemEntryKind::Directory));
}

} // namespace

// A break ends the line before it, and text after the last break counts as a line when there is
// some. So "a\n" gives one line, "\n" gives one empty line and an empty text gives none.
TEST(Lines, SplitAtEveryLineBreakOfThePlatform)
{
    const struct {
        const char *name;
        QString text;
        QStringList lines;
    } rows[] = {
        {"empty", QString(), {}},
        {"no break", QStringLiteral("a"), {QStringLiteral("a")}},
        {"a break at the end opens no line", QStringLiteral("a\n"), {QStringLiteral("a")}},
        {"CR LF is one break", QStringLiteral("a\r\nb"), {QStringLiteral("a"), QStringLiteral("b")}},
        {"LF CR is two", QStringLiteral("a\n\rb"), {QStringLiteral("a"), QString(), QStringLiteral("b")}},
        {"CR alone", QStringLiteral("a\rb"), {QStringLiteral("a"), QStringLiteral("b")}},
        {"two breaks hold an empty line",
         QStringLiteral("a\n\nb"),
         {QStringLiteral("a"), QString(), QStringLiteral("b")}},
        {"NEL, LS and PS",
         QStringLiteral("a\u0085b\u2028c\u2029d"),
         {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")}},
        {"only a break", QStringLiteral("\n"), {QString()}},
    };
    for (const auto &row : rows) {
        // Adds the row's name to a failure message, since the rows share one assertion.
        SCOPED_TRACE(row.name);
        EXPECT_EQ(componentsSeparatedByNewline(row.text), row.lines);
    }
}
