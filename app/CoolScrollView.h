// The about box's credits: the text rendered once into an image with a soft shadow, and at each
// scroll step one slice of it composited through a mask that fades it in over the bottom 20
// points and out over the top 20. The credits rise one point per step from just below the bottom
// edge until they have left at the top, then start again from below.
//
// Positions count as in a rising view: scrollPosition is the row of the credits (counted from
// their bottom) shown at the view's bottom edge.
#pragma once

#include <QImage>
#include <QRect>
#include <QSizeF>
#include <QWidget>

class QTextDocument;

class CoolScrollView : public QWidget
{
    Q_OBJECT
  public:
    explicit CoolScrollView(QWidget *parent = nullptr);

    // Builds the images from the "Credits.rtf" resource; without it the view shows nothing.
    void awakeFromNib();
    // Builds the images from a text, at the view's present height; later size changes keep them.
    void renderCredits(const QTextDocument *credits);

    void resetScroll();
    void scroll();

    // Composes the present frame into drawImage; answers the part of it that shows, in the image's
    // pixels (y down), empty when nothing does.
    QRect composeFrame();

    QSizeF creditsSize() const { return m_creditsSize; }
    const QImage &creditsImage() const { return m_creditsImage; }
    const QImage &mask() const { return m_mask; }
    const QImage &drawImage() const { return m_drawImage; }
    int scrollPosition() const { return m_scrollPosition; }
    // Where the credits stand across the view: centred when the view is wider.
    int creditsLeft() const;

  protected:
    void paintEvent(QPaintEvent *event) override;

  private:
    QSizeF m_creditsSize;
    QImage m_creditsImage;
    QImage m_mask;
    QImage m_drawImage;
    int m_scrollPosition = 0;
    // The view's height when the images were built, and their pixels per point.
    int m_viewHeight = 0;
    double m_scale = 1.0;
};
