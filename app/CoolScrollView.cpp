/*
 * Turns a rich-text document into two images, the credits with their shadow and a mask as high as
 * the view, and moves a slice of the first through the second. awakeFromNib() loads the text and
 * hands it to renderCredits(), which fixes scale, sizes and images together; scroll(),
 * composeFrame() and paintEvent() then work from these. renderCredits() leaves the scroll position
 * alone, so resetScroll() has to follow it for a run to begin below the view. Positions and sizes
 * are in points, image rows in pixels, and m_scale converts between them.
 */
#include "app/CoolScrollView.h"

#include "app/GradientDrawer.h"
#include "platform/text/RichText.h"
#include "platform/ui/Resources.h"

#include <QFile>
#include <QPainter>
#include <QTextDocument>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace
{

// The shadow under the credits: blur radius 4, five points down, black at 27 %.
constexpr double kShadowBlurRadius = 4.0;
constexpr double kShadowOffset = 5.0;
constexpr double kShadowAlpha = 0.27;
// Room around the text: 4 points at the sides, 9 below for its shadow.
constexpr double kSideMargin = 4.0;
// The shadow's offset of 5 plus its blur radius of 4; it has to grow with either.
constexpr double kBottomMargin = 9.0;
// The height over which the credits fade in at the bottom and out at the top.
constexpr double kFadeBand = 20.0;

// The coverage of layer blurred with a Gaussian of the given deviation (in pixels), as black at
// alpha times that coverage.
QImage blurredShadow(const QImage &layer, double sigma, double alpha)
{
    const int width = layer.width();
    const int height = layer.height();
    QImage shadow(layer.size(), QImage::Format_ARGB32_Premultiplied);
    shadow.fill(Qt::transparent);
    if (width == 0 || height == 0)
        return shadow;

    // Three deviations hold nearly all of the bell's weight. At scale 1 the deviation is 2, so
    // reach is 6 and the kernel has 13 entries. Sigma must be above zero, as the exponent divides
    // by it.
    const int reach = std::max(1, int(std::ceil(sigma * 3.0)));
    std::vector<double> kernel(std::size_t(2 * reach + 1));
    double sum = 0;
    for (int i = -reach; i <= reach; ++i)
        sum += kernel[std::size_t(i + reach)] = std::exp(-(i * i) / (2.0 * sigma * sigma));
    // Brought to a sum of 1, so that the inside of a solid area keeps its full coverage.
    for (double &k : kernel)
        k /= sum;

    std::vector<double> coverage(std::size_t(width) * std::size_t(height));
    for (int y = 0; y < height; ++y) {
        const QRgb *row = reinterpret_cast<const QRgb *>(layer.constScanLine(y));
        for (int x = 0; x < width; ++x)
            coverage[std::size_t(y) * std::size_t(width) + std::size_t(x)] = qAlpha(row[x]) / 255.0;
    }
    // A two-dimensional Gaussian splits into one pass along the rows and one along the columns:
    // with 13 entries that is 26 products a pixel instead of 169. Each pass writes into a buffer
    // of its own, because neighbouring pixels still need the values from before it.
    const auto pass = [&](bool horizontal) {
        std::vector<double> out(coverage.size());
        const int length = horizontal ? width : height;
        const int lines = horizontal ? height : width;
        for (int line = 0; line < lines; ++line) {
            for (int i = 0; i < length; ++i) {
                double value = 0;
                for (int k = -reach; k <= reach; ++k) {
                    const int j = i + k;
                    if (j < 0 || j >= length)
                        continue;
                    const std::size_t at = horizontal
                                               ? std::size_t(line) * std::size_t(width) + std::size_t(j)
                                               : std::size_t(j) * std::size_t(width) + std::size_t(line);
                    value += coverage[at] * kernel[std::size_t(k + reach)];
                }
                const std::size_t at = horizontal ? std::size_t(line) * std::size_t(width) + std::size_t(i)
                                                  : std::size_t(i) * std::size_t(width) + std::size_t(line);
                out[at] = value;
            }
        }
        coverage.swap(out);
    };
    pass(true);
    pass(false);

    for (int y = 0; y < height; ++y) {
        QRgb *row = reinterpret_cast<QRgb *>(shadow.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // Full coverage at alpha 0.27 gives 0.27 * 255 = 68.85, stored as 69. Black needs no
            // premultiplying, since its colour parts are zero at any alpha.
            const double a = coverage[std::size_t(y) * std::size_t(width) + std::size_t(x)] * alpha;
            row[x] = qRgba(0, 0, 0, int(std::lround(std::clamp(a, 0.0, 1.0) * 255.0)));
        }
    }
    return shadow;
}

} // namespace

