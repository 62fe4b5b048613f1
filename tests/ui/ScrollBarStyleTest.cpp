/*
 * Checks a scroll bar style without showing a window: a hand-filled QStyleOptionSlider goes
 * straight to the style, which is asked for its part rectangles, its hit tests and its drawing.
 * The geometry test compares exact rectangles on a bar 400 high, while the drawing test renders
 * into a transparent image and counts the pixels across the thumb.
 */
#include "ui/ScrollBarStyle.h"

#include "ui/Style.h"

#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QStyleFactory>
#include <QStyleOptionSlider>
#include <gtest/gtest.h>

#include <memory>

namespace {

struct Bar {
    std::unique_ptr<ScrollBarStyle> style = std::make_unique<ScrollBarStyle>(QStyleFactory::create(QStringLiteral("Fusion")));
    QStyleOptionSlider option;

    explicit Bar(int value)
    {
        // The thumb is 100 high and can travel 300 pixels over 300 values, so a value of N puts
        // its top at y = N.
        option.rect = QRect(0, 0, ScrollBarStyle::extent, 400);
        option.orientation = Qt::Vertical;
        option.minimum = 0;
        option.maximum = 300;  // a page of 100 in 400: the thumb is a quarter of the bar
        option.pageStep = 100;
        option.sliderPosition = value;
        option.sliderValue = value;
        option.state = QStyle::State_Enabled;
        option.palette = Style::applicationPalette(false);
    }

    QRect rect(QStyle::SubControl part) const { return style->subControlRect(QStyle::CC_ScrollBar, &option, part); }

    // The columns across the bar in which the thumb shows.
    int thumbWidth() const
    {
        QImage image(option.rect.size(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        style->drawComplexControl(QStyle::CC_ScrollBar, &option, &painter);
        painter.end();
        const int y = rect(QStyle::SC_ScrollBarSlider).center().y();
        // A column counts when its alpha is above 40 of 255, which leaves out faint edge pixels;
        // the tests still allow one column either way.
        int columns = 0;
        for (int x = 0; x < image.width(); ++x)
            columns += qAlpha(image.pixel(x, y)) > 40 ? 1 : 0;
        return columns;
    }
};

TEST(ScrollBarStyleTest, TheBarHasNoArrowButtonsAndItsThumbFollowsThePage)
{
    const Bar top(0);
    EXPECT_TRUE(top.rect(QStyle::SC_ScrollBarSubLine).isEmpty());
    EXPECT_TRUE(top.rect(QStyle::SC_ScrollBarAddLine).isEmpty());
    EXPECT_EQ(top.rect(QStyle::SC_ScrollBarSlider), QRect(0, 0, ScrollBarStyle::extent, 100));
    EXPECT_EQ(top.rect(QStyle::SC_ScrollBarAddPage), QRect(0, 100, ScrollBarStyle::extent, 300));
    // The ends of the bar are page areas, never arrows.
    EXPECT_EQ(top.style->hitTestComplexControl(QStyle::CC_ScrollBar, &top.option, QPoint(6, 398)),
              QStyle::SC_ScrollBarAddPage);

    // At the maximum the thumb covers y 300 to 399, so a point at y = 1 lies in the page area
    // above it.
    const Bar bottom(300);
    EXPECT_EQ(bottom.rect(QStyle::SC_ScrollBarSlider), QRect(0, 300, ScrollBarStyle::extent, 100));
    EXPECT_EQ(bottom.style->hitTestComplexControl(QStyle::CC_ScrollBar, &bottom.option, QPoint(6, 1)),
              QStyle::SC_ScrollBarSubPage);
    EXPECT_EQ(bottom.style->pixelMetric(QStyle::PM_ScrollBarExtent), ScrollBarStyle::extent);
}

TEST(ScrollBarStyleTest, TheThumbIsThinAtRestAndWiderUnderThePointer)
{
    Bar bar(100);
    const int resting = bar.thumbWidth();
    // Hovering is just a state flag in the option, so no pointer has to move.
    bar.option.state |= QStyle::State_MouseOver;
    const int hovered = bar.thumbWidth();
    EXPECT_NEAR(resting, ScrollBarStyle::thinThumb, 1);
    EXPECT_NEAR(hovered, ScrollBarStyle::wideThumb, 1);

    // Nothing to scroll: nothing drawn.
    bar.option.maximum = 0;
    // With maximum equal to minimum the image keeps its transparent fill and no column passes the
    // threshold.
    EXPECT_EQ(bar.thumbWidth(), 0);
}

} // namespace
