// The program's resource folder as the code reaches it by name: the string table with a text for
// every key the program asks for and the directives its callers pass, every image and the sound,
// the credits, the version source and the desktop files that announce the document type.
#include "app/AppController.h"
#include "document/DocumentMenus.h"
#include "platform/ui/Resources.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

using namespace platform::ui;

namespace
{

// The order of these two constants matters: globals of one source file are initialized from top to
// bottom, and the second is built from the first.
const QString kSourceDir = QStringLiteral(QM_SOURCE_DIR);
const QString kResourceDir = kSourceDir + QStringLiteral("/resources");

// An unreadable file gives empty bytes rather than a failure of its own. The callers notice it by
// their next check: XML without a root element is a parse error, and the size and prefix
// assertions fail on empty data.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

QHash<QString, QString> stringTable()
{
    const QByteArray bytes = readFile(kResourceDir + QStringLiteral("/Localizable.strings"));
    QString error;
    const auto table = parseStringTable(bytes, &error);
    // An ASSERT macro returns without a value and can't be used in a function that has a result. A
    // table that fails to parse is therefore reported here and replaced by an empty one, on which
    // the callers' key checks then fail.
    EXPECT_TRUE(table) << error.toStdString();
    return table.value_or(QHash<QString, QString>());
}

// The conversions of a printf-style format in argument order: "d", "lld", "@"... Positional
// directives ("%2$d") are put in the order of their positions; "%%" is no directive. A malformed
// or mixed use of positional and plain directives answers {"invalid"}.
std::vector<std::string> directivesOf(const QString &format)
{
    // Group 1 is the position, group 2 the length modifier and group 3 the conversion. Flags,
    // width and precision are matched but not captured, so "%02d" counts as plain "d". A space is
    // a flag too: an unescaped "100% sure" is read as an "s" directive, not as text.
    static const QRegularExpression directive(
        QStringLiteral("%(?:(\\d+)\\$)?[-+ #0']*(?:\\d+|\\*)?(?:\\.(?:\\d+|\\*))?"
                       "(hh|h|ll|l|q|L|z|t|j)?([@dDiuUxXoOfFeEgGaAcCsSp%])"));
    std::map<int, std::string> positional;
    std::vector<std::string> plain;
    qsizetype pos = 0;
    while ((pos = format.indexOf(u'%', pos)) >= 0) {
        // The match has to begin at the percent sign just found. Without the anchor, the stray
        // sign in "100%, %d" would be skipped in favour of the later directive, and the format
        // would pass as {"d"} instead of being invalid.
        const QRegularExpressionMatch match = directive.match(format, pos, QRegularExpression::NormalMatch,
                                                              QRegularExpression::AnchorAtOffsetMatchOption);
        if (!match.hasMatch())
            return {"invalid"};
        // The search goes on behind the whole match, so the second sign of "%%" can't start a
        // directive: "%%d" yields none.
        pos = match.capturedEnd();
        if (match.captured(3) == QStringLiteral("%"))
            continue;
        const std::string conversion = (match.captured(2) + match.captured(3)).toStdString();
        if (match.captured(1).isEmpty())
            plain.push_back(conversion);
        else if (!positional.emplace(match.captured(1).toInt(), conversion).second)
            return {"invalid"};
    }
    // Once one directive has a position all of them need one, so "%1$d and %d" is refused although
    // each half is well formed.
    if (!plain.empty() && !positional.empty())
        return {"invalid"};
    if (positional.empty())
        return plain;
    std::vector<std::string> ordered;
    int expected = 1;
    // The map iterates by ascending position, which turns "%2$@ then %1$d" into {"d", "@"}.
    // Positions must run 1, 2, 3 without a gap: "%2$d alone" meets index 2 where 1 is expected. A
    // repeated position was already refused when its insertion failed.
    for (const auto &[index, conversion] : positional) {
        if (index != expected++)
            return {"invalid"}; // a gap leaves an argument the format cannot skip
        ordered.push_back(conversion);
    }
    return ordered;
}

// The string literals in the key argument of every localizedString and localizedFormat call in
// `source` (adjacent literals joined, as the compiler joins them; a format's later arguments left
// out), with the escapes \" \\ \n \t \uhhhh \Uhhhhhhhh read. A key held in a variable is not seen: the
// command tables, which hold most of those, are checked row by row.
std::set<QString> keysNamedIn(const QString &source)
{
    static const QRegularExpression call(QStringLiteral("\\blocalized(?:String|Format)\\s*\\("));
    std::set<QString> keys;
    for (auto match = call.globalMatch(source); match.hasNext();) {
        int depth = 0;
        QString literal;
        bool inLiteral = false, joined = false;
        for (qsizetype i = match.next().capturedEnd(); i < source.size(); ++i) {
            const QChar c = source.at(i);
            if (inLiteral) {
                if (c == u'\\' && i + 1 < source.size()) {
                    const QChar escaped = source.at(++i);
                    const int digits = escaped == u'u' ? 4 : escaped == u'U' ? 8 : 0;
                    if (digits > 0) {
                        const char32_t code = source.mid(i + 1, digits).toUInt(nullptr, 16);
                        literal += QString::fromUcs4(&code, 1);
                        i += digits;
                    } else {
                        literal += escaped == u'n' ? QChar(u'\n') : escaped == u't' ? QChar(u'\t') : escaped;
                    }
                } else if (c == u'"') {
                    inLiteral = false;
                    joined = true;
                } else {
                    literal += c;
                }
                continue;
            }
            if (c == u'"') {
                inLiteral = true;
                continue;
            }
            if (c.isSpace())
                continue;
            if (joined) {
                keys.insert(std::exchange(literal, QString()));
                joined = false;
            }
            if (c == u'(') {
                ++depth;
            } else if (c == u')' || c == u',') {
                if (depth == 0)
                    break;
                if (c == u')')
                    --depth;
            }
        }
    }
    return keys;
}

// Every key the program's sources name, by the rule of keysNamedIn.
std::set<QString> keysNamedInTheSources()
{
    std::set<QString> keys;
    for (const char *folder : {"app", "base", "document", "platform", "store"}) {
        QDirIterator files(kSourceDir + u'/' + QLatin1String(folder),
                           {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                           QDirIterator::Subdirectories);
        while (files.hasNext())
            keys.merge(keysNamedIn(QString::fromUtf8(readFile(files.next()))));
    }
    return keys;
}

// The resource folder and the sound player are set outside the fixture and would outlast a test,
// so TearDown resets both. The player has to go in any case, since the sound test installs one
// that refers to a local variable.
class BundleResources : public ::testing::Test
{
  protected:
    void SetUp() override { Resources::setDirectory(kResourceDir); }
    void TearDown() override
    {
        Resources::setDirectory(QString());
        setSoundPlayerForTesting({});
    }
};

} // namespace

TEST(FormatDirectives, AreFoundInArgumentOrder)
{
    struct Row {
        const char *format;
        std::vector<std::string> directives;
    };
    const Row rows[] = {
        {"plain text", {}},           {"100%% sure", {}},          {"%d of %@", {"d", "@"}},
        {"%lld of %d", {"lld", "d"}}, {"%d:%02d", {"d", "d"}},     {"%2$@ then %1$d", {"d", "@"}},
        {"%1$d and %d", {"invalid"}}, {"%2$d alone", {"invalid"}}, {"trailing %", {"invalid"}},
    };
    for (const Row &row : rows)
        EXPECT_EQ(directivesOf(QString::fromUtf8(row.format)), row.directives) << row.format;
}

TEST_F(BundleResources, StringTableHasATextForEveryKeyTheProgramAsksFor)
{
    const QHash<QString, QString> table = stringTable();
    const char *const keys[] = {
        // buttons shared by several alerts and sheets
        "OK",
        "Cancel",
        "Close",
        "Abort",
        "Save",
        "DontSave",
        // new, imported and dropped secrets
        "Untitled",
        "Imported Entries",
        // outline header, info line, view menu
        "SortAscending",
        "SortDescending",
        "SortNone",
        "InfoTotalEntries",
        "InfoVisibleEntries",
        "ShowToolbar",
        "HideToolbar",
        // opening
        "OpenErrorTitle",
        "OpenErrorMessage",
        // lock display and the question before locking
        "Lock",
        "Locked",
        "AutoLock",
        "SaveBeforeLockTitle",
        "SaveBeforeLockMessage",
        // password sheet's lock delay
        "Never",
        "Seconds",
        "Minutes",
        "1Hour",
        // delete
        "WarnDeleteTitle",
        "WarnDeleteText",
        "WarnDeleteOK",
        "UndoDelete",
        // toolbar labels
        "NewEntryToolbarItem",
        "NewFolderToolbarItem",
        "DeleteToolbarItem",
        "ChangePasswordToolbarItem",
        "SaveToolbarItem",
        "SearchToolbarItem",
        // find, text import, export
        "NoUndoTitle",
        "NoUndoMessage",
        "TextImportPanelInfoText",
        "ExportPanelInfoText",
        "ExportErrorTitle",
        "ExportErrorMessage",
        // keyring question, update check
        "DeleteKeychainKeysTitle",
        "DeleteKeychainKeysMessage",
        "DeleteYes",
        "OpenKeychain",
        "DeleteNo",
        "NoKeyringManagerTitle",
        "NoKeyringManagerMessage",
        "MyLanguage",
        "UpToDateTitle",
        "NoUpdateServerTitle",
        "NoUpdateServerMessage",
        "UpdateCheckFailedTitle",
        "UpdateErrorNetwork",
        "UpdateErrorTimeout",
        "UpdateErrorTooLarge",
        "UpdateErrorCertificate",
        "UpdateErrorRedirect",
        "UpdateErrorStatus",
        "UpdateErrorReply",
        "UpdateErrorDownloadAddress",
    };
    for (const char *key : keys) {
        const QString name = QString::fromUtf8(key);
        ASSERT_TRUE(table.contains(name)) << key;
        EXPECT_FALSE(table.value(name).trimmed().isEmpty()) << key;
        // Through the program's own look-up too, which answers the key when a text is missing.
        EXPECT_EQ(localizedString(name), table.value(name)) << key;
    }
    EXPECT_EQ(table.value(QStringLiteral("MyLanguage")), QStringLiteral("en"));
}

TEST(SourceKeys, AreTheLiteralsOfTheKeyArgument)
{
    struct Row {
        const char *source;
        std::set<QString> keys;
    };
    const Row rows[] = {
        {"localizedString(QStringLiteral(\"OK\"))", {QStringLiteral("OK")}},
        {"platform::ui::localizedString (\n  QStringLiteral(\"On this \"\n \"desktop\"))",
         {QStringLiteral("On this desktop")}},
        {"localizedString(shown ? QStringLiteral(\"Hide\") : QStringLiteral(\"Show\"))",
         {QStringLiteral("Hide"), QStringLiteral("Show")}},
        {"localizedFormat(QStringLiteral(\"Paper “%@”, %@\"), {name, QStringLiteral(\"not a key\")})",
         {QStringLiteral("Paper “%@”, %@")}},
        {"localizedString(QStringLiteral(\"say \\\"a, b\\\"\")); f(QStringLiteral(\"other\"))",
         {QStringLiteral("say \"a, b\"")}},
        {"localizedString(QStringLiteral(\"Customize\\u2026 \\U0001F512\"))",
         {QStringLiteral("Customize\u2026 \U0001F512")}},
        {"localizedString(key); localizedString(QString::fromUtf8(row.title))", {}},
        {"QString localizedString(const QString &key);", {}},
    };
    for (const Row &row : rows)
        EXPECT_EQ(keysNamedIn(QString::fromUtf8(row.source)), row.keys) << row.source;
}

TEST_F(BundleResources, EveryKeyTheSourcesAndTheCommandTablesNameHasAText)
{
    const QHash<QString, QString> table = stringTable();
    std::set<QString> keys = keysNamedInTheSources();
    // One key of each layer that names them, so that a scan that finds nothing cannot pass.
    for (const char *key : {"&File", "ExportNotAFolder", "HideToolbar", "Customize Toolbar", "All files (*)"})
        EXPECT_TRUE(keys.count(QString::fromUtf8(key))) << key << " was not found in the sources";
    for (const auto &row : AppController::commands())
        keys.insert(QString::fromUtf8(row.title));
    for (const auto &row : DocumentMenus::commands())
        keys.insert(QString::fromUtf8(row.title));
    for (const QString &key : keys) {
        EXPECT_TRUE(table.contains(key)) << key.toStdString();
        EXPECT_FALSE(table.value(key).trimmed().isEmpty()) << key.toStdString();
    }
}

// The desktop calls its password store the keyring: every text the user reads says so (names in
// code and settings keys keep their old word), and the two questions spell "Don’t" alike.
TEST_F(BundleResources, UserVisibleTextsSayKeyringAndTypographicApostrophes)
{
    QStringList texts = stringTable().values();
    QDir dir(kResourceDir);
    for (const QString &name : dir.entryList({QStringLiteral("*.ui")}, QDir::Files)) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        QXmlStreamReader xml(&file);
        while (!xml.atEnd())
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("string"))
                texts.append(xml.readElementText());
        ASSERT_FALSE(xml.hasError()) << name.toStdString();
    }
    int keyring = 0;
    for (const QString &text : texts) {
        EXPECT_FALSE(text.contains(QLatin1String("keychain"), Qt::CaseInsensitive)) << text.toStdString();
        keyring += text.contains(QLatin1String("keyring"), Qt::CaseInsensitive) ? 1 : 0;
    }
    EXPECT_GE(keyring, 4) << "the password sheet, its warning and the keyring question";
    EXPECT_EQ(stringTable().value(QStringLiteral("DontSave")), QStringLiteral("Don\u2019t Save"));
}

