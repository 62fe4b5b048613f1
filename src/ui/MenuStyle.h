#pragma once

#include <QProxyStyle>

class QAction;

// Fusion's menus, with two additions: a menu item that destroys something (deleting tasks or a
// list) is written in red, as the desktop marks such items; Qt menus have no role for it, so the
// item's action carries the mark and the style reads it back when it draws the item. And in the
// dark appearance a menu has a light edge, since Fusion's darker outline vanishes on the black
// page and on the sidebar, which has the menu's own colour.
class MenuStyle final : public QProxyStyle {
    Q_OBJECT

public:
    explicit MenuStyle(QStyle* base);

    static void markDestructive(QAction* action);
    static bool isDestructive(const QAction* action);

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
};
