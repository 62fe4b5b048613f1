#include "notes/NoteView.h"

#include "platform/UrlOpener.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHash>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTextLayout>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>
#include <functional>

namespace {

// The look of a note and whether the text at hand is a quote's, handed down the block tree. The
// look lives in the NoteView, which outlives every block it holds.
struct Ink {
    const NoteLook* look;
    bool secondary;
};

QColor foreground(Ink ink, bool dark)
{
    return ink.secondary ? ink.look->secondaryLabel(dark) : ink.look->label(dark);
}

// A box of blocks or lines. Its preferred size is its children's preferred sizes put together,
// without the height at that width that Qt would lay out for it: the preferred width of wrapped
// text is its width unwrapped, and a long note laid out once more at that width, in every box,
// costs more than all its real layouts. Layouts take heights from heightForWidth.
class Box : public QWidget {
public:
    using QWidget::QWidget;

    QSize sizeHint() const override
    {
        if (layout() == nullptr)
            return QWidget::sizeHint();
        const QMargins margins = contentsMargins();
        return layout()->sizeHint() + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
    }
};

QVBoxLayout* stack(QWidget* owner, int spacing)
{
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

// Runs of text laid out with a QTextLayout: wrapped to the width it is given, or at its ideal
// size. A long note holds hundreds of them, so each is a text layout with format ranges rather
// than a whole text document. Clicks outside a link are left to the parents, so they reach the
// note's tap target.
class NoteText : public QWidget {
public:
    NoteText(InlineText text, const QFont& font, bool wraps, Ink ink)
        : m_text(std::move(text))
        , m_font(font)
        , m_wraps(wraps)
        , m_ink(ink)
    {
        setObjectName(QStringLiteral("noteText"));
        setAccessibleName(plainText(m_text));
        setMouseTracking(true);
        // A fixed vertical policy would cap a wrapped text at its one-line height.
        const QSizePolicy::Policy kind = wraps ? QSizePolicy::Preferred : QSizePolicy::Fixed;
        QSizePolicy policy(kind, kind);
        policy.setHeightForWidth(wraps);
        setSizePolicy(policy);
    }

    // The distance from the top of the widget to the first line's baseline.
    qreal firstBaseline() const
    {
        const QTextLayout& layout = laidOut(textWidth());
        if (layout.lineCount() == 0)
            return contentsMargins().top() + QFontMetricsF(m_font).ascent();
        const QTextLine line = layout.lineAt(0);
        return contentsMargins().top() + line.y() + line.ascent();
    }

    QSize sizeHint() const override
    {
        if (!m_idealSize)
            m_idealSize = m_wraps ? countedSize() : laidOutSize();
        return *m_idealSize + marginSize();
    }

    QSize minimumSizeHint() const override
    {
        if (!m_wraps)
            return sizeHint();
        // Layouts take the real height from heightForWidth; a minimum measured at the narrowest
        // width would hold every parent at the height of that narrow text.
        const int narrow = QFontMetrics(m_font).averageCharWidth() * 4;
        return QSize(narrow + marginSize().width(), sizeHint().height());
    }

    bool hasHeightForWidth() const override { return m_wraps; }

    int heightForWidth(int width) const override
    {
        // Layouts ask again and again for the few widths they try, and every new text width lays
        // the whole text out and shapes it anew.
        const int inner = std::max(1, width - marginSize().width());
        auto known = m_heights.constFind(inner);
        if (known == m_heights.constEnd()) {
            laidOut(inner);
            known = m_heights.insert(inner, int(std::ceil(m_laidHeight)));
        }
        return *known + marginSize().height();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const bool dark = m_ink.look->isDark(palette());
        if (m_builtDark != dark)
            build(dark);
        const QTextLayout& layout = laidOut(textWidth());
        QPainter painter(this);
        painter.setPen(foreground(m_ink, dark));
        layout.draw(&painter, contentsRect().topLeft());
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        m_pressedAnchor = event->button() == Qt::LeftButton ? anchorAt(event->position()) : QString();
        event->setAccepted(!m_pressedAnchor.isEmpty());
    }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (m_pressedAnchor.isEmpty()) {
            event->ignore();
            return;
        }
        if (anchorAt(event->position()) == m_pressedAnchor)
            UrlOpener::open(QUrl(m_pressedAnchor, QUrl::StrictMode));
        m_pressedAnchor.clear();
        event->accept();
    }

    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (anchorAt(event->position()).isEmpty())
            unsetCursor();
        else
            setCursor(Qt::PointingHandCursor);
        event->ignore();
    }

private:
    // The width the text is shown at: its box when it wraps, else unlimited.
    qreal textWidth() const { return m_wraps ? contentsRect().width() : -1; }