TEST_F(BundleResources, FormatsCarryExactlyTheDirectivesTheirCallersPass)
{
    const QHash<QString, QString> table = stringTable();
    const std::map<QString, std::vector<std::string>> formats = {
        {QStringLiteral("InfoTotalEntries"), {"d"}},             // entries in the tree
        {QStringLiteral("InfoVisibleEntries"), {"d", "d"}},      // visible, then total
        {QStringLiteral("OpenErrorMessage"), {"@"}},             // the document's display name
        {QStringLiteral("AutoLock"), {"d", "d"}},                // minutes, then seconds
        {QStringLiteral("SaveBeforeLockTitle"), {"@"}},          // the document's display name
        {QStringLiteral("Seconds"), {"d"}},                      // the delay in seconds
        {QStringLiteral("Minutes"), {"d"}},                      // the delay in whole minutes
        {QStringLiteral("TextImportPanelInfoText"), {"d", "d"}}, // record shown, record count
        {QStringLiteral("ExportPanelInfoText"), {"lld", "d"}},   // 64-bit entries to export, 32-bit total
        {QStringLiteral("LargeEntryPreview"), {"@"}},            // the note's size
        {QStringLiteral("NewVersionHeadline"), {"@", "@"}},      // the version offered, the one running
        {QStringLiteral("ExportNotAFolder"), {"@"}},             // the name in the folder's place
        {QStringLiteral("ExportFolderNotMade"), {"@", "@"}},     // the folder's name, the system's reason
        {QStringLiteral("ExportNoFileInFolder"), {"@", "@"}},    // the folder's name, the system's reason
        {QStringLiteral("ExportNoteUnreadable"), {"@"}},         // the entry's name
        {QStringLiteral("PrintoutNotSavedTitle"), {"@"}},        // the printout file's name
        // a document's or file's name
        {QStringLiteral("The document “%@” could not be opened."), {"@"}},
        {QStringLiteral("The document “%@” could not be saved."), {"@"}},
        {QStringLiteral("The document “%@” could not be reverted."), {"@"}},
        {QStringLiteral("Do you want to revert to the most recently saved version of the document “%@”?"),
         {"@"}},
        {QStringLiteral("Do you want to save the changes made to the document “%@”?"), {"@"}},
        {QStringLiteral("The file “%@” has been changed by another application."), {"@"}},
        {QStringLiteral("The file “%@” does not exist."), {"@"}},
        {QStringLiteral("the interface file “%@” holds no document window"), {"@"}},
        {QStringLiteral("%@ × %@ pt"), {"@", "@"}}, // paper width, then height, in points
    };
    for (const auto &[key, directives] : formats) {
        ASSERT_TRUE(table.contains(key)) << key.toStdString();
        EXPECT_EQ(directivesOf(table.value(key)), directives) << key.toStdString();
    }
    // Every other text is shown as it stands: a directive there would print as written.
    for (auto it = table.constBegin(); it != table.constEnd(); ++it) {
        if (formats.count(it.key()))
            continue;
        EXPECT_TRUE(directivesOf(it.value()).empty()) << it.key().toStdString();
    }
}

