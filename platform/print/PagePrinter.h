// A page setup put to work: the page layout it describes for Qt's printing and page-setup dialogs,
// and printing a laid-out text onto pages with its margins, scaling and centring.
#pragma once

#include "platform/files/SaveFile.h"
#include "platform/print/PrintInfo.h"

#include <QPageLayout>

class QPagedPaintDevice;
class QTextDocument;

namespace platform::print
{

// Paper (in points, as the page setup holds it for its orientation), orientation and margins.
QPageLayout pageLayoutOf(const PrintInfo &info);
// Takes paper, orientation and margins from a layout the user chose; what the layout leaves as
// it was keeps the form the page setup was read in.
void applyPageLayout(PrintInfo &info, const QPageLayout &layout);
// The scale a page setup prints at: its scaling factor, or 1 where that is zero, negative or not
// a number (no page can be printed at such a scale).
double effectiveScale(const PrintInfo &info);

// Prints `document` onto `device`, one page after the other: the text is laid out in the
// printable width divided by the scale and drawn scaled, inside the margins; a text shorter than
// one page is centred vertically when the page setup asks. The device's own layout is set to
// the whole paper. The text is set without ligatures, so that what is printed reads back (search,
// copy, text extraction) as it was typed. Answers the number of pages, 0 when the device could
// not be painted on.
int printTextDocument(QTextDocument &document, const PrintInfo &info, QPagedPaintDevice &device);

// Prints `document` as printTextDocument does into a PDF file at `path`, titled `title`, at
// `resolution` dots per inch. A printout holds the notes in the clear: the file is written whole
// with mode 0600 from its first byte on (never readable by others, never half written). Pages
// that could not be painted answer ProduceFailed without a text, for the caller to word in its own
// language; a failed write says what the system said.
files::SaveResult printTextDocumentToPdf(QTextDocument &document, const PrintInfo &info, const QString &path,
                                         const QString &title, int resolution);

} // namespace platform::print