    QSize laidOutSize() const
    {
        laidOut(-1);
        return QSize(int(std::ceil(m_laidWidest)), int(std::ceil(m_laidHeight)));
    }

    // Wrapped text takes its height from heightForWidth, and its preferred size is only a hint:
    // counted from its characters and lines rather than laid out, which would shape the whole text
    // once more at a width it is never shown at. No taller than any wrapping of it.
    QSize countedSize() const
    {
        qsizetype lines = 1;
        qsizetype longest = 0;
        qsizetype current = 0;
        for (const InlineRun& run : m_text) {
            for (const QChar c : run.text) {
                if (c == u'\n') {
                    ++lines;
                    current = 0;
                } else {
                    longest = std::max(longest, ++current);
                }
            }
        }
        const QFontMetricsF metrics(m_font);
        return QSize(int(std::ceil(longest * metrics.averageCharWidth())), int(lines * metrics.height()));
    }

    QSize marginSize() const
    {
        const QMargins margins = contentsMargins();
        return QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
    }

    // The lines at a text width (-1: unwrapped, broken only at the text's own line breaks), laid
    // out again only when the width changes.
    const QTextLayout& laidOut(qreal width) const
    {
        if (!m_builtDark)
            build(m_ink.look->isDark(palette()));
        const qreal lineWidth = m_wraps && width >= 0 ? std::max<qreal>(width, 1) : unwrapped;
        if (m_laidAt == lineWidth)
            return m_layout;
        qreal y = 0;
        qreal widest = 0;
        m_layout.beginLayout();
        for (QTextLine line = m_layout.createLine(); line.isValid(); line = m_layout.createLine()) {
            line.setLineWidth(lineWidth);
            line.setPosition(QPointF(0, y));
            y += line.height();
            widest = std::max(widest, line.naturalTextWidth());
        }
        m_layout.endLayout();
        m_laidAt = lineWidth;
        m_laidHeight = y;
        m_laidWidest = widest;
        return m_layout;
    }