TEST_F(BundleResources, EveryNamedImageLoadsAtItsSize)
{
    struct Row {
        const char *name;
        int width, height;
    };
    const Row rows[] = {
        {"Folder", 16, 16},
        {"Entry", 16, 16},
        {"sort-up", 9, 8},
        {"sort-down", 9, 8},
        {"NewEntryToolbarItem", 32, 32},
        {"NewFolderToolbarItem", 32, 32},
        {"DeleteToolbarItem", 32, 32},
        {"ChangePasswordToolbarItem", 32, 32},
        {"SaveToolbarItem", 32, 32},
        {"LockToolbarItem", 32, 32},
        {"LockedToolbarItem", 32, 32},
        {"LinkCursor", 16, 16},      // hot spot (7, 1) lies on the fingertip
        {"LeftSearchCap", 9, 21},    // drawn at x 0, the middle covers it from x 9
        {"MiddleSearch", 32, 21},    // its rectangle (0, 0, 32, 21) is stretched
        {"RightSearchCap", 10, 21},  // drawn at w - 10
        {"StopSearch", 14, 14},      // the 14 by 14 click area of the clear button
        {"QuillMarigold", 256, 256}, // the program's icon: window icon and about box
    };
    for (const Row &row : rows) {
        // The look-up by name shows that the program can find the image. The file is then opened
        // directly, which ties the name to a PNG and gives the stored pixel size and alpha
        // channel.
        EXPECT_FALSE(imageNamed(QString::fromUtf8(row.name)).isNull()) << row.name;
        const QImage image(kResourceDir + u'/' + QString::fromUtf8(row.name) + QStringLiteral(".png"));
        ASSERT_FALSE(image.isNull()) << row.name;
        EXPECT_EQ(image.size(), QSize(row.width, row.height)) << row.name;
        EXPECT_TRUE(image.hasAlphaChannel()) << row.name;
    }
    const QImage cursor(kResourceDir + QStringLiteral("/LinkCursor.png"));
    // Pixel coordinates count from zero, so this is the eighth column of the second row. The loop
    // has already asserted that the cursor file loads, and any alpha above 0 counts as drawn.
    EXPECT_GT(qAlpha(cursor.pixel(7, 1)), 0) << "the hot spot must lie on the drawn fingertip";
}

