// Proves that widget tests run offscreen: a window shows, lays out and renders.
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPainter>

#include <gtest/gtest.h>

TEST(OffscreenSmoke, WidgetShowsAndRenders)
{
    QLabel label(QStringLiteral("QuillMarigold"));
    label.resize(200, 50);
    label.show();
    QApplication::processEvents();
    EXPECT_TRUE(label.isVisible());

    QImage image(label.size(), QImage::Format_ARGB32);
    // A new QImage holds undefined pixels. Starting from full transparency means that a pixel with
    // nonzero alpha can only come from the label.
    image.fill(Qt::transparent);
    label.render(&image);
    // Also a loop condition, so the search ends at the first painted pixel.
    bool painted = false;
    for (int y = 0; y < image.height() && !painted; ++y)
        for (int x = 0; x < image.width() && !painted; ++x)
            painted = qAlpha(image.pixel(x, y)) != 0;
    EXPECT_TRUE(painted);
}