    // The text and its runs' formats in the colours of an appearance.
    void build(bool dark) const
    {
        QString text;
        QList<QTextLayout::FormatRange> formats;
        formats.reserve(m_text.size());
        for (const InlineRun& run : m_text) {
            formats.append({int(text.size()), int(run.text.size()), inlineFormat(run, m_font, *m_ink.look, dark)});
            text += run.text;
        }
        // The layout breaks lines at line separators; a line feed is one character either way.
        text.replace(u'\n', QChar::LineSeparator);
        QTextOption option;
        option.setWrapMode(m_wraps ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
        option.setTabStopDistance(QFontMetricsF(m_font).horizontalAdvance(QLatin1Char(' ')) * 4);
        m_layout.setFont(m_font);
        m_layout.setText(text);
        m_layout.setTextOption(option);
        m_layout.setFormats(formats);
        m_formats = std::move(formats);
        m_laidAt.reset();
        m_builtDark = dark;
    }

    QString anchorAt(QPointF position) const
    {
        const QTextLayout& layout = laidOut(textWidth());
        const QPointF point = position - contentsRect().topLeft();
        for (int i = 0; i < layout.lineCount(); ++i) {
            const QTextLine line = layout.lineAt(i);
            if (point.y() < line.y() || point.y() >= line.y() + line.height())
                continue;
            if (point.x() < line.x() || point.x() > line.x() + line.naturalTextWidth())
                return QString();
            const int at = line.xToCursor(point.x(), QTextLine::CursorOnCharacter);
            for (const QTextLayout::FormatRange& range : m_formats) {
                if (range.format.isAnchor() && at >= range.start && at < range.start + range.length)
                    return range.format.anchorHref();
            }
            return QString();
        }
        return QString();
    }

    static constexpr qreal unwrapped = 1e6;

    InlineText m_text;
    QFont m_font;
    bool m_wraps;
    Ink m_ink;
    mutable QTextLayout m_layout;
    mutable QList<QTextLayout::FormatRange> m_formats;
    mutable std::optional<bool> m_builtDark;
    mutable std::optional<qreal> m_laidAt;  // the line width the layout holds lines for
    mutable qreal m_laidHeight = 0;
    mutable qreal m_laidWidest = 0;
    // The text's measures, which a rebuild for the other appearance leaves as they are.
    mutable std::optional<QSize> m_idealSize;
    mutable QHash<int, int> m_heights;  // text width -> text height
    QString m_pressedAnchor;
};

// A horizontal scroller without indicators: as wide as its parent gives it, as high as its
// content, the content at its ideal size on the leading edge. It never scrolls up or down, so a
// mouse's vertical wheel moves it sideways while it can, and then the page around it. An edge
// where the content is cut fades out, so that more is seen to be there.
class HorizontalScroller : public QScrollArea {
public:
    static constexpr qreal fadeWidth = 24;

    explicit HorizontalScroller(QWidget* content)
        : m_fade(new QGraphicsOpacityEffect)
    {
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setAlignment(Qt::AlignLeft | Qt::AlignTop);
        setWidgetResizable(false);
        setWidget(content);
        // QScrollArea turns the content's background on; the fill behind shows through instead.
        content->setAutoFillBackground(false);
        viewport()->setAutoFillBackground(false);
        setAutoFillBackground(false);
        content->resize(content->sizeHint());
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        setFixedHeight(content->height());
        m_fade->setEnabled(false);
        content->setGraphicsEffect(m_fade);
        const auto fade = [this] { showCutEdges(); };
        connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, fade);
        connect(horizontalScrollBar(), &QScrollBar::rangeChanged, this, fade);
    }

    QSize sizeHint() const override { return QSize(widget()->width(), widget()->height()); }
    QSize minimumSizeHint() const override { return QSize(0, widget()->height()); }

protected:
    void wheelEvent(QWheelEvent* event) override
    {
        const QPoint delta = event->angleDelta();
        if (horizontalScrollBar()->maximum() > 0 && delta.x() == 0 && delta.y() != 0) {
            // The bar takes the vertical turn as a sideways one, and leaves the event ignored
            // once it is at its end, so that it goes on to the page.
            QCoreApplication::sendEvent(horizontalScrollBar(), event);
            return;
        }
        QScrollArea::wheelEvent(event);
    }

    void resizeEvent(QResizeEvent* event) override
    {
        QScrollArea::resizeEvent(event);
        showCutEdges();
    }

private:
    void showCutEdges()
    {
        const QScrollBar* bar = horizontalScrollBar();
        const NoteListView::CutEdges cut = NoteListView::cutEdges(bar->value(), bar->maximum());
        if (!cut.leading && !cut.trailing) {
            m_fade->setEnabled(false);
            return;
        }
        // In the content's own coordinates: the part in view runs from the scrolled distance on.
        const qreal left = bar->value();
        const qreal width = std::max(1, viewport()->width());
        const qreal stop = std::min(0.5, fadeWidth / width);
        QLinearGradient mask(left, 0, left + width, 0);
        mask.setColorAt(0, cut.leading ? Qt::transparent : Qt::black);
        mask.setColorAt(stop, Qt::black);
        mask.setColorAt(1 - stop, Qt::black);
        mask.setColorAt(1, cut.trailing ? Qt::transparent : Qt::black);
        m_fade->setOpacityMask(mask);
        m_fade->setEnabled(true);
    }