TEST_F(BundleResources, EveryImageFileInTheFolderDecodes)
{
    const QStringList files =
        QDir(kResourceDir).entryList({QStringLiteral("*.png"), QStringLiteral("*.svg")}, QDir::Files);
    // With a wrong path or an empty folder the loop would run zero times and the test would pass
    // without checking anything.
    ASSERT_FALSE(files.isEmpty());
    for (const QString &file : files) {
        // Only the last extension is dropped, so "a.b.png" is looked up as "a.b".
        const QString name = file.section(u'.', 0, -2);
        EXPECT_FALSE(imageNamed(name).isNull()) << file.toStdString();
        // A PNG and an SVG of the same name would share one look-up, so each file is also decoded
        // by its own path. The reader is used for its error text, and an SVG needs Qt's SVG image
        // plugin to decode.
        QImageReader reader(kResourceDir + u'/' + file);
        EXPECT_FALSE(reader.read().isNull())
            << file.toStdString() << ": " << reader.errorString().toStdString();
    }
}

TEST_F(BundleResources, WrongPasswordSoundIsAShortPcmWave)
{
    QString played;
    // The replacement player only records the path, so the test needs no audio device and learns
    // which file the name leads to.
    setSoundPlayerForTesting([&](const QString &path) { played = path; });
    ASSERT_TRUE(playSound(QStringLiteral("nah")));
    EXPECT_EQ(played, QDir(kResourceDir).filePath(QStringLiteral("nah.wav")));

    // The canonical RIFF header, read by hand rather than by a sound library.
    const QByteArray wav = readFile(played);
    // The header takes 44 bytes: 12 for RIFF and WAVE, 24 for the format chunk and 8 for the head
    // of the data chunk. Every fixed offset read below lies within them.
    ASSERT_GE(wav.size(), 44);
    // WAVE numbers are little-endian: the bytes 0x44 0xAC give 0xAC44, or 44100. The cast to uchar
    // is needed because a plain char may be signed, and a byte from 0x80 up would then fill the
    // upper bits with ones.
    const auto u16 = [&](int at) { return quint16(uchar(wav[at]) | uchar(wav[at + 1]) << 8); };
    const auto u32 = [&](int at) { return quint32(u16(at)) | quint32(u16(at + 2)) << 16; };
    EXPECT_EQ(wav.left(4), "RIFF");
    // The RIFF size leaves out its own eight bytes of tag and length.
    EXPECT_EQ(u32(4), quint32(wav.size() - 8));
    EXPECT_EQ(wav.mid(8, 8), "WAVEfmt ");
    EXPECT_EQ(u16(20), 1) << "PCM";
    const int channels = u16(22), bits = u16(34);
    const quint32 rate = u32(24);
    EXPECT_EQ(wav.mid(36, 4), "data");
    const quint32 dataBytes = u32(40);
    // The samples must reach exactly to the end of the file, so a chunk appended after them, such
    // as one with metadata, fails here.
    EXPECT_EQ(dataBytes, quint32(wav.size() - 44));
    ASSERT_GT(channels * bits * rate, 0u);
    // Bytes divided by bytes per second: one channel of 16 bits at 22050 Hz takes 44100 bytes a
    // second, so 13230 bytes last 0.3 seconds.
    const double seconds = double(dataBytes) / (channels * (bits / 8) * rate);
    EXPECT_GT(seconds, 0.2);
    EXPECT_LT(seconds, 0.5);
}

