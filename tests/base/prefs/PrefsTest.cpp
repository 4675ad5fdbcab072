/*
 * Checks the stored settings from both sides: entries are written into the file as another program
 * would and read through the typed getters, or set through the setters and looked up in the file's
 * text. The key table is compared with a second list kept here, which also supplies the defaults
 * expected of an empty store. The default text font is tested as a combination of two settings,
 * each with its own fallback. Listeners live in a registry shared by the whole process, so the
 * fixture clears it around each test.
 */
#include "base/Prefs.h"

#include "platform/plist/Preferences.h"
#include "support/PrivateSettings.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QTimeZone>

#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

using namespace oxel;

namespace
{

// Names the encoding explicitly, because the tests also pass text beyond ASCII, such as
// "Grüße.qm".
String utf8(const char *text)
{
    return String(text, kCFStringEncodingUTF8);
}

// Puts private settings behind each test and passes on the three ways to reach their file: its
// path, its text, and a write made from outside the prefs functions.
class Prefs : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running, so no test goes on without valid
        // private settings.
        ASSERT_TRUE(m_settings.isValid());
        prefsListeners().clear();
    }
    // The listeners in these tests capture local variables by reference. Those are gone when the
    // body returns, so a listener left registered would write to dead memory at the next change.
    void TearDown() override { prefsListeners().clear(); }

    QString file() const { return m_settings.preferencesFile(); }
    void writeFromOutside(const QByteArray &dictBody) { m_settings.writeFromOutside(dictBody); }
    QByteArray fileText() const { return m_settings.fileText(); }

    // Asked of Qt at each call instead of being written down as a number, so that the expectations
    // hold on a desktop with any font size.
    static double systemSize() { return QFontDatabase::systemFont(QFontDatabase::GeneralFont).pointSizeF(); }

    qmtest::PrivateSettings m_settings;
};

} // namespace

namespace
{

// Every setting with the default a fresh installation reads, written out here rather than taken from
// the table under test.
struct ExpectedSetting {
    const char *name;
    SettingType type;
    bool boolDefault; // Bool settings only
};
// Twenty rows: fourteen Bool, five String and one Double. The last column is a mere filler outside
// the Bool rows. A setting added to the table needs a row here too, or the comparison of sizes in
// the first test fails.
const ExpectedSetting kExpectedSettings[] = {
    {"UseKeychain", SettingType::Bool, false},
    {"MakeBackup", SettingType::Bool, false},
    {"UserReadOnly", SettingType::Bool, true},
    {"OpenLastDocument", SettingType::Bool, true},
    {"MetaMarkAsUnsaved", SettingType::Bool, false},
    {"SelectLastUsedEntry", SettingType::Bool, false},
    {"OptionTabCyclesFocus", SettingType::Bool, false},
    {"ClickableURLs", SettingType::Bool, true},
    {"AllowVersionChecking", SettingType::Bool, true},
    {"SaveAutomatically", SettingType::Bool, true},
    {"SaveOnLock", SettingType::Bool, true},
    {"QuitOnClose", SettingType::Bool, false},
    {"AskBeforeDeleting", SettingType::Bool, false},
    {"PasswordPanelDisclosed", SettingType::Bool, false},
    {"LastOpenedDocument", SettingType::String, false},
    {"VersionCheckIgnoreVersion", SettingType::String, false},
    {"UpdateHost", SettingType::String, false},
    {"HomePage", SettingType::String, false},
    {"DefaultFontName", SettingType::String, false},
    {"DefaultFontSize", SettingType::Double, false},
};

// Compares the text of the names and not their addresses, and gives null for an unknown name,
// which callers check before they dereference.
const SettingKey *tableEntry(const char *name)
{
    for (const SettingKey &key : allSettingKeys)
        if (std::strcmp(key.name, name) == 0)
            return &key;
    return nullptr;
}

} // namespace