    QGraphicsOpacityEffect* m_fade;  // owned by the content
};

class CodeBlock : public QWidget {
public:
    CodeBlock(const QString& code, Ink ink)
        : m_look(ink.look)
    {
        setObjectName(QStringLiteral("noteCode"));
        auto* text = new NoteText({InlineRun::plain(code)}, ink.look->code, false, ink);
        text->setContentsMargins(12, 8, 12, 8);
        stack(this, 0)->addWidget(new HorizontalScroller(text));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_look->subtleFill(m_look->isDark(palette())));
        painter.drawRoundedRect(QRectF(rect()), 8, 8);
    }

private:
    const NoteLook* m_look;
};

QWidget* blocksView(const std::vector<NoteBlock>& blocks, Ink ink);

class QuoteBlock : public Box {
public:
    QuoteBlock(const std::vector<NoteBlock>& blocks, const NoteLook* look)
        : m_look(look)
    {
        setObjectName(QStringLiteral("noteQuote"));
        QVBoxLayout* layout = stack(this, 0);
        layout->setContentsMargins(12, 0, 0, 0);
        layout->addWidget(blocksView(blocks, Ink{look, true}));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(QRect(0, 0, 2, height()), m_look->tertiaryLabel(m_look->isDark(palette())));
    }

private:
    const NoteLook* m_look;
};

// The marker column of a list row: a number, a bullet, or a display-only check box, drawn on
// the baseline of the item's first text line.
class ListMarker : public QWidget {
public:
    enum class Kind { text, checked, unchecked };

    ListMarker(Kind kind, const QString& text, Ink ink)
        : m_kind(kind)
        , m_text(text)
        , m_ink(ink)
    {
        setObjectName(QStringLiteral("noteMarker"));
        if (kind == Kind::checked)
            setAccessibleName(QCoreApplication::translate("NoteView", "Checked"));
        else if (kind == Kind::unchecked)
            setAccessibleName(QCoreApplication::translate("NoteView", "Unchecked"));
        else
            setAccessibleName(text);
        const int textWidth = int(std::ceil(NoteListView::markerWidth(ink.look->body, text))) + NoteListView::markerGap;
        setFixedWidth(std::max(20, kind == Kind::text ? textWidth : boxSize()));
        setMinimumHeight(QFontMetrics(ink.look->body).height());
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    }

