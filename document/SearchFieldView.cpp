#include "document/SearchFieldView.h"

#include "document/QuillMarigoldSearchField.h"
#include "platform/ui/Resources.h"

#include <QMouseEvent>
#include <QPainter>

namespace
{

// The image at its own size; a null pixmap when the image is missing.
QPixmap pixmapNamed(const QString &name)
{
    const QIcon icon = platform::ui::imageNamed(name);
    const QList<QSize> sizes = icon.availableSizes();
    return sizes.isEmpty() ? QPixmap() : icon.pixmap(sizes.first());
}

constexpr int kViewHeight = 21;
// The field sits between the caps, clear of the button.
constexpr int kFieldLeft = 9;
constexpr int kFieldRight = 20;

} // namespace

SearchClearButton::SearchClearButton(QWidget *parent) : QAbstractButton(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(platform::ui::localizedString(QStringLiteral("ClearSearchName")));
    setText(accessibleName());
    hide();
}

SearchFieldView::SearchFieldView(QWidget *parent)
    : QWidget(parent), m_clearButton(new SearchClearButton(this))
{
    connect(m_clearButton, &QAbstractButton::clicked, this, &SearchFieldView::clearClicked);
    loadImages();
    setFixedHeight(kViewHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SearchFieldView::loadImages()
{
    m_leftcap = pixmapNamed(QStringLiteral("LeftSearchCap"));
    m_rightcap = pixmapNamed(QStringLiteral("RightSearchCap"));
    m_middle = pixmapNamed(QStringLiteral("MiddleSearch"));
    m_clear = pixmapNamed(QStringLiteral("StopSearch"));
}

QSize SearchFieldView::sizeHint() const
{
    return {160, kViewHeight};
}

void SearchFieldView::enableClearButton(bool enabled)
{
    if (enabled == m_clearEnabled)
        return;
    m_clearEnabled = enabled;
    m_clearButton->setVisible(enabled);
    update();
}

QRectF SearchFieldView::clearButtonRect() const
{
    // 18 from the right and 3 from the bottom edge.
    return QRectF(width() - 18, height() - 3 - clearButtonSize, clearButtonSize, clearButtonSize);
}

void SearchFieldView::paintEvent(QPaintEvent *)
{
    const int w = width();
    const int h = height();
    // Drawn off screen first, then put on the view in one go, so the caps and the middle never
    // show half drawn.
    QPixmap offscreen(size() * devicePixelRatioF());
    offscreen.setDevicePixelRatio(devicePixelRatioF());
    offscreen.fill(Qt::transparent);
    {
        QPainter painter(&offscreen);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        // The images stand on the bottom edge (their positions are measured from the bottom left).
        painter.drawPixmap(0, h - m_leftcap.height(), m_leftcap);
        painter.drawPixmap(w - 10, h - m_rightcap.height(), m_rightcap);
        painter.setOpacity(1.0);
        painter.drawPixmap(QRect(9, 0, w - 19, h), m_middle, QRect(0, m_middle.height() - 21, 32, 21));
        if (m_clearEnabled)
            painter.drawPixmap(clearButtonRect().topLeft(), m_clear);
    }
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.drawPixmap(0, 0, offscreen);
}

void SearchFieldView::mousePressEvent(QMouseEvent *event)
{
    // Clicks on the frame never reach the toolbar beneath.
    event->accept();
    if (!m_clearEnabled)
        return;
    const QPointF at = event->position();
    const QRectF button = clearButtonRect();
    const bool inside = at.x() >= button.left() && at.x() < button.right() && at.y() >= button.top() &&
                        at.y() < button.bottom();
    if (inside)
        clearClicked();
}

void SearchFieldView::clearClicked()
{
    if (!m_clearEnabled)
        return;
    Q_EMIT clearRequested();
}

void SearchFieldView::resizeEvent(QResizeEvent *)
{
    m_clearButton->setGeometry(clearButtonRect().toRect());
    for (auto *field : findChildren<QuillMarigoldSearchField *>(Qt::FindDirectChildrenOnly)) {
        const int fieldHeight = std::min(field->sizeHint().height(), height() - 2);
        field->setGeometry(kFieldLeft, (height() - fieldHeight) / 2,
                           std::max(0, width() - kFieldLeft - kFieldRight), fieldHeight);
    }
}