TEST_F(BundleResources, CreditsAreOneRtfGroupNamingTheProgramAndItsLibraries)
{
    const QByteArray rtf = readFile(kResourceDir + QStringLiteral("/Credits.rtf"));
    ASSERT_TRUE(rtf.startsWith("{\\rtf1"));
    int depth = 0;
    qsizetype closedAt = -1;
    // The scan ends where the outermost group closes. In "{a{b}\}}" the depth goes 1, 2, 1, the
    // escaped brace is skipped, and the last brace brings it to 0. A backslash always skips one
    // character, which for a control word is just its first letter.
    for (qsizetype i = 0; i < rtf.size() && closedAt < 0; ++i) {
        if (rtf[i] == '\\') {
            ++i; // an escaped brace or backslash
        } else if (rtf[i] == '{') {
            ++depth;
        } else if (rtf[i] == '}' && --depth == 0) {
            closedAt = i;
        }
    }
    ASSERT_GE(closedAt, 0) << "unbalanced groups";
    // Only white space may follow the closing brace, so a second group or stray text after it
    // fails.
    EXPECT_TRUE(rtf.mid(closedAt + 1).trimmed().isEmpty());
    // The names are searched in the raw bytes, so formatting codes in the middle of a name would
    // hide it.
    for (const char *name :
         {"QuillMarigold", "The QuillMarigold developers", "Qt", "zlib", "Boost", "libplist", "libsecret"})
        EXPECT_TRUE(rtf.contains(name)) << name;
}