    void setBaselineSource(const NoteText* source) { m_baselineSource = source; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const bool dark = m_ink.look->isDark(palette());
        const QFont& body = m_ink.look->body;
        const qreal baseline = m_baselineSource != nullptr ? m_baselineSource->firstBaseline() : QFontMetricsF(body).ascent();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (m_kind == Kind::text) {
            painter.setFont(body);
            painter.setPen(foreground(m_ink, dark));
            drawTabular(painter, QPointF(0, baseline));
            return;
        }
        // The circle sits where a symbol set in the text would: centred on the capital height.
        const qreal size = boxSize();
        const qreal centre = baseline - QFontMetricsF(body).capHeight() / 2;
        const QRectF circle(0.5, centre - size / 2 + 0.5, size - 1, size - 1);
        if (m_kind == Kind::unchecked) {
            painter.setPen(QPen(m_ink.look->tertiaryLabel(dark), 1.2));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(circle);
            return;
        }
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_ink.look->accent(dark));
        painter.drawEllipse(circle);
        QPainterPath tick;
        tick.moveTo(circle.left() + size * 0.28, circle.center().y() + size * 0.02);
        tick.lineTo(circle.left() + size * 0.44, circle.center().y() + size * 0.17);
        tick.lineTo(circle.left() + size * 0.72, circle.center().y() - size * 0.16);
        painter.setPen(QPen(Qt::white, size * 0.12, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(tick);
    }

private:
    int boxSize() const { return m_ink.look->checkBoxSize; }

    // Each digit centred in a cell as wide as the widest digit, so numbers of a list line up.
    void drawTabular(QPainter& painter, QPointF origin) const
    {
        const QFontMetricsF metrics(painter.font());
        const qreal cell = NoteListView::markerWidth(painter.font(), QStringLiteral("0"));
        qreal x = origin.x();
        for (const QChar character : m_text) {
            const qreal advance = metrics.horizontalAdvance(character);
            if (character.isDigit()) {
                painter.drawText(QPointF(x + (cell - advance) / 2, origin.y()), QString(character));
                x += cell;
            } else {
                painter.drawText(QPointF(x, origin.y()), QString(character));
                x += advance;
            }
        }
    }

    Kind m_kind;
    QString m_text;
    Ink m_ink;
    const NoteText* m_baselineSource = nullptr;
};

NoteText* wrappedText(InlineText text, const QFont& font, Ink ink)
{
    return new NoteText(std::move(text), font, true, ink);
}

QWidget* listView(const NoteList& list, int depth, Ink ink);

// One item of a list: its marker beside its text and nested lists. Layouts, not widgets: a long
// note has hundreds of items, and every widget costs its making, polishing and painting.
QLayout* listRow(const NoteList& list, qsizetype index, int depth, Ink ink)
{
    const NoteItem& item = list.items[size_t(index)];
    ListMarker* marker = nullptr;
    if (item.box)
        marker = new ListMarker(*item.box ? ListMarker::Kind::checked : ListMarker::Kind::unchecked, QString(), ink);
    else if (list.ordered)
        marker = new ListMarker(ListMarker::Kind::text, QString::number(qint64(list.start) + index) + u'.', ink);
    else
        marker = new ListMarker(ListMarker::Kind::text, depth == 0 ? QStringLiteral("\u2022") : QStringLiteral("\u25E6"), ink);

    auto* chunkStack = new QVBoxLayout;
    chunkStack->setContentsMargins(0, 0, 0, 0);
    chunkStack->setSpacing(2);
    for (const NoteListView::Chunk& chunk : NoteListView::chunks(item.parts)) {
        if (const QStringList* lines = std::get_if<QStringList>(&chunk)) {
            NoteText* text = wrappedText(inlineLines(*lines), ink.look->body, ink);
            if (chunkStack->count() == 0)
                marker->setBaselineSource(text);
            chunkStack->addWidget(text);
        } else {
            chunkStack->addWidget(listView(std::get<NoteList>(chunk), depth + 1, ink));
        }
    }
    chunkStack->addStretch(1);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(marker, 0, Qt::AlignTop);
    row->addLayout(chunkStack, 1);
    return row;
}

QWidget* listView(const NoteList& list, int depth, Ink ink)
{
    auto* view = new Box;
    view->setObjectName(QStringLiteral("noteList"));
    QVBoxLayout* layout = stack(view, 2);
    for (qsizetype index = 0; index < qsizetype(list.items.size()); ++index)
        layout->addLayout(listRow(list, index, depth, ink));
    return view;
}

class TableRule : public QWidget {
public:
    explicit TableRule(const NoteLook* look)
        : m_look(look)
    {
        setObjectName(QStringLiteral("tableRule"));
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter(this).fillRect(rect(), m_look->separator(m_look->isDark(palette())));
    }

private:
    const NoteLook* m_look;
};

Qt::Alignment columnAlignment(NoteTable::Align align)
{
    switch (align) {
    case NoteTable::Align::center:
        return Qt::AlignHCenter | Qt::AlignVCenter;
    case NoteTable::Align::trailing:
        return Qt::AlignRight | Qt::AlignVCenter;
    case NoteTable::Align::leading:
        break;
    }
    return Qt::AlignLeft | Qt::AlignVCenter;
}

QWidget* tableView(const NoteTable& table, Ink ink)
{
    auto* grid = new QWidget;
    auto* layout = new QGridLayout(grid);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    const int columns = int(table.head.size());

    const auto addRow = [&](int gridRow, const QStringList& cells, const QFont& font) {
        for (int column = 0; column < columns; ++column) {
            auto* cell = new NoteText(inlineText(cells[column]), font, false, ink);
            cell->setContentsMargins(column == 0 ? 0 : 10, 6, 10, 6);
            layout->addWidget(cell, gridRow, column, columnAlignment(table.align[column]));
        }
    };

    int gridRow = 0;
    addRow(gridRow++, table.head, ink.look->tableHead);
    layout->addWidget(new TableRule(ink.look), gridRow++, 0, 1, columns);
    for (qsizetype r = 0; r < table.rows.size(); ++r) {
        if (r >= 1)
            layout->addWidget(new TableRule(ink.look), gridRow++, 0, 1, columns);
        addRow(gridRow++, table.rows[r], ink.look->tableCell);
    }

    auto* scroller = new HorizontalScroller(grid);
    scroller->setObjectName(QStringLiteral("noteTable"));
    return scroller;
}

QWidget* blockView(const NoteBlock& block, Ink ink)
{
    if (const auto* heading = std::get_if<NoteBlock::Heading>(&block.value))
        return wrappedText(inlineText(heading->text), ink.look->heading, ink);
    if (const auto* paragraph = std::get_if<NoteBlock::Paragraph>(&block.value))
        return wrappedText(inlineLines(paragraph->lines), ink.look->body, ink);
    if (const auto* code = std::get_if<NoteBlock::Code>(&block.value))
        return new CodeBlock(code->text, ink);
    if (const auto* quote = std::get_if<NoteBlock::Quote>(&block.value))
        return new QuoteBlock(quote->blocks, ink.look);
    if (const auto* list = std::get_if<NoteList>(&block.value))
        return listView(*list, 0, ink);
    return tableView(std::get<NoteTable>(block.value), ink);
}

constexpr int blockSpacing = 6;

QWidget* blocksView(const std::vector<NoteBlock>& blocks, Ink ink)
{
    auto* view = new Box;
    view->setObjectName(QStringLiteral("noteBlocks"));
    QVBoxLayout* layout = stack(view, blockSpacing);
    for (const NoteBlock& block : blocks)
        layout->addWidget(blockView(block, ink));
    return view;
}

// How tall a block is likely to be at a width, counted from its characters and lines: what a
// block stands in with until it is built.
int lineHeight(const QFont& font)
{
    return int(std::ceil(QFontMetricsF(font).height()));
}

int wrappedLines(const QStringList& lines, const QFont& font, int width)
{
    const qreal perLine = std::max<qreal>(1, width / std::max<qreal>(1, QFontMetricsF(font).averageCharWidth()));
    int count = 0;
    for (const QString& line : lines)
        count += std::max(1, int(std::ceil(line.size() / perLine)));
    return count;
}

int estimatedHeight(const std::vector<NoteBlock>& blocks, int width, const NoteLook& look);

int estimatedHeight(const NoteList& list, int width, const NoteLook& look)
{
    constexpr int markerColumn = 20;
    constexpr int itemSpacing = 2;
    int height = 0;
    for (const NoteItem& item : list.items) {
        for (const NoteListView::Chunk& chunk : NoteListView::chunks(item.parts)) {
            if (const QStringList* lines = std::get_if<QStringList>(&chunk))
                height += wrappedLines(*lines, look.body, width - markerColumn) * lineHeight(look.body);
            else
                height += estimatedHeight(std::get<NoteList>(chunk), width - markerColumn, look);
            height += itemSpacing;
        }
    }
    return height;
}

int estimatedHeight(const NoteBlock& block, int width, const NoteLook& look)
{
    if (const auto* heading = std::get_if<NoteBlock::Heading>(&block.value))
        return wrappedLines({heading->text}, look.heading, width) * lineHeight(look.heading);
    if (const auto* paragraph = std::get_if<NoteBlock::Paragraph>(&block.value))
        return wrappedLines(paragraph->lines, look.body, width) * lineHeight(look.body);
    if (const auto* code = std::get_if<NoteBlock::Code>(&block.value))
        return int(code->text.count(u'\n') + 1) * lineHeight(look.code) + 16;
    if (const auto* quote = std::get_if<NoteBlock::Quote>(&block.value))
        return estimatedHeight(quote->blocks, width - 12, look);
    if (const auto* list = std::get_if<NoteList>(&block.value))
        return estimatedHeight(*list, width, look);
    const NoteTable& table = std::get<NoteTable>(block.value);
    const qsizetype rows = qsizetype(table.rows.size()) + 1;
    return int(rows) * (lineHeight(look.tableCell) + 12) + int(rows - 1);
}

int estimatedHeight(const std::vector<NoteBlock>& blocks, int width, const NoteLook& look)
{
    int height = 0;
    for (const NoteBlock& block : blocks)
        height += estimatedHeight(block, width, look) + blockSpacing;
    return std::max(0, height - blockSpacing);
}

// One block of a long note that stands in at its estimated height until it comes near the part
// of the note in view, and is then built once and for good.
class BlockSlot final : public Box {
public:
    // placed: the layout moved or sized it; painted: it was painted standing in.
    BlockSlot(NoteBlock block, Ink ink, std::function<void()> placed, std::function<void()> painted)
        : m_block(std::move(block))
        , m_ink(ink)
        , m_placed(std::move(placed))
        , m_painted(std::move(painted))
    {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    bool built() const { return layout() != nullptr; }

    void build()
    {
        if (built())
            return;
        QWidget* content = blockView(m_block, m_ink);
        stack(this, 0)->addWidget(content);
        // At the width it will have, before it shows: showing lays a widget out at its size.
        content->setGeometry(rect());
        if (isVisible())
            content->show();
        updateGeometry();
    }

    QSize sizeHint() const override
    {
        return built() ? Box::sizeHint() : QSize(0, estimatedHeight(m_block, std::max(width(), 100), *m_ink.look));
    }

    // Asked only while it stands in: once built, layouts ask its layout.
    int heightForWidth(int width) const override
    {
        return built() ? QWidget::heightForWidth(width) : estimatedHeight(m_block, width, *m_ink.look);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!built())
            m_painted();
    }

