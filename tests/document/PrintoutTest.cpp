// The printout's text: headings in the three sizes, the blank lines between secrets, each entry's
// own formatting, hidden entries and folders' notes left out.
#include "document/Printout.h"

#include "platform/text/RichText.h"
#include "store/RootSecret.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace
{

// Leaving out the last argument gives a secret whose note was never set, not one with an empty RTF
// note.
Secret::Ptr child(const Secret::Ptr &parent, bool folder, const QString &name, const QByteArray &rtf = {})
{
    auto secret = std::make_shared<Secret>(folder, name);
    if (!rtf.isEmpty())
        secret->setRTFData(rtf);
    parent->addChild(secret);
    return secret;
}

// The weight is set on the characters themselves, so it travels in the RTF and can be looked for
// again in the printout.
QByteArray rtfOf(const QString &text, bool bold)
{
    QTextDocument document;
    QTextCursor cursor(&document);
    QTextCharFormat format;
    format.setFontWeight(bold ? QFont::Bold : QFont::Normal);
    cursor.insertText(text, format);
    return platform::text::writeRtf(document);
}

// A cursor reports the format of the character before it, hence the step of one to ask about the
// character at the position. The cast is there because a cursor takes a non-const document;
// nothing is edited through it.
QTextCharFormat formatAt(const QTextDocument &document, int position)
{
    QTextCursor cursor(const_cast<QTextDocument *>(&document));
    cursor.setPosition(position + 1);
    return cursor.charFormat();
}

} // namespace

TEST(Printout, FolderThenEntryWithItsOwnText)
{
    auto root = std::make_shared<RootSecret>();
    // The folder gets a note only to show that it is dropped: the expected text below goes from
    // the heading A straight to B.
    const Secret::Ptr folder =
        child(root, true, QStringLiteral("A"), rtfOf(QStringLiteral("folder note"), false));
    child(folder, false, QStringLiteral("B"), rtfOf(QStringLiteral("T"), false));
    SecretEnumerator secrets;
    secrets.addSecretsFrom(folder, true, true, true, true);

    QTextDocument printout;
    EXPECT_EQ(appendPrintout(secrets, printout), 2);
    // The positions used below count from this text: A is at 0, its three line breaks at 1 to 3, B
    // at 4, two more breaks at 5 and 6, and T at 7.
    EXPECT_EQ(printout.toPlainText(), QStringLiteral("A\n\n\nB\n\nT"));

    // Heading sizes are fractions of the system font, so the test holds for whatever font the
    // platform picks. At 9 points a folder would be 15 and an entry 12. The tolerance absorbs the
    // rounding of the thirds.
    const double system = QGuiApplication::font().pointSizeF();
    const QTextCharFormat a = formatAt(printout, 0);
    const QTextCharFormat b = formatAt(printout, 4);
    EXPECT_TRUE(a.font().bold());
    EXPECT_NEAR(a.font().pointSizeF(), system * 5 / 3, 0.01);
    EXPECT_TRUE(b.font().bold());
    EXPECT_NEAR(b.font().pointSizeF(), system * 4 / 3, 0.01);
    EXPECT_NEAR(formatAt(printout, 2).font().pointSizeF(), system, 0.01)
        << "the blank line is in the body set";
    EXPECT_FALSE(formatAt(printout, 7).font().bold()) << "the note keeps its own formatting";
}

TEST(Printout, EntriesInOrderTheirFormattingKeptHiddenOnesLeftOut)
{
    auto root = std::make_shared<RootSecret>();
    const Secret::Ptr first =
        child(root, false, QStringLiteral("First"), rtfOf(QStringLiteral("bold"), true));
    const Secret::Ptr hidden =
        child(root, false, QStringLiteral("Hidden"), rtfOf(QStringLiteral("x"), false));
    // Hidden before the secrets are collected. The count of 2 and the text below both have to
    // leave it out.
    hidden->setVisible(false);
    const Secret::Ptr empty = child(root, false, QStringLiteral("Second"));
    SecretEnumerator secrets;
    secrets.addSecretsFrom(root, true, false, true, true);

    QTextDocument printout;
    EXPECT_EQ(appendPrintout(secrets, printout), 2);
    // An entry without a note still gets the two breaks after its heading, so the text ends in
    // them. The "b" of "bold" is at 7, after five letters and two breaks.
    EXPECT_EQ(printout.toPlainText(), QStringLiteral("First\n\nbold\n\nSecond\n\n"));
    EXPECT_TRUE(formatAt(printout, 7).font().bold());
}

TEST(Printout, AnRtfdEntryBringsItsPicture)
{
    QTextDocument note;
    QTextCursor cursor(&note);
    cursor.insertText(QStringLiteral("Picture: "));
    QImage image(4, 3, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
    }
    platform::text::FileWrapper file;
    file.fileName = QStringLiteral("red.png");
    file.contents = png;
    platform::text::insertAttachment(cursor, file);

    auto root = std::make_shared<RootSecret>();
    // Built by hand because the child helper stores plain RTF, while a picture needs the RTFD
    // form.
    const Secret::Ptr entry = std::make_shared<Secret>(false, QStringLiteral("E"));
    entry->setRTFDData(platform::text::writeRtfd(note));
    root->addChild(entry);
    SecretEnumerator secrets;
    secrets.addSecretsFrom(entry, false, true, true, true);

    QTextDocument printout;
    ASSERT_EQ(appendPrintout(secrets, printout), 1);
    // Stays false both when no image fragment reached the printout and when one did but its data
    // cannot be looked up.
    bool found = false;
    for (QTextBlock block = printout.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat()) {
                const QString name = it.fragment().charFormat().toImageFormat().name();
                // The picture was attached to the note's document, a separate object, so this
                // lookup succeeds only if the image data was brought over along with the reference
                // to it.
                found = printout.resource(QTextDocument::ImageResource, QUrl(name)).isValid();
            }
    EXPECT_TRUE(found) << "the picture is drawn from the printout's own resources";
}
