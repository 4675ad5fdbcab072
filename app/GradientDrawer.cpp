/*
 * Draws two-colour gradients by reducing both kinds, plain and plastic, to a start value and a
 * range per component. colorAt() evaluates that line, drawAxialFromPoint() samples it into a Qt
 * gradient and fills a long strip, and drawInRect() clips the strip to a rectangle. The static
 * functions build a temporary drawer for one call and choose the axis.
 */
#include "app/GradientDrawer.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace
{

// Qt blends between stops in premultiplied colour; stops this close follow the straight
// unpremultiplied formula to within rounding.
constexpr int kStops = 32;

// Far enough beyond any device that the strip covers it across the axis.
constexpr double kStripHalfWidth = 1.0e6;

} // namespace

GradientDrawer::GradientDrawer(const QColor &startColor, const QColor &endColor)
{
    // Converted first, so that a colour given in another model, such as HSV, is also split into
    // red, green, blue and alpha.
    const QColor start = startColor.toRgb();
    const QColor end = endColor.toRgb();
    const float from[4] = {start.redF(), start.greenF(), start.blueF(), start.alphaF()};
    const float to[4] = {end.redF(), end.greenF(), end.blueF(), end.alphaF()};
    for (int i = 0; i < 4; ++i) {
        // Red going from 0.2 to 0.8 is kept as 0.2 and 0.6, so t = 0.5 gives 0.5.
        m_min[i] = from[i];
        m_range[i] = to[i] - from[i];
    }
}

GradientDrawer::GradientDrawer(const QColor &plasticColor)
{
    const QColor color = plasticColor.toRgb();
    m_min[0] = color.redF();
    m_min[1] = color.greenF();
    m_min[2] = color.blueF();
    // The colour ranges stay zero and only alpha moves: an opaque colour has the range 0.7 and
    // reaches 0.65 halfway.
    m_min[3] = 0.3f;
    m_range[3] = color.alphaF() - 0.3f;
    m_plastic = true;
}

QColor GradientDrawer::colorAt(double t) const
{
    double c[4];
    // Clamping keeps rounding, or a t outside [0, 1], from producing a component that fromRgbF()
    // does not accept.
    for (int i = 0; i < 4; ++i)
        c[i] = std::clamp(double(m_min[i]) + double(m_range[i]) * t, 0.0, 1.0);
    return QColor::fromRgbF(float(c[0]), float(c[1]), float(c[2]), float(c[3]));
}

void GradientDrawer::drawAxialFromPoint(QPainter &painter, QPointF from, QPointF to) const
{
    const QPointF axis = to - from;
    const double length = std::hypot(axis.x(), axis.y());
    // Coinciding points give no direction, and the length is a divisor below; nothing is drawn
    // then.
    if (!(length > 0))
        return;
    QLinearGradient gradient(from, to);
    for (int i = 0; i <= kStops; ++i)
        gradient.setColorAt(double(i) / kStops, colorAt(double(i) / kStops));
    // Only the band between the perpendiculars through the two points: no extension beyond them.
    const QPointF across(-axis.y() / length * kStripHalfWidth, axis.x() / length * kStripHalfWidth);
    QPainterPath strip;
    strip.moveTo(from + across);
    strip.lineTo(to + across);
    strip.lineTo(to - across);
    strip.lineTo(from - across);
    strip.closeSubpath();
    painter.fillPath(strip, gradient);
}

void GradientDrawer::drawInRect(QPainter &painter, const QRectF &rect, QPointF from, QPointF to) const
{
    painter.save();
    // Intersecting keeps the caller's own clip in force, and restore() brings it back afterwards.
    painter.setClipRect(rect, Qt::IntersectClip);
    drawAxialFromPoint(painter, from, to);
    painter.restore();
}

void GradientDrawer::drawAxialFromPoint(QPainter &painter, QPointF from, QPointF to, const QColor &startColor,
                                        const QColor &endColor)
{
    GradientDrawer(startColor, endColor).drawAxialFromPoint(painter, from, to);
}

void GradientDrawer::drawHorizontalInRect(QPainter &painter, const QRectF &rect, const QColor &startColor,
                                          const QColor &endColor)
{
    GradientDrawer(startColor, endColor).drawInRect(painter, rect, rect.topLeft(), rect.topRight());
}

void GradientDrawer::drawVerticalInRect(QPainter &painter, const QRectF &rect, const QColor &startColor,
                                        const QColor &endColor)
{
    // Qt's y grows downwards, so the start colour at the bottom edge means starting at the larger
    // y.
    GradientDrawer(startColor, endColor).drawInRect(painter, rect, rect.bottomLeft(), rect.topLeft());
}

void GradientDrawer::drawPlasticAxialFromPoint(QPainter &painter, QPointF from, QPointF to,
                                               const QColor &color)
{
    GradientDrawer(color).drawAxialFromPoint(painter, from, to);
}

void GradientDrawer::drawPlasticHorizontalInRect(QPainter &painter, const QRectF &rect, const QColor &color)
{
    GradientDrawer(color).drawInRect(painter, rect, rect.topLeft(), rect.topRight());
}

void GradientDrawer::drawPlasticVerticalInRect(QPainter &painter, const QRectF &rect, const QColor &color)
{
    GradientDrawer(color).drawInRect(painter, rect, rect.bottomLeft(), rect.topLeft());
}
