/*
 * Checks menus by their pixels: each is popped up with a MenuStyle and a chosen palette, grabbed
 * as an image and searched for the expected colours. The symbol tests work likewise, looking up
 * names and then counting the pixels that each icon paints. Grabbed images are in device pixels,
 * so menu positions are multiplied by the image's ratio before they are used.
 */
#include "ui/MenuStyle.h"

#include "ui/Style.h"
#include "ui/Symbols.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QStyleFactory>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Pixels of the area whose colour is near the given one.
int pixelsNear(const QImage& image, const QRect& area, const QColor& colour)
{
    int count = 0;
    // QRect's bottom() and right() are the last row and column inside it, hence the inclusive
    // bounds; an empty area counts 0.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // Each channel may differ by at most 39, which lets in part of the smoothed edges of
            // text: for a red of 200, 161 to 239 match and 240 does not.
            if (std::abs(pixel.red() - colour.red()) < 40 && std::abs(pixel.green() - colour.green()) < 40
                && std::abs(pixel.blue() - colour.blue()) < 40)
                ++count;
        }
    }
    return count;
}

TEST(MenuStyleTest, ADestructiveItemIsWrittenInRedAndNoOtherIs)
{
    const std::unique_ptr<MenuStyle> style = std::make_unique<MenuStyle>(QStyleFactory::create(QStringLiteral("Fusion")));
    QMenu menu;
    menu.setStyle(style.get());
    menu.setPalette(Style::applicationPalette(false));
    QAction* rename = menu.addAction(QStringLiteral("Rename…"));
    QAction* remove = menu.addAction(QStringLiteral("Delete…"));
    QAction* off = menu.addAction(QStringLiteral("Delete Later"));
    MenuStyle::markDestructive(remove);
    // Marked like remove but disabled below, so the two differ only in text and enabled state.
    MenuStyle::markDestructive(off);
    off->setEnabled(false);
    EXPECT_TRUE(MenuStyle::isDestructive(remove));
    EXPECT_FALSE(MenuStyle::isDestructive(rename));
    EXPECT_FALSE(MenuStyle::isDestructive(nullptr));

    menu.popup(QPoint(0, 0));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    const QImage image = menu.grab().toImage();
    const qreal ratio = image.devicePixelRatio();
    const auto area = [&](QAction* action) {
        const QRect r = menu.actionGeometry(action);
        // At a ratio of 2, an item at (0, 20) sized 100 by 24 becomes (0, 40) sized 200 by 48. The
        // intersection keeps pixelsNear() from reading outside the image.
        return QRect((r.topLeft() * ratio), (r.size() * ratio)).intersected(image.rect());
    };
    const QColor red = SystemColor::red(false);
    // A few stray pixels are not enough to count as red text, whereas the other two items may have
    // none at all.
    EXPECT_GT(pixelsNear(image, area(remove), red), 10);
    EXPECT_EQ(pixelsNear(image, area(rename), red), 0);
    // A disabled item keeps the disabled look.
    EXPECT_EQ(pixelsNear(image, area(off), red), 0);
    menu.close();
}

TEST(MenuStyleTest, InTheDarkAMenuHasALightEdge)
{
    const std::unique_ptr<MenuStyle> style = std::make_unique<MenuStyle>(QStyleFactory::create(QStringLiteral("Fusion")));
    for (const bool dark : {false, true}) {
        QMenu menu;
        menu.setStyle(style.get());
        menu.setPalette(Style::applicationPalette(dark));
        menu.addAction(QStringLiteral("Rename…"));
        menu.addAction(QStringLiteral("Move All to Inbox"));
        menu.popup(QPoint(0, 0));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
        const QImage image = menu.grab().toImage();
        const qreal ratio = image.devicePixelRatio();
        // The fill is taken a little inside the top left corner, the edge from the outermost
        // column halfway down, away from the corners.
        const int fill = image.pixelColor(int(4 * ratio), int(2 * ratio)).lightness();
        const int edge = image.pixelColor(0, image.height() / 2).lightness();
        // In the dark the edge must stand out clearly: over a fill of lightness 40 it needs at
        // least 71. In the light, being darker at all is enough.
        if (dark)
            EXPECT_GT(edge, fill + 30);
        else
            EXPECT_LT(edge, fill);  // Fusion's own darker outline
        menu.close();
    }
}

TEST(SymbolsTest, TheTaskMenusSymbolNamesAndTheirIcons)
{
    struct Case {
        const char* name;
        std::optional<Symbol> symbol;
    };
    // The last two cases have no symbol: an empty name, and "Circle", which shows that names are
    // matched by case.
    const Case cases[] = {
        {"checkmark.circle", Symbol::checkmarkCircle}, {"circle", Symbol::circle}, {"folder", Symbol::folder},
        {"tray", Symbol::tray}, {"trash", Symbol::trash}, {"info.circle", Symbol::infoCircle},
        {"pencil", Symbol::pencil}, {"arrow.up", Symbol::arrowUp}, {"arrow.down", Symbol::arrowDown},
        {"checkmark.circle.badge.xmark", Symbol::checkmarkCircleBadgeXmark},
        {"rectangle.expand.vertical", Symbol::expandVertical},
        {"rectangle.compress.vertical", Symbol::compressVertical}, {"ellipsis", Symbol::ellipsis},
        {"", std::nullopt}, {"Circle", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(symbolNamed(QString::fromUtf8(c.name)), c.symbol) << c.name;
        // The icon must be null exactly when there is no symbol, so both directions are checked at
        // once.
        EXPECT_EQ(menuIcon(c.symbol).isNull(), !c.symbol) << c.name;
    }
    // Every symbol draws something.
    for (Symbol symbol : {Symbol::tray, Symbol::listBullet, Symbol::checkmarkCircle, Symbol::plus, Symbol::infoCircle,
                          Symbol::xmark, Symbol::circle, Symbol::folder, Symbol::trash, Symbol::pencil,
                          Symbol::arrowUp, Symbol::arrowDown, Symbol::checkmarkCircleBadgeXmark,
                          Symbol::expandVertical, Symbol::compressVertical, Symbol::chevronRight,
                          Symbol::chevronDown, Symbol::ellipsis}) {
        // 16 by 16 at a ratio of 2 asks for 32 by 32 device pixels, 1024 in all, of which more
        // than 20 must be painted.
        const QImage image = symbolIcon(symbol, Qt::black, 16).pixmap(QSize(16, 16), 2.0).toImage();
        int ink = 0;
        for (int y = 0; y < image.height(); ++y) {
            // Anything not fully transparent counts as ink, however faint.
            for (int x = 0; x < image.width(); ++x)
                ink += image.pixelColor(x, y).alpha() > 0 ? 1 : 0;
        }
        EXPECT_GT(ink, 20) << int(symbol);
    }
}

} // namespace
