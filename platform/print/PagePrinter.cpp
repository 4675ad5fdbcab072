/*
 * Turns a page setup into a Qt page layout, takes a chosen layout back into the setup, and paints
 * a text document page by page. Printing starts from the same layout conversion that applying a
 * chosen layout compares against, so both see the same margins. The device gets the whole paper
 * without margins, and the painter's transform then supplies margins, centring and scale. The PDF
 * route runs the same painting into a memory buffer and saves it only if pages were produced. The
 * passed document is changed along the way: its fonts, paint device and page size stay as printing
 * set them.
 */
#include "platform/print/PagePrinter.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <cmath>

namespace platform::print
{

namespace
{

// The page setup holds its paper as it lies for the orientation; Qt's page size is upright.
QPageSize uprightPageSize(const PrintInfo &info)
{
    QSizeF paper = info.paperSize();
    if (paper.width() > paper.height())
        paper.transpose();
    // Written as a negated test so that NaN sides, for which every comparison is false, also end
    // up as A4.
    if (!(paper.width() > 0 && paper.height() > 0))
        return QPageSize(QPageSize::A4);
    // A fuzzy match snaps sizes that are nearly standard to the standard one, which then supplies
    // the key used as paper name.
    return QPageSize(paper, QPageSize::Point, QString(), QPageSize::FuzzyMatch);
}

// Ligatures join letters into one glyph ("fi" becomes U+FB01 in a PDF's text); without shaping
// where the script does not need it, every letter stays a glyph of its own.
void setWithoutLigatures(QTextDocument &document)
{
    QFont font = document.defaultFont();
    font.setStyleStrategy(QFont::StyleStrategy(font.styleStrategy() | QFont::PreferNoShaping));
    document.setDefaultFont(font);
    QTextCursor cursor(&document);
    // The default font does not override a style strategy stored in a fragment's own format, so
    // each fragment is given the flag too; OR-ing keeps its other strategy bits.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            QTextCharFormat format = fragment.charFormat();
            format.setFontStyleStrategy(
                QFont::StyleStrategy(format.fontStyleStrategy() | QFont::PreferNoShaping));
            cursor.setPosition(fragment.position());
            cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
            cursor.setCharFormat(format);
        }
    }
}

} // namespace

QPageLayout pageLayoutOf(const PrintInfo &info)
{
    const QPageLayout::Orientation orientation =
        info.orientation() == Orientation::Landscape ? QPageLayout::Landscape : QPageLayout::Portrait;
    const QMarginsF margins(info.leftMargin(), info.topMargin(), info.rightMargin(), info.bottomMargin());
    QPageLayout layout(uprightPageSize(info), orientation, QMarginsF(), QPageLayout::Point);
    // Margins wider than the paper allows are kept as far as the paper goes.
    layout.setMode(QPageLayout::StandardMode);
    layout.setMinimumMargins(QMarginsF());
    // Qt refuses the whole set if one margin is out of range. Each is then limited to half its
    // side, so opposite margins cannot overlap: a left margin of 700 on paper 595 wide becomes
    // 297.5, and a negative one becomes 0.
    if (!layout.setMargins(margins)) {
        const QSizeF paper = layout.fullRect(QPageLayout::Point).size();
        const auto clamp = [](double value, double limit) {
            return std::clamp(value, 0.0, std::max(0.0, limit));
        };
        layout.setMargins(QMarginsF(
            clamp(margins.left(), paper.width() / 2), clamp(margins.top(), paper.height() / 2),
            clamp(margins.right(), paper.width() / 2), clamp(margins.bottom(), paper.height() / 2)));
    }
    return layout;
}

void applyPageLayout(PrintInfo &info, const QPageLayout &layout)
{
    // Taken before any setter runs, and compared in place of the raw values, so that what the
    // conversion itself alters does not count as a change. A stored margin of 700 that was shown
    // as 297.5 stays 700 if the layout still says 297.5.
    const QPageLayout before = pageLayoutOf(info);
    if (!layout.pageSize().isEquivalentTo(before.pageSize()) ||
        layout.orientation() != before.orientation()) {
        const QSizeF oriented = layout.fullRect(QPageLayout::Point).size();
        info.setPaperSize(oriented);
        info.setOrientation(layout.orientation() == QPageLayout::Landscape ? Orientation::Landscape
                                                                           : Orientation::Portrait);
        const QString key = layout.pageSize().key();
        // Turning the paper alone keeps the stored name; only another size replaces it.
        if (!layout.pageSize().isEquivalentTo(before.pageSize()))
            info.setPaperName(key);
    }
    const QMarginsF margins = layout.margins(QPageLayout::Point);
    const QMarginsF old = before.margins(QPageLayout::Point);
    // Qt rounds margins it reports; a value the user did not touch stays exactly as stored.
    const auto changed = [](double a, double b) { return std::abs(a - b) > 0.01; };
    if (changed(margins.left(), old.left()))
        info.setLeftMargin(margins.left());
    if (changed(margins.right(), old.right()))
        info.setRightMargin(margins.right());
    if (changed(margins.top(), old.top()))
        info.setTopMargin(margins.top());
    if (changed(margins.bottom(), old.bottom()))
        info.setBottomMargin(margins.bottom());
}

