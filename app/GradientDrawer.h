// Linear colour gradients: the colour at parameter t (0 at the start point, 1 at the end point) is
// start + (end - start) * t per RGBA component, drawn only between the two points, never beyond.
// The rectangle variants run horizontally from the left edge to the right edge and vertically from
// the bottom edge (start colour) to the top edge (end colour), the rising direction of the credits
// view that uses them. The plastic variant is one colour whose alpha rises from 0.3 to its own.
#pragma once

#include <QColor>
#include <QPointF>
#include <QRectF>

class QPainter;

class GradientDrawer
{
  public:
    GradientDrawer(const QColor &startColor, const QColor &endColor);
    explicit GradientDrawer(const QColor &plasticColor);

    // The colour at parameter t of [0, 1].
    QColor colorAt(double t) const;
    bool isPlastic() const { return m_plastic; }

    void drawAxialFromPoint(QPainter &painter, QPointF from, QPointF to) const;

    static void drawAxialFromPoint(QPainter &painter, QPointF from, QPointF to, const QColor &startColor,
                                   const QColor &endColor);
    static void drawHorizontalInRect(QPainter &painter, const QRectF &rect, const QColor &startColor,
                                     const QColor &endColor);
    static void drawVerticalInRect(QPainter &painter, const QRectF &rect, const QColor &startColor,
                                   const QColor &endColor);
    static void drawPlasticAxialFromPoint(QPainter &painter, QPointF from, QPointF to, const QColor &color);
    static void drawPlasticHorizontalInRect(QPainter &painter, const QRectF &rect, const QColor &color);
    static void drawPlasticVerticalInRect(QPainter &painter, const QRectF &rect, const QColor &color);

  private:
    void drawInRect(QPainter &painter, const QRectF &rect, QPointF from, QPointF to) const;

    float m_min[4] = {};   // red, green, blue, alpha at the start
    float m_range[4] = {}; // end minus start
    bool m_plastic = false;
};