TEST(PrefsKeys, TableHoldsEveryKeyOnceWithItsDefault)
{
    // Three checks together prove that both lists hold the same names: equal length, no name twice
    // in the table, and each expected name found in it. Without the check for duplicates, a
    // doubled entry could hide a missing one.
    EXPECT_EQ(allSettingKeys.size(), std::size(kExpectedSettings));
    for (std::size_t i = 0; i < allSettingKeys.size(); ++i) {
        // Starting at i + 1 compares each pair once and no entry with itself. Twenty entries make
        // 190 comparisons.
        for (std::size_t j = i + 1; j < allSettingKeys.size(); ++j)
            EXPECT_STRNE(allSettingKeys[i].name, allSettingKeys[j].name);
    }
    for (const ExpectedSetting &expected : kExpectedSettings) {
        const SettingKey *key = tableEntry(expected.name);
        // Fatal, because the lines after it dereference the key.
        ASSERT_NE(key, nullptr) << expected.name;
        EXPECT_EQ(key->type, expected.type) << expected.name;
        if (expected.type == SettingType::Bool) {
            EXPECT_EQ(key->boolDefault, expected.boolDefault) << expected.name;
        }
    }
    EXPECT_STREQ(keys::UserReadOnly.name, "UserReadOnly");
    EXPECT_STREQ(keys::HomePage.name, "HomePage");
}

TEST_F(Prefs, UnsetSettingsReadAsTheTableDefaults)
{
    for (const ExpectedSetting &expected : kExpectedSettings) {
        const SettingKey *key = tableEntry(expected.name);
        ASSERT_NE(key, nullptr) << expected.name;
        if (expected.type == SettingType::Bool) {
            // Only the key is passed, with no fallback, so the value must come from the key's own
            // default in the table.
            EXPECT_EQ(prefsGetBool(*key), expected.boolDefault) << expected.name;
        } else if (expected.type == SettingType::String) {
            // The default is a null string, which is more than an empty one: callers can tell "not
            // set" from "set to nothing".
            EXPECT_TRUE(prefsGetString(*key).isNull()) << expected.name;
        }
    }
    // The loop passes over the Double setting. Its default is the system's font size, which no
    // fixed number in the table could hold, so it is checked through the font.
    EXPECT_EQ(defaultTextFont().pointSizeF(), systemSize());
    EXPECT_TRUE(defaultTextFontName().isNull());
}

TEST_F(Prefs, StoredValuesOfAnotherTypeReadAsAbsent)
{
    struct Row {
        const char *stored; // the dictionary entry as another program wrote it
        const char *key;
        SettingType type;
        // The marker -1 stands in for a size that is known only at run time, and the checks below
        // translate it.
        double expectedDouble;      // for Double rows; < 0 means "the system font size"
        int expectedBool;           // for Bool rows with default false: 0 or 1
        const char *expectedString; // for String rows; null means the default (null)
    };
    // The types are strict with one exception: an integer is accepted where a Double is wanted, so
    // 14 reads as 14. An integer 1 is no Bool, true is no number, and the string "14" is no size.
    const Row rows[] = {
        {"<key>UseKeychain</key><integer>1</integer>", "UseKeychain", SettingType::Bool, 0, 0, nullptr},
        {"<key>UseKeychain</key><string>YES</string>", "UseKeychain", SettingType::Bool, 0, 0, nullptr},
        {"<key>UseKeychain</key><true/>", "UseKeychain", SettingType::Bool, 0, 1, nullptr},
        {"<key>DefaultFontSize</key><integer>14</integer>", "DefaultFontSize", SettingType::Double, 14, 0,
         nullptr},
        {"<key>DefaultFontSize</key><real>9.5</real>", "DefaultFontSize", SettingType::Double, 9.5, 0,
         nullptr},
        {"<key>DefaultFontSize</key><string>14</string>", "DefaultFontSize", SettingType::Double, -1, 0,
         nullptr},
        {"<key>DefaultFontSize</key><true/>", "DefaultFontSize", SettingType::Double, -1, 0, nullptr},
        {"<key>LastOpenedDocument</key><integer>3</integer>", "LastOpenedDocument", SettingType::String, 0, 0,
         nullptr},
        {"<key>LastOpenedDocument</key><string>/home/a/Notes.qm</string>", "LastOpenedDocument",
         SettingType::String, 0, 0, "/home/a/Notes.qm"},
    };
    for (const Row &row : rows) {
        writeFromOutside(QByteArray(row.stored) + "\n");
        switch (row.type) {
        case SettingType::Bool:
            // Reading with both fallbacks tells a stored value from an absent one. For the integer
            // 1 the answers are false and then true, so the fallback came back each time and the
            // entry counted as absent. For a stored true both answers are true.
            EXPECT_EQ(prefsGetBool(utf8(row.key), false), row.expectedBool == 1) << row.stored;
            EXPECT_EQ(prefsGetBool(utf8(row.key), true),
                      row.expectedBool == 1 || !strstr(row.stored, "<true/>"))
                << row.stored;
            break;
        case SettingType::Double:
            // None of the rows stores -7, so getting it back proves that the fallback was used.
            // The string "14" gives -7, the integer 14 gives 14.
            EXPECT_EQ(prefsGetDouble(utf8(row.key), -7), row.expectedDouble < 0 ? -7 : row.expectedDouble)
                << row.stored;
            // The same entry seen through the font: where the getter would fall back, the font
            // takes the system size.
            EXPECT_EQ(defaultTextFont().pointSizeF(),
                      row.expectedDouble < 0 ? systemSize() : row.expectedDouble)
                << row.stored;
            break;
        case SettingType::String: {
            const String value = prefsGetString(utf8(row.key), String());
            if (row.expectedString)
                EXPECT_EQ(value.toNSString(), QString::fromUtf8(row.expectedString)) << row.stored;
            else
                EXPECT_TRUE(value.isNull()) << row.stored;
            // Read again with a fallback that is not null. The integer 3 now gives "dflt", while
            // the stored path comes back unchanged by the fallback.
            EXPECT_EQ(prefsGetString(utf8(row.key), utf8("dflt")).toNSString(),
                      QString::fromUtf8(row.expectedString ? row.expectedString : "dflt"))
                << row.stored;
            break;
        }
        }
    }
}

