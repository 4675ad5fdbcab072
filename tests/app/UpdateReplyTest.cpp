// The update list as the server sends it, and the order of version strings.
#include "app/UpdateReply.h"

#include <gtest/gtest.h>

// Each row is checked both ways round: if 2.10 against 2.9 gives 1, then 2.9 against 2.10 must
// give -1. The result is compared exactly, so any other positive number would fail.
TEST(VersionOrder, ComponentsCompareByTheirNumbers)
{
    // The rows hold numeric instead of textual order (10 after 9), a missing component equal to
    // zero (2.1 and 2.1.0), leading zeros, numbers too long for a built-in integer, a suffix that
    // sorts after the bare number, and an empty version below 1.0.
    const struct {
        const char *a;
        const char *b;
        int order;
    } rows[] = {
        {"2.10", "2.9", 1},   {"1.0", "1.0", 0},
        {"3.2", "3.10", -1},  {"2.1", "2.1.0", 0},
        {"2.1.1", "2.1", 1},  {"1.01", "1.1", 0},
        {"10.0", "9.9.9", 1}, {"123456789012345678901234567890.0", "123456789012345678901234567889.9", 1},
        {"2.0", "2.0b1", -1}, {"2.0b2", "2.0b10", -1},
        {"1.0", "", 1},
    };
    for (const auto &row : rows) {
        const QString a = QString::fromLatin1(row.a);
        const QString b = QString::fromLatin1(row.b);
        EXPECT_EQ(compareVersions(a, b), row.order) << row.a << " vs " << row.b;
        EXPECT_EQ(compareVersions(b, a), -row.order) << row.b << " vs " << row.a;
    }
}

TEST(UpdateReplyReader, ReadsTheTableAndPassesOverWhatIsOfAnotherType)
{
    const QByteArray xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
  <key>LatestVersion</key><string>3.2</string>
  <key>LatestDownloadURL</key><string>https://example.org/get</string>
  <key>Unused</key><integer>7</integer>
  <key>ReleaseNotes</key><array>
    <dict><key>version</key><string>3.2</string><key>en</key><string>https://n/en</string>
          <key>de</key><string>https://n/de</string><key>fr</key><integer>1</integer></dict>
    <string>not an entry</string>
    <dict><key>en</key><string>https://n/none</string></dict>
  </array>
</dict></plist>)";
    const std::optional<UpdateReply> reply = parseUpdateReply(xml);
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->latestVersion, QStringLiteral("3.2"));
    EXPECT_EQ(reply->latestDownloadURL, QStringLiteral("https://example.org/get"));
    // The array has three elements: the bare string is dropped, the dictionary without a version
    // is kept.
    ASSERT_EQ(reply->releaseNotes.size(), 2);
    EXPECT_EQ(reply->releaseNotes[0].version, QStringLiteral("3.2"));
    // Only en and de count: fr holds an integer, and the version key is not taken for a language.
    EXPECT_EQ(reply->releaseNotes[0].addresses.size(), 2);
    EXPECT_EQ(reply->releaseNotes[0].addresses.value(QStringLiteral("de")), QStringLiteral("https://n/de"));
    EXPECT_TRUE(reply->releaseNotes[1].version.isNull());

    // A known key with a value of the wrong type leaves its field null or empty; the reply as a
    // whole still counts as read.
    const QByteArray wrongTypes = R"(<plist version="1.0"><dict>
  <key>LatestVersion</key><real>3.2</real><key>ReleaseNotes</key><string>none</string></dict></plist>)";
    const std::optional<UpdateReply> odd = parseUpdateReply(wrongTypes);
    ASSERT_TRUE(odd.has_value());
    EXPECT_TRUE(odd->latestVersion.isNull());
    EXPECT_TRUE(odd->releaseNotes.isEmpty());

    // No reply at all comes back for markup that is no property list, for empty input, and for a
    // list whose root is an array.
    for (const QByteArray &bad :
         {QByteArray("<html>not here</html>"), QByteArray(),
          QByteArray(R"(<plist version="1.0"><array><string>3.2</string></array></plist>)")})
        EXPECT_FALSE(parseUpdateReply(bad).has_value()) << bad.constData();
}