    void resizeEvent(QResizeEvent* event) override
    {
        Box::resizeEvent(event);
        if (!built())
            m_placed();
    }

    void moveEvent(QMoveEvent* event) override
    {
        Box::moveEvent(event);
        if (!built())
            m_placed();
    }

private:
    NoteBlock m_block;
    Ink m_ink;
    std::function<void()> m_placed;
    std::function<void()> m_painted;
};

} // namespace

NoteView::NoteView(NoteLook look, QWidget* parent)
    : QWidget(parent)
    , m_look(std::move(look))
{
    setObjectName(QStringLiteral("noteView"));
    QVBoxLayout* layout = stack(this, 0);
    layout->addStretch();
    setFont(m_look.body);
}

void NoteView::setNote(const QString& note)
{
    if (m_blocks != nullptr && note == m_note)
        return;
    m_note = note;
    delete m_blocks;
    m_slots.clear();
    std::vector<NoteBlock> blocks = parseBlocks(noteLines(note));
    const Ink ink{&m_look, false};
    if (m_buildsInView) {
        m_blocks = new Box;
        m_blocks->setObjectName(QStringLiteral("noteBlocks"));
        QVBoxLayout* column = stack(m_blocks, blockSpacing);
        for (NoteBlock& block : blocks) {
            // Built as soon as the layout places it near the part in view; one painted still
            // standing in (a scroll got there first) is built on the next turn, not in its paint.
            auto* slot = new BlockSlot(std::move(block), ink, [this] { buildInView(); }, [this] { scheduleBuild(); });
            column->addWidget(slot);
            m_slots.append(slot);
        }
    } else {
        m_blocks = blocksView(blocks, ink);
    }
    static_cast<QVBoxLayout*>(layout())->insertWidget(0, m_blocks);
    updateGeometry();
    buildInView();
}