TEST_F(Prefs, DefaultFontFallsBackToTheSystemFont)
{
    struct Row {
        const char *stored;
        bool systemFamily;
        double size; // < 0: system size
    };
    // Family and size fall back independently. An unknown family still keeps the stored size 17,
    // and sizes of 0 and -3 are turned down while the stored family stays. The last row has a name
    // of the wrong type, which counts as no name.
    const Row rows[] = {
        {"<key>DefaultFontName</key><string>No Such Font Family "
         "9</string><key>DefaultFontSize</key><real>17</real>",
         true, 17},
        {"<key>DefaultFontName</key><string>DejaVu Serif</string><key>DefaultFontSize</key><real>0</real>",
         false, -1},
        {"<key>DefaultFontName</key><string>DejaVu Serif</string><key>DefaultFontSize</key><real>-3</real>",
         false, -1},
        {"<key>DefaultFontName</key><integer>5</integer><key>DefaultFontSize</key><real>11</real>", true, 11},
    };
    // Two rows expect this family to be found. Without it they would fall back to the system's
    // family and fail for a reason that has nothing to do with the settings.
    if (!QFontDatabase::hasFamily(QStringLiteral("DejaVu Serif")))
        GTEST_SKIP() << "the DejaVu fonts are not installed";
    // The family the desktop's general font stands for: a generic name has no faces to choose from.
    const QString systemFamily = QFontInfo(QFontDatabase::systemFont(QFontDatabase::GeneralFont)).family();
    for (const Row &row : rows) {
        writeFromOutside(row.stored);
        const QFont font = defaultTextFont();
        EXPECT_EQ(font.family(), row.systemFamily ? systemFamily : QStringLiteral("DejaVu Serif"))
            << row.stored;
        EXPECT_EQ(font.pointSizeF(), row.size < 0 ? systemSize() : row.size) << row.stored;
    }
}

