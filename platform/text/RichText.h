// Rich text in the platform's forms: RTF, RTFD (serialized and as .rtfd packages) and the
// QTextDocument that the text views edit.
//
// Reading replaces a document's whole content and answers false for data that is not of the kind
// (it leaves the document empty then). Positions in the document are UTF-16 units, and every
// attachment is one U+FFFC character whose QTextImageFormat carries the attachment's file (name
// and bytes, or a directory) as a property, so that it travels with copies, undo and fragments
// (attachmentAt/attachmentOf). Images show inline at their stored size, other files as an icon
// with their name; the picture is a resource of the document that the format's name points to.
// Tables become QTextTables (nested, with merged cells, column widths, shading, borders and
// padding) and lists QTextLists; a picture the view cannot draw (PICT, metafiles, DIB) is kept
// with its bytes behind a placeholder, and notes the body does not show (footnotes, annotations,
// headers) keep their text, marked with the destination they came from. Writing gives the
// platform's RTF dialect for all of these; RTFD writes each attachment back as the member it was
// read from.
//
// Reading into a document lays out fonts and images: it needs a QGuiApplication.
#pragma once

#include "platform/text/FileWrapper.h"

#include <QByteArray>
#include <QSizeF>
#include <QString>
#include <QTextFormat>

#include <optional>

class QTextCursor;
class QTextDocument;

namespace platform::text
{

// Character-format properties this layer keeps so that writing gives back what was read.
enum FormatProperty {
    AttachmentKeyProperty = QTextFormat::UserProperty + 0x5100, // int; names the shown picture
    AttachmentFileProperty,                                     // FileWrapper; marks an attachment
    AttachmentFileNameProperty,                                 // QString
    AttachmentWidthTwipsProperty,                               // int, \width as stored
    AttachmentHeightTwipsProperty,                              // int, \height as stored
    AttachmentIconProperty,                                     // bool, shown as a file icon
    RtfFontNameProperty,         // QString, the font's name as stored (PostScript name)
    RtfUnderlineProperty,        // int, underline kinds Qt cannot draw (double, thick, by word)
    RtfDoubleStrikeProperty,     // bool
    RtfBaselineShiftProperty,    // int, half-points, up positive
    RtfStrikeColorProperty,      // QColor of a strike-through Qt draws in the text's colour
    RtfOutlineProperty,          // bool, \outl
    RtfStrokeWidthProperty,      // int, \strokewidth
    RtfStrokeColorProperty,      // QColor, \strokec
    RtfDestinationProperty,      // QString, a note the body does not show: "footnote", "*annotation", ...
    RtfPictureProperty,          // QString, a picture the view cannot draw: "kindword picw pich
                                 // picwgoal pichgoal picscalex picscaley" as read
    RtfListMarkerProperty,       // QString on a list format, the platform's marker ("{disc}")
    RtfListNumberFormatProperty, // int on a list format, \levelnfc
    RtfListStartProperty,        // int on a list format, \levelstartat
    RtfTableLeftProperty,        // int on a table format, \trleft in twips
};

bool readRtf(const QByteArray &rtf, QTextDocument &document);
// The document's characters as plainTextOfData gives them for what it was read from, and as
// QTextDocument::toPlainText lays out tables: each paragraph and each table cell ends with "\n"
// (the last paragraph does not), and so does the paragraph that holds a table's place.
QString plainTextOfDocument(const QTextDocument &document);
bool readRtfd(const QByteArray &serializedRtfd, QTextDocument &document);
bool readRtfdWrapper(const FileWrapper &rtfd, QTextDocument &document);
bool readRtfdPackage(const QString &path, QTextDocument &document);
// Adds the RTF's text at the end of the document, keeping what is there; pictures stay apart from
// those already in the document. False (and the document unchanged) for data that is not RTF.
bool appendRtf(const QByteArray &rtf, QTextDocument &document);

// RTF of the whole document. Pure RTF has no files: PNG and JPEG attachments become pictures,
// other attachments are left out, as the platform does.
QByteArray writeRtf(const QTextDocument &document);
FileWrapper rtfdWrapperOf(const QTextDocument &document);
QByteArray writeRtfd(const QTextDocument &document);
// Writes a new .rtfd package directory; fails when path exists or cannot be written.
bool writeRtfdPackage(const QTextDocument &document, const QString &path);

// Inserts an attachment at the cursor; size in points, empty for an image's own size.
void insertAttachment(QTextCursor &cursor, const FileWrapper &file, QSizeF size = QSizeF());
// The attachment whose character is at position, or nullopt.
std::optional<FileWrapper> attachmentAt(const QTextDocument &document, int position);
std::optional<FileWrapper> attachmentOf(const QTextFormat &format);

// The family to show for a stored font name ("LucidaGrande-Bold" shows as "Lucida Grande").
QString displayFamilyOfFontName(const QString &fontName);

} // namespace platform::text
