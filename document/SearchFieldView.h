// The view of the search toolbar item: draws the field's frame from three images and, while it is
// enabled, a clear button from a fourth; a click on the button asks for the filter to be cleared.
// The search field lies inside it.
#pragma once

#include <QAbstractButton>
#include <QPixmap>
#include <QWidget>

// The clear button as screen readers see it: the view draws it and takes the mouse's clicks; this
// stand-in lies over it while it is shown and clears when pressed through the accessibility bus.
class SearchClearButton : public QAbstractButton
{
    Q_OBJECT
  public:
    explicit SearchClearButton(QWidget *parent);

  protected:
    void paintEvent(QPaintEvent *) override {}
};

class SearchFieldView : public QWidget
{
    Q_OBJECT
  public:
    static constexpr int clearButtonSize = 14;

    explicit SearchFieldView(QWidget *parent = nullptr);

    void enableClearButton(bool enabled);
    bool isClearButtonEnabled() const { return m_clearEnabled; }
    // Where the clear button is drawn and can be clicked, in the view's coordinates.
    QRectF clearButtonRect() const;

    QSize sizeHint() const override;

  Q_SIGNALS:
    // The enabled clear button was clicked or pressed.
    void clearRequested();

  protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

  private:
    void loadImages();
    void clearClicked();

    QPixmap m_leftcap;
    QPixmap m_rightcap;
    QPixmap m_middle;
    QPixmap m_clear;
    bool m_clearEnabled = false;
    SearchClearButton *m_clearButton;
};
