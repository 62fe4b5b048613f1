#pragma once

#include <QLayout>
#include <QList>
#include <QSizeF>
#include <functional>
#include <optional>

// Places its items from left to right and starts a new row whenever the next item would overflow
// the width, so that any number of items of any width fit a narrow column. The gap between
// neighbours and between rows is the same. It keeps no cache: every pass works the rows out afresh.
class FlowRow final : public QLayout {
public:
    struct Row {
        QList<int> items;  // positions of the row's items among the layout's items, in order
        qreal width = 0;   // the items' widths plus one spacing between each two neighbours
        qreal y = 0;       // the row's top, from the top of the layout
        qreal height = 0;  // the tallest item's height

        bool operator==(const Row&) const = default;
    };

    // An item's size: its ideal size when given no width, else its size when offered that width.
    using Measure = std::function<QSizeF(std::optional<qreal> width)>;

    // The line breaking that both the size and the placement use. An item wider than maxWidth is
    // measured again at maxWidth. A new row starts only when the current one holds an item and the
    // next one would end beyond maxWidth: an item that just reaches it stays, and an item still too
    // wide stands alone on its row and overflows it. Never empty.
    static QList<Row> rows(const QList<Measure>& items, qreal maxWidth, qreal spacing);

    explicit FlowRow(int spacing, QWidget* parent = nullptr);
    ~FlowRow() override;

    int flowSpacing() const { return m_spacing; }

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    // The items that take part (hidden widgets do not), with how to measure each.
    QList<QLayoutItem*> shownItems() const;
    static QList<Measure> measures(const QList<QLayoutItem*>& items);
    // The size the items need within a width (none: as wide as they like).
    QSizeF contentSize(std::optional<qreal> width) const;

    QList<QLayoutItem*> m_items;
    int m_spacing;
};