CoolScrollView::CoolScrollView(QWidget *parent) : QWidget(parent)
{
    // Not opaque: the window shows through wherever the credits are not.
    setAutoFillBackground(false);
}

// A file that cannot be opened or parsed ends in renderCredits(nullptr), which still replaces the
// images, with empty credits, so that no earlier text stays on show.
void CoolScrollView::awakeFromNib()
{
    QTextDocument credits;
    QFile file(platform::ui::Resources::pathFor(QStringLiteral("Credits"), {QStringLiteral("rtf")}));
    const bool read = file.open(QIODevice::ReadOnly) && platform::text::readRtf(file.readAll(), credits);
    renderCredits(read ? &credits : nullptr);
    // What the view shows in pictures, for a screen reader.
    setAccessibleDescription(read ? credits.toPlainText() : QString());
}

void CoolScrollView::renderCredits(const QTextDocument *credits)
{
    m_scale = std::max(1.0, devicePixelRatioF());
    const double s = m_scale;

    // Laid out at its natural width, unless that is wider than the view: then it wraps to fit.
    std::unique_ptr<QTextDocument> text(credits && !credits->isEmpty() ? credits->clone() : nullptr);
    double textWidth = 0, textHeight = 0;
    if (text) {
        text->setDocumentMargin(0);
        text->setTextWidth(-1);
        textWidth = text->idealWidth();
        // In a view 300 points wide 292 remain for the text; a natural width of 400 is cut to that
        // and the lines wrap. A view without a usable width yet leaves the natural width as it is.
        const double room = width() - 2 * kSideMargin;
        if (room > 0 && textWidth > room)
            textWidth = room;
        text->setTextWidth(textWidth);
        textHeight = text->size().height();
    }
    // Rounded up so that a fraction of a point at the edge is not lost: text of 180.4 by 320.2
    // gives 189 by 330. Without text the margins alone remain, 8 by 9.
    m_creditsSize = QSizeF(std::ceil(textWidth + 2 * kSideMargin), std::ceil(textHeight + kBottomMargin));
    m_viewHeight = height();

    const int widthPx = int(std::lround(m_creditsSize.width() * s));
    const int creditsPx = int(std::lround(m_creditsSize.height() * s));
    QImage layer(widthPx, creditsPx, QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    if (text) {
        QPainter painter(&layer);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.scale(s, s);
        painter.translate(kSideMargin, 0);
        text->drawContents(&painter, QRectF(0, 0, textWidth, textHeight));
    }
    m_creditsImage = QImage(layer.size(), QImage::Format_ARGB32_Premultiplied);
    m_creditsImage.fill(Qt::transparent);
    {
        // The shadow goes down first and the text over it. Its offset is rounded to whole pixels,
        // so the blurred image is copied without being resampled.
        QPainter painter(&m_creditsImage);
        painter.drawImage(QPointF(0, std::round(kShadowOffset * s)),
                          blurredShadow(layer, kShadowBlurRadius / 2.0 * s, kShadowAlpha));
        painter.drawImage(QPointF(0, 0), layer);
    }

    const double w = m_creditsSize.width();
    const double h = m_viewHeight;
    m_mask = QImage(widthPx, int(std::lround(h * s)), QImage::Format_ARGB32_Premultiplied);
    m_mask.fill(Qt::transparent);
    {
        // The gradients run from bottom to top, so the lower band starts clear at the view's edge
        // and the upper one ends clear. With a height of 100 the solid middle covers 20 to 80; at
        // 40 or less the bands already meet or overlap and leave no middle.
        QPainter painter(&m_mask);
        painter.scale(s, s);
        const QColor clear(0, 0, 0, 0);
        GradientDrawer::drawVerticalInRect(painter, QRectF(0, h - kFadeBand, w, kFadeBand), clear, Qt::black);
        GradientDrawer::drawVerticalInRect(painter, QRectF(0, 0, w, kFadeBand), Qt::black, clear);
        if (h > 2 * kFadeBand)
            painter.fillRect(QRectF(0, kFadeBand, w, h - 2 * kFadeBand), Qt::black);
    }
    m_drawImage = QImage(m_mask.size(), QImage::Format_ARGB32_Premultiplied);
    m_drawImage.fill(Qt::transparent);
}

void CoolScrollView::resetScroll()
{
    // The credits' top edge just below the view's bottom edge.
    m_scrollPosition = int(m_creditsSize.height());
}

void CoolScrollView::scroll()
{
    // With credits 330 high in a view of 100, the position falls from 330 to -100, where the last
    // row has just left at the top; the next step makes it -101 and starts again at 330.
    --m_scrollPosition;
    if (m_scrollPosition < -m_viewHeight)
        resetScroll();
    repaint();
}

int CoolScrollView::creditsLeft() const
{
    return std::max(0, int((width() - m_creditsSize.width()) / 2));
}

// Outside the returned rectangle m_drawImage still holds the bare mask, black included, so a
// caller may only draw the part it is given.
QRect CoolScrollView::composeFrame()
{
    if (m_drawImage.isNull())
        return {};
    QPainter painter(&m_drawImage);
    // Source replaces the previous frame outright; blending the mask over it would let old credits
    // show through the faded bands.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QPoint(0, 0), m_mask);

    // Rows counted upwards from the bottom, in pixels: the view shows credits rows from
    // scrollPosition up, the part of them that exists.
    const double s = m_scale;
    const int width = m_mask.width();
    const int viewHeight = m_mask.height();
    const int creditsHeight = m_creditsImage.height();
    int sourceY = int(std::lround(m_scrollPosition * s));
    int sourceHeight = viewHeight;
    int destinationY = 0;
    int destinationHeight = viewHeight;
    // The credits' lower end has risen above the view's bottom. At scale 1, with a view of 100 and
    // position -30, 70 rows remain, shown from 30 upwards.
    if (sourceY < 0) {
        const int below = -sourceY;
        sourceY = 0;
        sourceHeight = viewHeight - below;
        destinationY = below;
        destinationHeight = viewHeight - below;
    }
    // The credits' top is still inside the view. With 300 rows, a view of 100 and position 250,
    // the excess is 50: the top 50 rows fill the lower half.
    if (sourceY + sourceHeight > creditsHeight) {
        const int excess = sourceY + sourceHeight - creditsHeight;
        sourceHeight -= excess;
        destinationHeight -= excess;
    }
    if (sourceHeight <= 0 || destinationHeight <= 0)
        return {};

    // Into image rows, counted downwards.
    const QRect source(0, creditsHeight - (sourceY + sourceHeight), width, sourceHeight);
    const QRect destination(0, viewHeight - (destinationY + destinationHeight), width, destinationHeight);
    // SourceIn keeps the credits' colours and multiplies them by the alpha already in the image,
    // so the mask's own black disappears here.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.drawImage(destination, m_creditsImage, source);
    return destination;
}

void CoolScrollView::paintEvent(QPaintEvent *)
{
    const QRect part = composeFrame();
    if (part.isEmpty())
        return;
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    const double s = m_scale;
    // Back from image pixels to widget points: at scale 2, row 100 of the frame lands at 50.
    const QRectF target(creditsLeft() + part.x() / s, part.y() / s, part.width() / s, part.height() / s);
    painter.drawImage(target, m_drawImage, part);
}
