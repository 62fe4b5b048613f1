#pragma once

#include <QColor>
#include <QIcon>
#include <QRectF>
#include <QString>
#include <optional>

class QPainter;

// The few symbols of the shell, drawn as line art in one colour so they follow the palette and
// need no icon theme on the desktop.
enum class Symbol {
    tray,
    listBullet,
    checkmarkCircle,
    plus,
    infoCircle,
    xmark,
    circle,
    folder,
    trash,
    pencil,
    arrowUp,
    arrowDown,
    checkmarkCircleBadgeXmark,  // clearing done tasks
    expandVertical,  // a rectangle with arrows pointing out: expand every section
    compressVertical,  // arrows pointing in: collapse every section
    chevronRight,
    chevronDown,
    ellipsis,
    personCropCircle,
    gearshape,
    sparkles,
};

// The symbol of a name the menus and the settings tabs use ("checkmark.circle", "circle", "folder",
// "tray", "trash", "info.circle", "pencil", "arrow.up", "arrow.down", "checkmark.circle.badge.xmark",
// "plus", "rectangle.expand.vertical", "rectangle.compress.vertical", "chevron.right",
// "chevron.down", "ellipsis", "person.crop.circle", "gearshape", "sparkles"); none for any other.
std::optional<Symbol> symbolNamed(const QString& name);

// The symbol in the colour of menu text, for an item of a menu; a null icon for none.
QIcon menuIcon(std::optional<Symbol> symbol);

// Draws the symbol centred in box, scaled to its smaller side.
void paintSymbol(QPainter& painter, Symbol symbol, const QRectF& box, const QColor& color);

// The symbol as an icon of the given logical size, drawn for a device pixel ratio of 2.
QIcon symbolIcon(Symbol symbol, const QColor& color, int size = 16);