TEST_F(Prefs, SettingTheDefaultFontStoresOrRemovesBothKeys)
{
    QFont chosen(QStringLiteral("DejaVu Serif"));
    chosen.setPointSizeF(13);
    setDefaultTextFont(chosen);
    // Searched for as one piece of text, so both keys have to be there, side by side, and the
    // whole number 13 has to be written as a real without decimals.
    EXPECT_TRUE(fileText().contains("<key>DefaultFontName</key>\n\t<string>DejaVu Serif</string>\n"
                                    "\t<key>DefaultFontSize</key>\n\t<real>13</real>"))
        << fileText().constData();

    QFont system = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    // The family is the system's but the size is not: with a system size of 10 this asks for 14.
    // One difference is enough for the font to be stored.
    system.setPointSizeF(systemSize() + 4);
    setDefaultTextFont(system);
    EXPECT_EQ(defaultTextFontName().toNSString(), system.family());
    EXPECT_EQ(defaultTextFont().pointSizeF(), systemSize() + 4);

    system.setPointSizeF(systemSize());
    setDefaultTextFont(system);
    // Family and size now both equal the system's, so nothing is left to remember and both keys
    // go. The shortened search text matches either key.
    EXPECT_FALSE(fileText().contains("DefaultFont")) << fileText().constData();
    // Stored again first, so that the call with nullopt has something to remove.
    setDefaultTextFont(chosen);
    setDefaultTextFont(std::nullopt);
    EXPECT_FALSE(fileText().contains("DefaultFont")) << fileText().constData();
}

TEST_F(Prefs, SettersWriteTheirTypesAndSynchronise)
{
    // The last argument asks for the change to be written out at once, which is why the file's
    // text can be read straight afterwards.
    prefsSetBool(true, utf8("UseKeychain"), true);
    prefsSetDouble(2.5, utf8("DefaultFontSize"), true);
    prefsSetString(utf8("Grüße.qm"), utf8("LastOpenedDocument"), true);
    const QByteArray text = fileText();
    EXPECT_TRUE(text.contains("<key>UseKeychain</key>\n\t<true/>")) << text.constData();
    EXPECT_TRUE(text.contains("<key>DefaultFontSize</key>\n\t<real>2.5</real>")) << text.constData();
    EXPECT_TRUE(text.contains("<key>LastOpenedDocument</key>\n\t<string>Grüße.qm</string>"))
        << text.constData();

    // Setting a null string removes the entry, with the same result on disk as prefsRemove has for
    // the other key.
    prefsSetString(String(), utf8("LastOpenedDocument"), true);
    prefsRemove(utf8("UseKeychain"), true);
    EXPECT_FALSE(fileText().contains("LastOpenedDocument"));
    EXPECT_FALSE(fileText().contains("UseKeychain"));
    EXPECT_FALSE(prefsGetBool(utf8("UseKeychain"), false));

    // Without synchronisation the value is seen in this process but not yet on disk.
    prefsSetBool(true, utf8("MakeBackup"), false);
    // The table's default for this key is false, so reading true shows that the unsynchronised
    // value is already in effect.
    EXPECT_TRUE(prefsGetBool(keys::MakeBackup));
    EXPECT_FALSE(fileText().contains("MakeBackup"));
    prefsSynchronize();
    EXPECT_TRUE(fileText().contains("MakeBackup"));
}

TEST_F(Prefs, LastVersionCheckTimeIsADateUserDefault)
{
    EXPECT_FALSE(lastVersionCheckTime().isValid());
    // The time is given in UTC so that the text expected in the file does not depend on the
    // machine's time zone, and with 250 ms to show what becomes of fractions.
    const QDateTime when(QDate(2024, 2, 29), QTime(12, 30, 15, 250), QTimeZone::utc());
    setLastVersionCheckTime(when);
    // In this process the value still carries its 250 ms, while the date written to the file ends
    // at whole seconds, 12:30:15.
    EXPECT_EQ(lastVersionCheckTime(), when);
    EXPECT_TRUE(fileText().contains("<key>LastVersionCheckTime</key>\n\t<date>2024-02-29T12:30:15Z</date>"))
        << fileText().constData();
    // An invalid date works as a removal: the key leaves the file instead of being stored with an
    // empty value.
    setLastVersionCheckTime(QDateTime());
    EXPECT_FALSE(lastVersionCheckTime().isValid());
    EXPECT_FALSE(fileText().contains("LastVersionCheckTime"));
    // An entry of the wrong type reads as an invalid date, the same answer as for a missing one.
    writeFromOutside("<key>LastVersionCheckTime</key><string>yesterday</string>");
    EXPECT_FALSE(lastVersionCheckTime().isValid());
}

