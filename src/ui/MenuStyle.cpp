/*
 * Adjusts two drawing steps of the base style and passes everything else through. The mark for a
 * destructive item is a dynamic property on its action, set before the menu is shown and looked up
 * again at each drawing. The colours come from the palette in the style option, so a change of
 * appearance needs no state here.
 */
#include "ui/MenuStyle.h"

#include "ui/Style.h"

#include <QAction>
#include <QMenu>
#include <QPainter>
#include <QStyleOptionMenuItem>

namespace {

const char* const destructiveProperty = "destructive";

} // namespace

MenuStyle::MenuStyle(QStyle* base)
    : QProxyStyle(base)
{
}

void MenuStyle::markDestructive(QAction* action)
{
    action->setProperty(destructiveProperty, true);
}

bool MenuStyle::isDestructive(const QAction* action)
{
    // Null is accepted because the lookup by position in drawControl may find no action.
    return action && action->property(destructiveProperty).toBool();
}

void MenuStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                            const QWidget* widget) const
{
    const auto* menu = qobject_cast<const QMenu*>(widget);
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    // The style option does not name its action, so the action is found by the item's centre.
    // Disabled items are left out and keep their grey text.
    if (element == CE_MenuItem && menu && item && (item->state & State_Enabled)
        && isDestructive(menu->actionAt(item->rect.center()))) {
        // The option is const and belongs to the caller, so the palette is changed in a copy.
        QStyleOptionMenuItem red = *item;
        const QColor colour = SystemColor::red(Style::isDark(item->palette));
        for (const QPalette::ColorRole role : {QPalette::Text, QPalette::ButtonText, QPalette::WindowText})
            red.palette.setColor(role, colour);
        QProxyStyle::drawControl(element, &red, painter, widget);
        return;
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

void MenuStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                              const QWidget* widget) const
{
    // Fusion outlines the menu as it fills it, in a shade darker than its fill.
    if ((element == PE_PanelMenu || element == PE_FrameMenu) && Style::isDark(option->palette)) {
        // Only the panel step fills the menu. The frame step skips the base style, whose dark
        // outline would cover the light edge.
        if (element == PE_PanelMenu)
            QProxyStyle::drawPrimitive(element, option, painter, widget);
        painter->save();
        QColor edge(255, 255, 255);
        edge.setAlphaF(0.22f);
        painter->setPen(edge);
        painter->setBrush(Qt::NoBrush);
        // A one-pixel outline reaches one pixel past the rectangle's size: without the adjustment,
        // a width of 100 would touch columns 0 to 100 and lose its right edge to clipping.
        painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
        painter->restore();
        return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}