TEST_F(BundleResources, InfoPropertyListGivesTheVersion)
{
    QXmlStreamReader xml(readFile(kResourceDir + QStringLiteral("/Info.plist")));
    QHash<QString, QString> values;
    // Holds the latest key until a string takes it. Taking it empties it, so a further string
    // without a key of its own, such as the second one in an array, stores nothing.
    QString key;
    int dictDepth = 0;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == u"dict")
            ++dictDepth;
        else if (xml.name() == u"key")
            key = xml.readElementText();
        else if (xml.name() == u"string" && dictDepth == 1 && !key.isEmpty())
            values.insert(std::exchange(key, QString()), xml.readElementText());
    }
    // A parse error also ends the loop above, so it is checked before the values, which may be
    // incomplete by then.
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(values.value(QStringLiteral("CFBundleShortVersionString")), QStringLiteral("1.0"));
    EXPECT_EQ(values.value(QStringLiteral("CFBundleVersion")), QStringLiteral("1"));
}

TEST(Packaging, TheIconComesInEveryHicolorSizeAndTheDesktopEntryNamesIt)
{
    const QString desktop =
        QString::fromUtf8(readFile(kSourceDir + QStringLiteral("/packaging/quillmarigold.desktop.in")));
    EXPECT_TRUE(desktop.contains(QStringLiteral("\nIcon=quillmarigold\n")));

    const QDir hicolor(kSourceDir + QStringLiteral("/packaging/icons/hicolor"));
    const QStringList sizes = hicolor.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    QList<int> found;
    for (const QString &size : sizes) {
        const int pixels = size.section(u'x', 0, 0).toInt();
        found.append(pixels);
        EXPECT_EQ(size, QStringLiteral("%1x%1").arg(pixels));
        const QImage icon(hicolor.filePath(size + QStringLiteral("/apps/quillmarigold.png")));
        ASSERT_FALSE(icon.isNull()) << size.toStdString();
        EXPECT_EQ(icon.size(), QSize(pixels, pixels)) << size.toStdString();
        EXPECT_TRUE(icon.hasAlphaChannel());
        EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 0) << "the corners stay clear";
        EXPECT_EQ(qAlpha(icon.pixel(pixels / 2, pixels / 2)), 255) << "the middle is drawn";
    }
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (QList<int>{16, 22, 24, 32, 48, 64, 128, 256}));
    // Installed from the same list.
    const QString rules =
        QString::fromUtf8(readFile(kSourceDir + QStringLiteral("/packaging/CMakeLists.txt")));
    EXPECT_TRUE(rules.contains(QStringLiteral("foreach(size 16 22 24 32 48 64 128 256)")));
}

