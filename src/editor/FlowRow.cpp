/*
 * Breaks the shown items into rows and either adds up the space they need or places them. Both
 * ways go through shownItems, measures and rows, so the height promised by heightForWidth matches
 * what setGeometry lays out at the same width. The layout owns its items until takeAt hands one
 * over.
 */
#include "editor/FlowRow.h"

#include <QWidget>
#include <cmath>
#include <limits>

namespace {

QSizeF measured(const FlowRow::Measure& measure, qreal maxWidth)
{
    // The ideal size comes first, so an item is held to maxWidth only when it is wider; with an
    // infinite maxWidth the second measure never happens.
    QSizeF size = measure(std::nullopt);
    if (size.width() > maxWidth)
        size = measure(maxWidth);
    return size;
}

} // namespace

QList<FlowRow::Row> FlowRow::rows(const QList<Measure>& items, qreal maxWidth, qreal spacing)
{
    // Starting with one empty row lets last() be called here and in contentSize even when there
    // are no items.
    QList<Row> rows{Row{}};
    for (int i = 0; i < items.size(); ++i) {
        const QSizeF size = measured(items[i], maxWidth);
        // With widths 40, 50 and 30, spacing 8 and maxWidth 100, the second item ends at 98 and
        // stays; the third would end at 136 and opens a row.
        if (!rows.last().items.isEmpty() && rows.last().width + spacing + size.width() > maxWidth) {
            const Row& last = rows.last();
            // The finished row's height is final by now, so the new top can rest on it. The new
            // Row is built before append can move the list's storage and invalidate last.
            rows.append(Row{{}, 0, last.y + last.height + spacing, 0});
        }
        Row& row = rows.last();
        row.width += size.width() + (row.items.isEmpty() ? 0 : spacing);
        row.height = std::max(row.height, size.height());
        row.items.append(i);
    }
    return rows;
}

FlowRow::FlowRow(int spacing, QWidget* parent)
    : QLayout(parent)
    , m_spacing(spacing)
{
}

FlowRow::~FlowRow()
{
    // Deletes the layout items, not the widgets they stand for, which belong to their parent
    // widget.
    qDeleteAll(m_items);
}

void FlowRow::addItem(QLayoutItem* item)
{
    m_items.append(item);
}

int FlowRow::count() const
{
    return int(m_items.size());
}

QLayoutItem* FlowRow::itemAt(int index) const
{
    // Yields null past either end, which is how a QLayout tells its callers that there are no more
    // items.
    return m_items.value(index);
}

QLayoutItem* FlowRow::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    return m_items.takeAt(index);
}

Qt::Orientations FlowRow::expandingDirections() const
{
    return {};
}

bool FlowRow::hasHeightForWidth() const
{
    return true;
}

int FlowRow::heightForWidth(int width) const
{
    const QMargins margins = contentsMargins();
    const qreal inner = std::max(0, width - margins.left() - margins.right());
    return int(std::ceil(contentSize(inner).height())) + margins.top() + margins.bottom();
}

QSize FlowRow::sizeHint() const
{
    const QMargins margins = contentsMargins();
    const QSizeF size = contentSize(std::nullopt);
    return QSize(int(std::ceil(size.width())) + margins.left() + margins.right(),
                 int(std::ceil(size.height())) + margins.top() + margins.bottom());
}

QSize FlowRow::minimumSize() const
{
    // Any width will do: items that do not fit wrap, or overflow alone on their row. The height
    // comes from heightForWidth.
    const QMargins margins = contentsMargins();
    return QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

void FlowRow::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    const QRect bounds = rect.marginsRemoved(contentsMargins());
    const QList<QLayoutItem*> items = shownItems();
    const QList<Measure> sizes = measures(items);
    const qreal width = bounds.width();
    for (const Row& row : rows(sizes, width, m_spacing)) {
        qreal x = bounds.left();
        for (const int i : row.items) {
            // A Row keeps no item sizes, so each item is measured again, at the same width that
            // rows used. The positions in row.items count the shown items only, so they index this
            // filtered list and not m_items.
            const QSizeF size = measured(sizes[i], width);
            items[i]->setGeometry(QRectF(QPointF(x, bounds.top() + row.y), size).toAlignedRect());
            x += size.width() + m_spacing;
        }
    }
}

QList<QLayoutItem*> FlowRow::shownItems() const
{
    QList<QLayoutItem*> shown;
    for (QLayoutItem* item : m_items) {
        if (!item->isEmpty())
            shown.append(item);
    }
    return shown;
}

QList<FlowRow::Measure> FlowRow::measures(const QList<QLayoutItem*>& items)
{
    QList<Measure> sizes;
    sizes.reserve(items.size());
    for (QLayoutItem* item : items) {
        sizes.append([item](std::optional<qreal> width) {
            const QSize ideal = item->sizeHint();
            if (!width)
                return QSizeF(ideal);
            // Rounded down so that the item is never offered more than the width there is.
            const int offered = int(std::floor(*width));
            return QSizeF(offered, item->hasHeightForWidth() ? item->heightForWidth(offered) : ideal.height());
        });
    }
    return sizes;
}

QSizeF FlowRow::contentSize(std::optional<qreal> width) const
{
    const qreal maxWidth = width.value_or(std::numeric_limits<qreal>::infinity());
    const QList<Row> found = rows(measures(shownItems()), maxWidth, m_spacing);
    qreal widest = 0;
    for (const Row& row : found)
        widest = std::max(widest, row.width);
    // A given width is returned as it is, even when an item overflows it; without one, the widest
    // row counts.
    return QSizeF(width.value_or(widest), found.last().y + found.last().height);
}
