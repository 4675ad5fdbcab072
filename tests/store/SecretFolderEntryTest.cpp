// A folder counts as a folder entry only when its own note decodes to some text.
#include "platform/text/RichText.h"
#include "store/Secret.h"

#include <QTextDocument>

#include <gtest/gtest.h>

namespace
{

// Runs plain text through the platform writer, so the RTFD rows hold what that writer really
// produces instead of bytes typed by hand.
QByteArray rtfdOf(const QString &text)
{
    QTextDocument document;
    document.setPlainText(text);
    return platform::text::writeRtfd(document);
}

// The rtfd field picks the setter, not the content of data, so a row can pair bytes with the wrong
// flag on purpose.
struct FolderEntryCase {
    const char *what;
    bool isFolder;
    bool rtfd;
    QByteArray data;
    bool expected;
};

} // namespace

TEST(SecretFolderEntry, NeedsAFolderWithReadableText)
{
    const FolderEntryCase cases[] = {
        {"entry with text", false, false, "{\\rtf1\\ansi Hello}", false},
        {"folder without data", true, false, {}, false},
        {"folder with RTF text", true, false, "{\\rtf1\\ansi Hello}", true},
        {"folder with empty RTF", true, false, "{\\rtf1\\ansi }", false},
        {"folder with RTFD text", true, true, rtfdOf(QStringLiteral("Bank PIN")), true},
        {"folder with empty RTFD", true, true, rtfdOf(QString()), false},
        {"folder with RTF data flagged RTFD", true, true, "{\\rtf1\\ansi Hello}", false},
        {"folder with garbage", true, false, "not rich text", false},
    };
    for (const auto &c : cases) {
        auto secret = std::make_shared<Secret>(c.isFolder, QStringLiteral("node"));
        // The setter decides how the bytes will be decoded. The same "{\rtf1\ansi Hello}" is
        // expected to count when stored as RTF and not to count when stored as RTFD.
        if (c.rtfd)
            secret->setRTFDData(c.data);
        else
            secret->setRTFData(c.data);
        // A failed EXPECT lets the loop go on, so the row's text is needed to tell which case
        // broke.
        EXPECT_EQ(secret->isFolderEntry(), c.expected) << c.what;
    }
}
