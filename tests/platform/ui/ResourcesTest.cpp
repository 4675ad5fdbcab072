// The string table's parser, look-ups by name in the resource folder, the beep and the sound seams.
#include "UiTestSupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace platform::ui;

// Each row is parsed as a table of its own and one key is looked up in it. Two rules are easy to
// miss: an entry without a value stands for itself, as "alone" does, and a key given twice keeps
// its last value.
TEST(StringTable, ParsesEntriesCommentsAndEscapes)
{
    struct Row {
        const char *source, *key, *value;
    };
    // Raw literals hand their backslashes to the parser, so \n in them is an escape it has to
    // resolve. In the plain literals C++ resolves them first, which gives the second row the real
    // newline that ends its // comment. Expected values are UTF-8 bytes: \U00e9 becomes C3 A9, and
    // octal \101 is 65, the letter A.
    const Row rows[] = {
        {R"("a" = "b";)", "a", "b"},
        {"/* c */ \"a\" /* c */ = // line\n \"b\" ;", "a", "b"},
        {R"("q" = "say \"hi\"";)", "q", "say \"hi\""},
        {R"("e" = "a\\b\nc\td\re";)", "e", "a\\b\nc\td\re"},
        {R"("u" = "\U00e9\u2014";)", "u", "\xC3\xA9\xE2\x80\x94"},
        {R"("o" = "\101\60";)", "o", "A0"},
        {R"(bare_key = bare.value;)", "bare_key", "bare.value"},
        {R"("alone";)", "alone", "alone"},
        {"\"k\" = \"first\"; \"k\" = \"last\";", "k", "last"},
        {"\"caf\xC3\xA9\" = \"\xE2\x82\xAC\";", "caf\xC3\xA9", "\xE2\x82\xAC"},
    };
    for (const Row &row : rows) {
        QString error;
        const auto table = parseStringTable(QByteArray(row.source), &error);
        ASSERT_TRUE(table) << row.source << ": " << error.toStdString();
        EXPECT_EQ(table->value(QString::fromUtf8(row.key)).toStdString(), row.value) << row.source;
    }
}

TEST(StringTable, ReadsUtf16WithByteOrderMark)
{
    const QString source = QStringLiteral("\"k\" = \"v\u00e9\";");
    QByteArray le("\xFF\xFE", 2);
    // utf16() gives the code units in the host's byte order, so the FF FE mark in front fits a
    // little-endian host. size() counts units, not bytes, hence the factor of two.
    le.append(reinterpret_cast<const char *>(source.utf16()), source.size() * 2);
    const auto table = parseStringTable(le);
    ASSERT_TRUE(table);
    EXPECT_EQ(table->value(QStringLiteral("k")), QStringLiteral("v\u00e9"));
}

TEST(StringTable, RefusesMalformedInputWithTheLine)
{
    struct Row {
        const char *source, *errorPart;
    };
    const Row rows[] = {
        {"\"a\" = \"b\"", "';' expected"},
        {"\"a\" = \"unterminated;", "unterminated string"},
        {"\n\n/* never closed", "unterminated comment"},
        {"\"a\" = ;", "value expected"},
        {"= \"b\";", "key expected"},
        {R"("a" = "\U12";)", "four hexadecimal"},
        {"\"a\" = \"\xC3\";", "UTF-8"},
    };
    for (const Row &row : rows) {
        QString error;
        EXPECT_FALSE(parseStringTable(QByteArray(row.source), &error)) << row.source;
        EXPECT_TRUE(error.contains(QString::fromUtf8(row.errorPart)))
            << row.source << ": " << error.toStdString();
    }
    // The missing semicolon is noticed only where the input ends. Three newlines come before that
    // point, so the line reported is 4, not the 3 on which the entry stands.
    QString error;
    parseStringTable("\n\n\"a\" = \"b\"\n", &error);
    EXPECT_TRUE(error.startsWith(QStringLiteral("line 4"))) << error.toStdString();
}

