// Reading the real macOS-made RTF and RTFD samples: their text and their main formatting.
#include "platform/text/PlainText.h"
#include "platform/text/RichText.h"
#include "support/Fixtures.h"

#include <QFile>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

using namespace platform::text;

namespace {

QByteArray fixture(const std::string &relative)
{
    QFile file(QString::fromStdString((qmtest::fixturesDir() / relative).string()));
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

QString fixtureText(const std::string &relative) { return QString::fromUtf8(fixture(relative)); }

// The format of the character at the first occurrence of needle.
QTextCharFormat formatAt(QTextDocument &doc, const QString &needle)
{
    const QTextCursor found = doc.find(needle);
    EXPECT_FALSE(found.isNull()) << needle.toStdString();
    QTextCursor c(&doc);
    c.setPosition(found.selectionStart() + 1);
    return c.charFormat();
}

QTextBlockFormat blockAt(QTextDocument &doc, const QString &needle)
{
    const QTextCursor found = doc.find(needle);
    EXPECT_FALSE(found.isNull()) << needle.toStdString();
    return found.block().blockFormat();
}

} // namespace

TEST(FixtureRead, PlainTextMatchesTheExpectedTexts)
{
    QM_REQUIRE_FIXTURES();
    const char *const names[] = {"striprtf_line_break_textedit_mac", "striprtf_issue_28", "striprtf_issue_55_1",
                                 "striprtf_issue_37"};
    for (const char *name : names) {
        SCOPED_TRACE(name);
        const std::optional<QString> text = plainTextOfData(fixture(std::string("rtf/") + name + ".rtf"), false);
        ASSERT_TRUE(text.has_value());
        EXPECT_EQ(text->toStdString(), fixtureText(std::string("rtf/") + name + ".expected.txt").toStdString());
    }
}