double effectiveScale(const PrintInfo &info)
{
    const double scale = info.scalingFactor();
    // Infinity passes the test for being positive, and dividing by it would give a page of zero
    // size.
    return std::isfinite(scale) && scale > 0 ? scale : 1.0;
}

int printTextDocument(QTextDocument &document, const PrintInfo &info, QPagedPaintDevice &device)
{
    const QPageLayout layout = pageLayoutOf(info);
    QPageLayout whole = layout;
    // With zero margins the painter's origin is the corner of the paper. Margins left in the
    // device's layout would be added a second time by the translation below.
    whole.setMinimumMargins(QMarginsF());
    whole.setMargins(QMarginsF());
    device.setPageLayout(whole);

    setWithoutLigatures(document);
    const double scale = effectiveScale(info);
    const double pixelsPerPoint = device.logicalDpiY() / 72.0;
    const QRectF printable = layout.paintRect(QPageLayout::Point);
    // Margins that each fit can still use up the paper together, such as 300 and 300 on a width of
    // 595.
    if (!(printable.width() > 0 && printable.height() > 0))
        return 0;

    // Laid out for the device, so that what is measured is what is drawn.
    document.documentLayout()->setPaintDevice(&device);
    // Page size in document units, before scaling. At 720 dpi a printable 451 by 662 points is
    // 4510 by 6620 pixels; at scale 0.5 the text is laid out on 9020 by 13240 and drawn at half
    // size.
    const QSizeF page(printable.width() * pixelsPerPoint / scale,
                      printable.height() * pixelsPerPoint / scale);
    document.setPageSize(page);
    // An empty document still gives one page, which leaves 0 to mean failure.
    const int pages = std::max(1, document.pageCount());

    QPainter painter;
    if (!painter.begin(&device))
        return 0;
    // Capped at the page height so that centring never moves the text up into the top margin.
    const double usedHeight = std::min(document.documentLayout()->documentSize().height(), page.height());
    for (int index = 0; index < pages; ++index) {
        // Beginning the painter has already opened the first page.
        if (index > 0)
            device.newPage();
        painter.save();
        double top = printable.top() * pixelsPerPoint;
        // The spare height is in document units, hence the scale: a page of 13240 with 3240 used
        // at scale 0.5 moves down 2500 pixels.
        if (pages == 1 && info.isVerticallyCentered())
            top += (page.height() - usedHeight) * scale / 2;
        painter.translate(printable.left() * pixelsPerPoint, top);
        painter.scale(scale, scale);
        const QRectF clip(0, index * page.height(), page.width(), page.height());
        // Comes after scaling, so it moves in document units and brings this page's slice to the
        // origin. The clip set next is in the same units and keeps neighbouring pages' lines out
        // of the margins.
        painter.translate(0, -clip.top());
        painter.setClipRect(clip);
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = clip;
        // Text without a colour of its own would otherwise take the application palette's, which
        // is light in a dark theme.
        context.palette.setColor(QPalette::Text, Qt::black);
        document.documentLayout()->draw(&painter, context);
        painter.restore();
    }
    painter.end();
    return pages;
}

files::SaveResult printTextDocumentToPdf(QTextDocument &document, const PrintInfo &info, const QString &path,
                                         const QString &title, int resolution)
{
    // Made in memory, where the notes already are, and written once as a private file.
    QBuffer pdf;
    pdf.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&pdf);
        // Must precede printing, which reads the device's dpi to size the layout.
        writer.setResolution(resolution);
        writer.setTitle(title);
        // Returning here leaves any file already at the path untouched.
        if (printTextDocument(document, info, writer) == 0)
            return {files::SaveStatus::ProduceFailed, QString()};
    }
    files::SaveOptions options;
    options.posixPermissions = 0600;
    return files::saveFile(path, pdf.data(), options);
}

} // namespace platform::print