void NoteView::setBuildsInView(bool inView)
{
    m_buildsInView = inView;
}

void NoteView::scheduleBuild()
{
    if (m_buildScheduled)
        return;
    m_buildScheduled = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_buildScheduled = false;
            buildInView();
        },
        Qt::QueuedConnection);
}

void NoteView::buildInView()
{
    if (m_slots.isEmpty() || !isVisible() || m_building)
        return;
    const QScopedValueRollback building(m_building, true);
    const QRect shown = visibleRegion().boundingRect();
    if (shown.isEmpty())
        return;
    // A screenful on either side as well, so that a scroll mostly finds its blocks ready.
    const QRect near = shown.adjusted(0, -shown.height(), 0, shown.height());
    for (QWidget* slot : std::as_const(m_slots)) {
        // A block the layout has not placed yet has no place to compare.
        if (!slot->testAttribute(Qt::WA_Resized))
            continue;
        if (QRect(slot->mapTo(this, QPoint(0, 0)), slot->size()).intersects(near))
            static_cast<BlockSlot*>(slot)->build();
    }
}

void NoteView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_buildsInView && !m_watchesScroll) {
        // The part in view changes as the scroll area around the note scrolls.
        for (QWidget* above = parentWidget(); above != nullptr; above = above->parentWidget()) {
            if (auto* area = qobject_cast<QAbstractScrollArea*>(above)) {
                connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, &NoteView::buildInView);
                m_watchesScroll = true;
                break;
            }
        }
    }
    buildInView();
}