TEST_F(Prefs, WritesNotifyTheKeyListenerAndTheAllKeysListener)
{
    std::vector<QString> perKey, allKeys;
    prefsRegisterListener(utf8("SaveOnLock"),
                          PrefsListener([&](const String &k) { perKey.push_back(k.toNSString()); }));
    // A null key registers the listener for every setting. It is still told which key changed.
    prefsRegisterListener(String(),
                          PrefsListener([&](const String &k) { allKeys.push_back(k.toNSString()); }));

    prefsSetBool(true, utf8("SaveOnLock"), true);
    prefsSetBool(true, utf8("SaveOnLock"), true); // the same value again still notifies
    prefsSetDouble(3, utf8("DefaultFontSize"), true);
    prefsRemove(utf8("SaveOnLock"), true);
    // Notification does not wait for the file: this write leaves out the synchronisation and is
    // reported all the same.
    prefsSetString(utf8("x"), utf8("LastOpenedDocument"), false);
    // Of the five writes, three concern SaveOnLock: two sets and the removal. The other listener
    // sees all five in the order in which they were made.
    EXPECT_EQ(perKey, (std::vector<QString>{"SaveOnLock", "SaveOnLock", "SaveOnLock"}));
    EXPECT_EQ(allKeys, (std::vector<QString>{"SaveOnLock", "SaveOnLock", "DefaultFontSize", "SaveOnLock",
                                             "LastOpenedDocument"}));
}

TEST_F(Prefs, ExpiredListenersAreDroppedAndListenersMayUnregisterThemselves)
{
    auto target = std::make_shared<int>(0);
    std::weak_ptr<int> weak = target;
    // The second function tells whether the listener has expired. It must be asked before the
    // first is called, since weak.lock() gives null once the target is gone and the increment
    // would dereference it.
    prefsRegisterListener(utf8("QuitOnClose"), PrefsListener([weak](const String &) { ++*weak.lock(); },
                                                             [weak] { return weak.expired(); }));
    prefsSetBool(true, utf8("QuitOnClose"), false);
    EXPECT_EQ(*target, 1);
    target.reset();
    // The listener is dropped at the next write to its key, not at the moment its target dies.
    prefsSetBool(false, utf8("QuitOnClose"), false);
    EXPECT_EQ(prefsListeners().count(utf8("QuitOnClose")), 0u);

    int calls = 0;
    auto big = std::make_shared<std::vector<int>>(1000, 7); // captured state that dies with the listener
    // The listener removes its own registration and then goes on using what it captured. After
    // big.reset() below it holds the last reference, so whoever calls it has to keep the function
    // alive until it returns, even though its entry is gone.
    prefsRegisterListener(String(), PrefsListener([&calls, big](const String &) {
                              prefsUnregisterListener(String());
                              ++calls;
                              EXPECT_EQ(big->at(999), 7);
                          }));
    big.reset();
    prefsSetBool(true, utf8("AskBeforeDeleting"), false);
    // The second write finds no listener any more, which is why the count stays at 1.
    prefsSetBool(true, utf8("AskBeforeDeleting"), false);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(prefsListeners().empty());
}

TEST_F(Prefs, AnotherProcessesChangeIsPickedUp)
{
    prefsSetBool(true, utf8("ClickableURLs"), true);
    EXPECT_TRUE(prefsGetBool(keys::ClickableURLs));
    // Both values differ from the table's defaults, and the first also from the value just stored,
    // so the answers below can come only from the new file. The test itself asks for no
    // synchronisation in between.
    writeFromOutside("<key>ClickableURLs</key><false/>\n<key>QuitOnClose</key><true/>\n");
    EXPECT_FALSE(prefsGetBool(keys::ClickableURLs));
    EXPECT_TRUE(prefsGetBool(keys::QuitOnClose));
}