TEST(Resources, LooksUpStringsByKeyAndAnswersTheKeyWhenMissing)
{
    // The folder is static state that other tests here change, so a test that reads the string
    // table sets it first.
    Resources::setDirectory(uitest::resourceDir());
    EXPECT_EQ(localizedString(QStringLiteral("Plain")), QStringLiteral("Plain text"));
    EXPECT_EQ(localizedString(QStringLiteral("Escapes")),
              QStringLiteral("Tab\there \"quoted\" back\\slash\nnew line"));
    EXPECT_EQ(localizedString(QStringLiteral("Unicode")), QStringLiteral("caf\u00e9 \u2014 done"));
    EXPECT_EQ(localizedString(QStringLiteral("NoSuchKey")), QStringLiteral("NoSuchKey"));
}

// The keys below are not in the test table, so each is its own format.
TEST(Resources, FormatsPutTheArgumentsInTurnAndNeverIntoAnArgument)
{
    Resources::setDirectory(uitest::resourceDir());
    // In the third row the first argument is itself %@ and must stay as text: replacing the first
    // %@ again and again would give "b and %@" instead of "%@ and b". The fourth row has one
    // argument too few and keeps the spare directive.
    const struct {
        const char *format;
        QStringList arguments;
        const char *expected;
    } rows[] = {
        {"The file “%@” is gone.", {QStringLiteral("a.qm")}, "The file “a.qm” is gone."},
        {"%@ × %@ pt", {QStringLiteral("595"), QStringLiteral("842")}, "595 × 842 pt"},
        {"%@ and %@", {QStringLiteral("%@"), QStringLiteral("b")}, "%@ and b"},
        {"%@ then %@", {QStringLiteral("only")}, "only then %@"},
        {"no directive", {QStringLiteral("unused")}, "no directive"},
        {"100% and %", {QStringLiteral("x")}, "100% and %"},
    };
    for (const auto &row : rows)
        EXPECT_EQ(localizedFormat(QString::fromUtf8(row.format), row.arguments),
                  QString::fromUtf8(row.expected))
            << row.format;
    EXPECT_EQ(localizedFormat(QStringLiteral("Plain"), {QStringLiteral("x")}), QStringLiteral("Plain text"));
}

TEST(Resources, NamesNeverReachOutsideTheFolder)
{
    QTemporaryDir dir;
    // The file really exists next to the folder, so an empty path for ../secret means the name was
    // refused, not that nothing was found.
    QFile outside(dir.filePath(QStringLiteral("secret.ui")));
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.close();
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("res"))));
    Resources::setDirectory(dir.filePath(QStringLiteral("res")));
    EXPECT_TRUE(Resources::pathFor(QStringLiteral("../secret"), {QStringLiteral("ui")}).isEmpty());
    EXPECT_TRUE(Resources::pathFor(QStringLiteral(".hidden"), {QStringLiteral("ui")}).isEmpty());
    EXPECT_TRUE(imageNamed(QStringLiteral("Missing")).isNull());
    Resources::setDirectory(uitest::resourceDir());
}

TEST(Resources, SoundsAndTheBeepGoThroughTheirSeams)
{
    QTemporaryDir dir;
    QFile wav(dir.filePath(QStringLiteral("nah.wav")));
    ASSERT_TRUE(wav.open(QIODevice::WriteOnly));
    wav.write("RIFF");
    wav.close();
    Resources::setDirectory(dir.path());

    QStringList played;
    setSoundPlayerForTesting([&](const QString &path) { played << path; });
    EXPECT_TRUE(playSound(QStringLiteral("nah")));
    EXPECT_FALSE(playSound(QStringLiteral("absent")));
    EXPECT_EQ(played, QStringList{wav.fileName()});
    // The player holds a reference to played, a local, so it has to be taken out before the test
    // returns.
    setSoundPlayerForTesting({});

    int beeps = 0;
    setBeepHandlerForTesting([&] { ++beeps; });
    beep();
    beep();
    EXPECT_EQ(beeps, 2);
    setBeepHandlerForTesting({});
    Resources::setDirectory(uitest::resourceDir());
}
