/*
 * Writes secrets one after another at the end of a text document, each as a heading and, for
 * entries, the stored note. Each note is first read into a temporary document of its own, from
 * which its pictures and then its formatted text are carried over. The enumerator is used up in
 * the process.
 */
#include "document/Printout.h"

#include "platform/text/RichText.h"

#include <QGuiApplication>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextFragment>

namespace
{

// Bold system font of the given size in black, neither underlined nor raised.
QTextCharFormat headingFormat(double pointSize)
{
    QTextCharFormat format;
    QFont font = QGuiApplication::font();
    font.setPointSizeF(pointSize);
    font.setBold(true);
    format.setFont(font);
    format.setForeground(Qt::black);
    format.setFontUnderline(false);
    format.setVerticalAlignment(QTextCharFormat::AlignNormal);
    return format;
}

// Pictures of a note are resources of the document it was read into: the printout needs them too.
void copyImageResources(const QTextDocument &from, QTextDocument &to)
{
    // Pictures sit in the text as fragments with an image format, whose name is the key of the
    // resource.
    for (QTextBlock block = from.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (!format.isImageFormat())
                continue;
            const QUrl name(format.toImageFormat().name());
            const QVariant image = from.resource(QTextDocument::ImageResource, name);
            if (image.isValid())
                to.addResource(QTextDocument::ImageResource, name, image);
        }
    }
}

} // namespace

int appendPrintout(SecretEnumerator &secrets, QTextDocument &into)
{
    // A font sized in pixels reports -1 points; 13 stands in then, giving headings of about 21.7
    // and 17.3 points.
    const double system =
        QGuiApplication::font().pointSizeF() > 0 ? QGuiApplication::font().pointSizeF() : 13;
    const QTextCharFormat folderHeading = headingFormat(system * 5 / 3);
    const QTextCharFormat entryHeading = headingFormat(system * 4 / 3);
    const QTextCharFormat body = headingFormat(system);

    QTextCursor cursor(&into);
    cursor.movePosition(QTextCursor::End);
    int appended = 0;
    while (const Secret::Ptr secret = secrets.nextObject()) {
        // Counts only this call's secrets, so the first one follows text already in the document
        // without a gap.
        if (appended > 0)
            cursor.insertText(QStringLiteral("\n\n"), body);
        cursor.insertText(secret->name(), secret->isFolder() ? folderHeading : entryHeading);
        cursor.insertText(QStringLiteral("\n"), entryHeading);
        if (!secret->isFolder()) {
            cursor.insertText(QStringLiteral("\n"), body);
            if (!secret->RTFData().isEmpty()) {
                QTextDocument note;
                const bool read = secret->isRTFD() ? platform::text::readRtfd(secret->RTFData(), note)
                                                   : platform::text::readRtf(secret->RTFData(), note);
                // An unreadable note is left out, but its name stays printed and the secret still
                // counts.
                if (read) {
                    // The note is destroyed at the end of this pass, so its pictures must be
                    // handed over now.
                    copyImageResources(note, into);
                    cursor.insertFragment(QTextDocumentFragment(&note));
                }
            }
        }
        ++appended;
    }
    return appended;
}