TEST(Packaging, DesktopEntryAndMimeTypeAgreeOnTheDocumentType)
{
    const QString desktop =
        QString::fromUtf8(readFile(kSourceDir + QStringLiteral("/packaging/quillmarigold.desktop.in")));
    // The keys of the main group only; actions follow in groups of their own.
    QHash<QString, QString> entry;
    for (const QString &line : desktop.split(u'\n')) {
        if (line.startsWith(u'[') && line != QLatin1String("[Desktop Entry]"))
            break;
        if (const qsizetype eq = line.indexOf(u'='); eq > 0 && !line.startsWith(u'#'))
            entry.insert(line.left(eq), line.mid(eq + 1));
    }
    ASSERT_TRUE(desktop.startsWith(QStringLiteral("[Desktop Entry]\n")));
    EXPECT_EQ(entry.value(QStringLiteral("Type")), QStringLiteral("Application"));
    EXPECT_EQ(entry.value(QStringLiteral("Name")), QStringLiteral("QuillMarigold"));
    EXPECT_EQ(entry.value(QStringLiteral("Exec")), QStringLiteral("@qm_program@ %F"));
    EXPECT_EQ(entry.value(QStringLiteral("Actions")), QStringLiteral("new-entry;"));
    EXPECT_TRUE(desktop.contains(QStringLiteral("[Desktop Action new-entry]\nName=New Entry from Clipboard\n"
                                                "Exec=@qm_program@ --new-entry\n")));
    const QStringList categories = entry.value(QStringLiteral("Categories")).split(u';', Qt::SkipEmptyParts);
    EXPECT_TRUE(categories.contains(QStringLiteral("Office")) &&
                categories.contains(QStringLiteral("Utility")));
    const QStringList mimeTypes = entry.value(QStringLiteral("MimeType")).split(u';', Qt::SkipEmptyParts);

    QXmlStreamReader xml(readFile(kSourceDir + QStringLiteral("/packaging/quillmarigold-mime.xml")));
    QString type, magic, offset;
    QStringList globs;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const auto attributes = xml.attributes();
        if (xml.name() == u"mime-type")
            type = attributes.value(QStringLiteral("type")).toString();
        else if (xml.name() == u"glob")
            globs << attributes.value(QStringLiteral("pattern")).toString();
        else if (xml.name() == u"match" && attributes.value(QStringLiteral("type")) == u"string") {
            magic = attributes.value(QStringLiteral("value")).toString();
            offset = attributes.value(QStringLiteral("offset")).toString();
        }
    }
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(type, QStringLiteral("application/x-quillmarigold-document"));
    EXPECT_EQ(mimeTypes, QStringList{type});
    EXPECT_EQ(globs, QStringList{QStringLiteral("*.quillmarigold")});
    // The first 16 bytes of every document file.
    EXPECT_EQ(magic, QStringLiteral("*QuillMarigold!*"));
    EXPECT_EQ(offset, QStringLiteral("0"));
}