void NoteView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    buildInView();
}

void NoteView::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    buildInView();
}

QSize NoteView::sizeHint() const
{
    const QMargins margins = contentsMargins();
    return layout()->sizeHint() + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

void NoteView::mousePressEvent(QMouseEvent* event)
{
    m_pressed = event->button() == Qt::LeftButton;
    event->setAccepted(m_pressed);
}

void NoteView::mouseReleaseEvent(QMouseEvent* event)
{
    const bool tap = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    event->accept();
    if (tap)
        Q_EMIT tapped();
}

namespace NoteListView {

qreal markerWidth(const QFont& font, const QString& text)
{
    const QFontMetricsF metrics(font);
    qreal digit = 0;
    for (const QChar character : QStringLiteral("0123456789"))
        digit = std::max(digit, metrics.horizontalAdvance(character));
    qreal width = 0;
    for (const QChar character : text)
        width += character.isDigit() ? digit : metrics.horizontalAdvance(character);
    return width;
}

CutEdges cutEdges(int value, int maximum)
{
    return CutEdges{value > 0, value < maximum};
}

std::vector<Chunk> chunks(const std::vector<NoteItem::Part>& parts)
{
    std::vector<Chunk> result;
    for (const NoteItem::Part& part : parts) {
        if (const QString* line = std::get_if<QString>(&part)) {
            if (!result.empty() && std::holds_alternative<QStringList>(result.back()))
                std::get<QStringList>(result.back()).append(*line);
            else
                result.emplace_back(QStringList{*line});
        } else {
            result.emplace_back(std::get<NoteList>(part));
        }
    }
    return result;
}

} // namespace NoteListView
