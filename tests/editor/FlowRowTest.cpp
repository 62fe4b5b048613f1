#include "editor/FlowRow.h"

#include <QTest>
#include <QWidget>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

// Found by GoogleTest next to the type it prints.
void PrintTo(const FlowRow::Row& row, std::ostream* out)
{
    *out << "{items";
    for (const int i : row.items)
        *out << ' ' << i;
    *out << ", width " << row.width << ", y " << row.y << ", height " << row.height << '}';
}

namespace {

using Row = FlowRow::Row;

// An item that is always the same size, whatever it is offered.
FlowRow::Measure fixed(qreal width, qreal height)
{
    return [=](std::optional<qreal>) { return QSizeF(width, height); };
}

// Text that wraps: offered less than its ideal width it takes that width and grows a line taller
// for every further part of the ideal width it needs.
FlowRow::Measure wrapping(qreal idealWidth, qreal lineHeight)
{
    return [=](std::optional<qreal> width) {
        if (!width)
            return QSizeF(idealWidth, lineHeight);
        const qreal lines = std::ceil(idealWidth / std::max<qreal>(*width, 1));
        return QSizeF(*width, lines * lineHeight);
    };
}

TEST(FlowRowTest, BreaksRowsOnlyWhenTheNextItemWouldEndBeyondTheWidth)
{
    const qreal unbounded = std::numeric_limits<qreal>::infinity();
    struct Case {
        const char* name;
        QList<FlowRow::Measure> items;
        qreal maxWidth;
        QList<Row> rows;
    };
    const QList<FlowRow::Measure> three{fixed(40, 20), fixed(40, 20), fixed(40, 20)};
    const Case cases[] = {
        {"exactly reaching the width stays on the row", three, 136, {{{0, 1, 2}, 136, 0, 20}}},
        {"one point short starts a row", three, 135, {{{0, 1}, 88, 0, 20}, {{2}, 40, 28, 20}}},
        {"no items: one empty row", {}, 100, {Row{}}},
        {"no width: one row", three, unbounded, {{{0, 1, 2}, 136, 0, 20}}},
        {"width 0: a row each", three, 0, {{{0}, 40, 0, 20}, {{1}, 40, 28, 20}, {{2}, 40, 56, 20}}},
        {"the tallest item sets the row", {fixed(40, 20), fixed(30, 26), fixed(50, 10)}, 100,
         {{{0, 1}, 78, 0, 26}, {{2}, 50, 34, 10}}},
        {"too wide: measured again at the width", {fixed(30, 20), wrapping(250, 20), fixed(30, 20)}, 100,
         {{{0}, 30, 0, 20}, {{1}, 100, 28, 60}, {{2}, 30, 96, 20}}},
        {"still too wide: alone and overflowing", {fixed(150, 20), fixed(30, 20)}, 100,
         {{{0}, 150, 0, 20}, {{1}, 30, 28, 20}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FlowRow::rows(c.items, c.maxWidth, 8), c.rows);
    }
}

// A widget of a fixed ideal size.
class Block final : public QWidget {
public:
    Block(QSize size, QWidget* parent)
        : QWidget(parent)
        , m_size(size)
    {
    }
    QSize sizeHint() const override { return m_size; }

private:
    QSize m_size;
};

TEST(FlowRowTest, SizesAndPlacesWidgetsByItsRows)
{
    QWidget container;
    auto* flow = new FlowRow(8, &container);
    flow->setContentsMargins(0, 6, 0, 6);
    QList<Block*> blocks;
    for (const QSize size : {QSize(40, 20), QSize(40, 26), QSize(40, 20)}) {
        blocks.append(new Block(size, &container));
        flow->addWidget(blocks.last());
    }

    // No width offered: every item on one row; otherwise the rows of that width.
    EXPECT_EQ(flow->sizeHint(), QSize(136, 26 + 12));
    EXPECT_EQ(flow->heightForWidth(136), 26 + 12);
    EXPECT_EQ(flow->heightForWidth(135), 26 + 8 + 20 + 12);

    flow->setGeometry(QRect(0, 0, 135, flow->heightForWidth(135)));
    EXPECT_EQ(blocks[0]->geometry(), QRect(0, 6, 40, 20));  // tops shared, not centred on the row
    EXPECT_EQ(blocks[1]->geometry(), QRect(48, 6, 40, 26));
    EXPECT_EQ(blocks[2]->geometry(), QRect(0, 6 + 26 + 8, 40, 20));

    // A hidden item takes no place.
    blocks[1]->hide();
    flow->setGeometry(QRect(0, 0, 135, 100));
    EXPECT_EQ(blocks[2]->geometry(), QRect(48, 6, 40, 20));
}

TEST(FlowRowTest, AnEmptyRowIsAsWideAsOfferedAndNotHigh)
{
    QWidget container;
    auto* flow = new FlowRow(8, &container);
    flow->setContentsMargins(0, 0, 0, 0);
    EXPECT_EQ(flow->sizeHint(), QSize(0, 0));
    EXPECT_EQ(flow->heightForWidth(120), 0);
}

} // namespace
