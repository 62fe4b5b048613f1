#pragma once

#include <QPixmap>
#include <QRectF>
#include <QWidget>

class QPainter;

// The application's symbol: four tiles on a blue rounded square, the last of them ticked. Drawn
// in code so that it is sharp at every size and needs no image files.
void paintAppSymbol(QPainter& painter, const QRectF& box);

// The symbol as a pixmap of side logical pixels for a screen of the given pixel ratio.
QPixmap appSymbol(int side, qreal devicePixelRatio);

// The symbol at a fixed side, hidden from accessibility as artwork is.
class AppSymbolView final : public QWidget {
    Q_OBJECT

public:
    AppSymbolView(int side, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
