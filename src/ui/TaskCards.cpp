/*
 * Measures, lays out, paints and hit-tests list rows as cards in a centred column. The functions
 * in Cards lead from a row's rectangle to its card, its content and its parts; painting, editor
 * placement and link lookup share them, so a thing is found where it was drawn. TaskCards keeps
 * two caches by row id that its const methods fill: m_heights for row heights and m_texts for
 * laid-out task text. A task row reports an estimated height until measure() has stored the real
 * one. A draft title, while set, stands in for its row's own title in sizing and painting.
 */
#include "ui/TaskCards.h"

#include "notes/Note.h"
#include "ui/Symbols.h"
#include "ui/TaskRowModel.h"
#include "ui/TaskRowText.h"

#include <QAbstractItemView>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <algorithm>
#include <vector>

namespace Cards {

// A row 1000 wide gives a column of 680 starting at 160; a row 300 wide gives 260 starting at 20.
// Under 40 the width stops at 0 instead of going negative.
QRect columnRect(const QRect& row)
{
    const int width = std::clamp(row.width() - 2 * Style::columnPadding, 0, Style::columnMaxWidth);
    const int x = row.x() + (row.width() - width) / 2;
    return QRect(x, row.y(), width, row.height());
}

// The gap below a card is part of its last row: a last row 62 high holds a card of 50.
// cardRowHeight() adds the same gap, so both have to be given the same last, or the card comes out
// 12 too short or too tall. The content box is narrower than the card but just as high, so parts
// centred in it are centred on the card.
CardGeometry cardGeometry(const QRect& row, bool first, bool last, Style::CardInsets insets)
{
    CardGeometry geometry;
    geometry.card = columnRect(row).adjusted(0, 0, 0, last ? -Style::cardGap : 0);
    geometry.topRadius = first ? Style::cardRadius : 0;
    geometry.bottomRadius = last ? Style::cardRadius : 0;
    geometry.content = geometry.card.adjusted(insets.leading, 0, -Style::cardTrailingPadding, 0);
    // QRect::right() is the last pixel inside, so the added 1 makes x2 an exclusive end: a card
    // 680 wide at x = 0 with an inset of 50 has its hairline from 50 to 680.
    if (!last) {
        // The hairline lies on the card's last pixel row, so the next card row starts clean.
        geometry.divider = Divider{geometry.card.left() + insets.dividerInset, geometry.card.right() + 1,
                                   geometry.card.bottom()};
    }
    return geometry;
}

int cardRowHeight(int contentHeight, bool last)
{
    // The minimum applies to the card, before the gap: no content gives 50, or 62 for a last row.
    return std::max(Style::cardMinHeight, contentHeight) + (last ? Style::cardGap : 0);
}

// Splits a task row's content into the circle, the larger area that takes its clicks, and the
// text. Text starts after the click area, not after the drawn circle, so the two never overlap.
TaskParts taskParts(const QRect& content)
{
    TaskParts parts;
    // Taking the larger of the two keeps the circle inside its click area whichever constant is
    // changed.
    const int side = std::max(circleSize, circleTarget);
    parts.circleHit = QRect(content.left(), content.top() + (content.height() - side) / 2, side, side);
    parts.circle = QRect(parts.circleHit.left() + (side - circleSize) / 2,
                         parts.circleHit.top() + (side - circleSize) / 2, circleSize, circleSize);
    const int textLeft = parts.circleHit.right() + 1 + rowSpacing;
    parts.text = QRect(textLeft, content.top(), std::max(0, content.right() + 1 - textLeft), content.height());
    return parts;
}

// Follows the scheme of taskParts(). The field takes the full height of the row;
// updateEditorGeometry() centres the editor in it.
AddFieldParts addFieldParts(const QRect& content)
{
    AddFieldParts parts;
    parts.plus = QRect(content.left(), content.top() + (content.height() - plusWidth) / 2, plusWidth, plusWidth);
    const int fieldLeft = parts.plus.right() + 1 + rowSpacing;
    parts.field = QRect(fieldLeft, content.top(), std::max(0, content.right() + 1 - fieldLeft), content.height());
    return parts;
}

// Works from the right edge inwards: chevron, add button, count, and the name gets what is left. A
// countWidth of 0 means no count, and the name then reaches up to the add button's margin.
ListHeaderParts listHeaderParts(const QRect& content, int countWidth)
{
    ListHeaderParts parts;
    // The box covers right - width to right - 1, so exactly listHeaderSpacing pixels stay free
    // before next.
    const auto leftOf = [&](const QRect& next, int width, int height) {
        const int right = next.left() - listHeaderSpacing;
        return QRect(right - width, content.top() + (content.height() - height) / 2, width, height);
    };
    parts.chevron = QRect(content.right() + 1 - listHeaderChevronWidth, content.top(), listHeaderChevronWidth,
                          content.height());
    parts.add = leftOf(parts.chevron, listHeaderAddSide, listHeaderAddSide);
    QRect trailing = parts.add;
    if (countWidth > 0) {
        parts.count = leftOf(parts.add, countWidth, content.height());
        trailing = parts.count;
    }
    // In a narrow list this can fall left of the content, so the name's width stops at 0.
    const int nameRight = trailing.left() - listHeaderSpacing - listHeaderMinimumSpace - listHeaderSpacing;
    parts.name = QRect(content.left(), content.top(), std::max(0, nameRight - content.left()), content.height());
    return parts;
}

ListHeaderParts listHeaderParts(const ListRow& row, const QRect& rowRect)
{
    const CardGeometry card = cardGeometry(rowRect, row.first, row.last, Style::headerCardInsets);
    const QString count = row.detail.value_or(QString());
    // Has to be the font paintListHeader() draws the count with, or the count would not fit its
    // box.
    const int countWidth = count.isEmpty() ? 0 : QFontMetrics(Style::subheadlineFont()).horizontalAdvance(count);
    return listHeaderParts(card.content, countWidth);
}

NewListParts newListParts(const QRect& content)
{
    NewListParts parts;
    parts.plus = QRect(content.left(), content.top() + (content.height() - newListPlusSide) / 2, newListPlusSide,
                       newListPlusSide);
    const int fieldLeft = parts.plus.right() + 1 + rowSpacing;
    parts.field = QRect(fieldLeft, content.top(), std::max(0, content.right() + 1 - fieldLeft), content.height());
    return parts;
}

// Gives the lines as shown and, for each, the offset in text where it starts; linePieces() needs
// these to match links to lines, so both lists have to stay the same length. No width or no lines
// allowed gives an empty block that still knows its line height. Otherwise there is at least one
// line, even for an empty text.
TextBlock layoutText(const QString& text, const QFont& font, int width, int maxLines)
{
    const QFontMetrics metrics(font);
    TextBlock block;
    block.lineHeight = metrics.lineSpacing();
    if (width <= 0 || maxLines <= 0)
        return block;
    // Most titles fit on one line; measuring them is much cheaper than laying them out.
    if (metrics.horizontalAdvance(text) <= width) {
        block.lines.append(text);
        block.starts.append(0);
        return block;
    }
    QTextLayout layout(text, font);
    QTextOption option;
    // A word longer than the width is broken inside instead of running out of the column.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        const qsizetype start = line.textStart();
        // With maxLines 2 the first pass sees 0 + 1 and goes on; the second sees 1 + 1 and stops
        // here.
        if (block.lines.size() + 1 == maxLines) {
            // The last line allowed holds the rest of the text, elided.
            block.lines.append(metrics.elidedText(text.mid(start), Qt::ElideRight, width));
            block.starts.append(start);
            break;
        }
        QString shown = text.mid(start, line.textLength());
        // Only the shown text loses its trailing spaces. The starts still count them, so the next
        // line keeps its true offset.
        while (!shown.isEmpty() && shown.back().isSpace())
            shown.chop(1);
        block.lines.append(shown);
        block.starts.append(start);
    }
    layout.endLayout();
    if (block.lines.isEmpty()) {
        block.lines.append(QString());
        block.starts.append(0);
    }
    return block;
}

// The title is laid out from the plain text of its runs, so the line starts count the same
// characters as the runs do. An empty subtitle leaves the optional unset, and then none is
// painted.
TaskText taskText(const ListRow& row, int textWidth)
{
    TaskText text;
    text.runs = shownTitle(row.task->title);
    text.title = layoutText(plainText(text.runs), Style::rowTitleFont(), textWidth, titleLines);
    const QString subtitle = rowSubtitle(*row.task, row.showList);
    if (!subtitle.isEmpty())
        text.subtitle = layoutText(subtitle, Style::rowSubtitleFont(), textWidth, 1);
    return text;
}

// This also decides which rows are cards at all: nullopt sends paint() to its branch for loose
// text. A new card kind missing here falls into the default and is drawn without a card.
std::optional<Style::CardInsets> cardInsets(const ListRow& row)
{
    switch (row.kind) {
    case ListRow::Kind::task:
    case ListRow::Kind::addField:
        return Style::taskCardInsets;
    case ListRow::Kind::listHeader:
    case ListRow::Kind::cardText:
    case ListRow::Kind::newList:
        return Style::headerCardInsets;
    default:
        return std::nullopt;
    }
}

namespace {

// rowHeight() and paint() both take the font from here, so a change reaches measuring and drawing
// together.
QFont sectionHeaderFont()
{
    return Style::systemFont(Style::bodySize, QFont::DemiBold);
}

QFont footnoteFont()
{
    return Style::systemFont(Style::footnoteSize);
}

QFont listHeaderFont()
{
    return Style::systemFont(Style::rowTitleSize, QFont::DemiBold);
}

// The leading inset of text outside the cards, level with the header cards' text.
constexpr int looseTextInset = Style::headerCardInsets.leading;

// One line of a title cut where its links begin and end.
struct Piece {
    QString text;
    QUrl link;
};

// runStart and runEnd count in the whole title, at counts within the line, and start converts
// between them. Take the runs "See " and "docs now" with a line starting at 4: the first run ends
// at 4, which is not past 4 + 0, and is skipped; the second ends at 12, and 12 - 4 = 8 covers the
// line, which becomes one piece.
QList<Piece> linePieces(const TextBlock& block, const InlineText& runs, qsizetype line)
{
    QList<Piece> pieces;
    const QString& text = block.lines[line];
    const qsizetype start = block.starts[line];
    qsizetype runStart = 0;
    qsizetype at = 0;  // within the line
    // Has to go by reference: the last run is recognised by its address.
    for (const InlineRun& run : runs) {
        const qsizetype runEnd = runStart + run.text.size();
        if (runEnd > start + at && at < text.size()) {
            // An elided line ends in "…", which goes with the run it cuts into.
            const qsizetype end = runEnd - start >= text.size() || &run == &runs.last() ? text.size() : runEnd - start;
            pieces.append(Piece{text.mid(at, end - at), run.link});
            at = end;
        }
        runStart = runEnd;
    }
    // A title without runs gets here: its text becomes one piece without a link. The pieces thus
    // add up to the whole line, which linkAt() relies on when it sums their widths.
    if (at < text.size())
        pieces.append(Piece{text.mid(at), QUrl()});
    return pieces;
}

// The baseline of a line drawn in a box of the block's line height, centred as AlignVCenter does.
int baseline(const QFontMetrics& metrics, int top, int lineHeight)
{
    // Needed where text is drawn from a point, which Qt takes as the baseline. With top 100, line
    // height 20, font height 18 and ascent 14 it is 100 + 1 + 14 = 115.
    return top + (lineHeight - metrics.height()) / 2 + metrics.ascent();
}

// A task's text together with where its title starts, so paintTitle() and linkAt() find each line
// at the same place.
struct PlacedTitle {
    TaskText text;
    QPoint topLeft;  // of the title's first line
    int width = 0;
};

// known: the row's text already laid out in the width of its text, if at hand.
PlacedTitle placeTitle(const ListRow& row, const CardGeometry& card, const TaskText* known = nullptr)
{
    const TaskParts parts = taskParts(card.content);
    PlacedTitle placed{known ? *known : taskText(row, parts.text.width()), {}, parts.text.width()};
    // Title and subtitle are centred as one block, so a subtitle moves the title up. titleRect()
    // repeats this sum and has to change with it.
    placed.topLeft = QPoint(parts.text.left(), parts.text.top() + (parts.text.height() - placed.text.height()) / 2);
    return placed;
}

int taskRowHeight(const TaskText& text, bool last)
{
    return cardRowHeight(textPadding + text.height() + textPadding, last);
}

// Runs the real geometry on a made-up row, so measuring uses the width that painting will. The
// row's height and its first and last flags do not affect the width. A row 1000 wide has a content
// of 680 - 8 - 12 = 660, less the circle's area and the spacing.
int taskTextWidth(int rowWidth)
{
    const CardGeometry card = cardGeometry(QRect(0, 0, rowWidth, Style::cardMinHeight), false, false,
                                           Style::taskCardInsets);
    return taskParts(card.content).text.width();
}

struct HeadingText {
    TextBlock title;
    std::optional<TextBlock> subtitle;

    int height() const
    {
        return title.height() + (subtitle ? Style::headingLineSpacing + subtitle->height() : 0);
    }
};

// The subtitle gets one line and is elided beyond it; the title may take two.
HeadingText headingText(const ListRow& row, int columnWidth)
{
    HeadingText text;
    text.title = layoutText(row.text, Style::headingTitleFont(), columnWidth, Style::headingTitleLines);
    if (row.detail)
        text.subtitle = layoutText(*row.detail, Style::headingSubtitleFont(), columnWidth, 1);
    return text;
}

int singleLine(const QFont& font)
{
    return QFontMetrics(font).lineSpacing();
}

} // namespace

// The counterpart of TaskCards::paint(): each kind's height is built from the fonts, insets and
// paddings its painting uses, so a change to one has to be made in the other. Nothing is cached
// here; a task's text is laid out anew for each call.
int rowHeight(const ListRow& row, int rowWidth)
{
    const int columnWidth = columnRect(QRect(0, 0, rowWidth, 1)).width();
    switch (row.kind) {
    case ListRow::Kind::heading:
        return headingText(row, columnWidth).height() + Style::headingBottomPadding;
    case ListRow::Kind::task:
        return taskRowHeight(taskText(row, taskTextWidth(rowWidth)), row.last);
    case ListRow::Kind::addField:
    case ListRow::Kind::newList:
        // There is no text to measure, so the card minimum decides: 50, or 62 for a last row.
        return cardRowHeight(0, row.last);
    case ListRow::Kind::listHeader:
        return cardRowHeight(singleLine(listHeaderFont()), row.last);
    case ListRow::Kind::cardText:
        return cardRowHeight(singleLine(Style::subheadlineFont()), row.last);
    case ListRow::Kind::sectionHeader:
        return headerTopPadding + singleLine(sectionHeaderFont()) + headerBottomPadding;
    case ListRow::Kind::doneHeader:
        return headerTopPadding + singleLine(Style::rowTitleFont()) + headerBottomPadding;
    case ListRow::Kind::footer:
        // The limit of 4 lines and the inset on both sides have to match the footer in paint(), or
        // the text is cut or leaves an empty strip.
        return footerTopPadding
            + layoutText(row.text, Style::bodyFont(), columnWidth - 2 * looseTextInset, 4).height()
            + footerBottomPadding;
    case ListRow::Kind::loadMore:
        return buttonHeight;
    case ListRow::Kind::footerButton:
        return footerTopPadding + singleLine(footnoteFont()) + footerBottomPadding;
    }
    return 0;
}

// Counts one title line and lays out no text, so it is cheap enough to ask for each row of a long
// list. A title that wraps comes out taller than this, and measure() then corrects it. The two
// line heights are taken once, on the first call.
int estimatedTaskHeight(const ListRow& row)
{
    static const int title = singleLine(Style::rowTitleFont());
    static const int subtitle = singleLine(Style::rowSubtitleFont());
    // Whether a note gives a preview is not worked out here: that is what measuring is for.
    const bool hasSubtitle = (row.showList && row.task->list && !row.task->list->isEmpty())
        || (row.task->note && !row.task->note->isEmpty());
    return cardRowHeight(textPadding + title + (hasSubtitle ? lineSpacing + subtitle : 0) + textPadding, row.last);
}

// Finds the line from the height of the point and then walks its pieces, adding widths from the
// left as paintTitle() does. Only the title is searched; a point on the subtitle or the circle
// gives none.
std::optional<QUrl> linkAt(const ListRow& row, const QRect& rowRect, const QPoint& point)
{
    if (row.kind != ListRow::Kind::task)
        return std::nullopt;
    const PlacedTitle placed = placeTitle(row, cardGeometry(rowRect, row.first, row.last, Style::taskCardInsets));
    const TextBlock& block = placed.text.title;
    // Division rounds towards zero, so a point 5 above the title gives -5 / 20 = 0, the first
    // line. The test below therefore compares y itself as well. The check on lineHeight keeps a
    // zero from being divided by.
    const qsizetype line = block.lineHeight > 0 ? (point.y() - placed.topLeft.y()) / block.lineHeight : -1;
    if (point.y() < placed.topLeft.y() || line < 0 || line >= block.lines.size())
        return std::nullopt;
    const QFontMetrics metrics(Style::rowTitleFont());
    int x = placed.topLeft.x();
    for (const Piece& piece : linePieces(block, placed.text.runs, line)) {
        const int advance = metrics.horizontalAdvance(piece.text);
        // The range is half open: the pixel where two pieces meet belongs to the right one. A hit
        // on plain text ends the search with no link.
        if (point.x() >= x && point.x() < x + advance)
            return piece.link.isEmpty() ? std::nullopt : std::optional<QUrl>(piece.link);
        x += advance;
    }
    return std::nullopt;
}

// Covers the title's lines without the subtitle, though the subtitle counts in the centring. It
// has to give the same top as placeTitle(), or the rename field would sit beside the title it
// replaces.
QRect titleRect(const ListRow& row, const QRect& rowRect)
{
    const CardGeometry card = cardGeometry(rowRect, row.first, row.last, Style::taskCardInsets);
    const QRect text = taskParts(card.content).text;
    const TaskText block = taskText(row, text.width());
    const int top = text.top() + (text.height() - block.height()) / 2;
    return QRect(text.left(), top, text.width(), block.title.height());
}

} // namespace Cards

namespace {

using namespace Cards;

// A rectangle whose top corners, bottom corners or both are rounded.
QPainterPath cardPath(const QRectF& rect, qreal top, qreal bottom)
{
    QPainterPath path;
    path.moveTo(rect.left() + top, rect.top());
    path.lineTo(rect.right() - top, rect.top());
    if (top > 0)
        path.arcTo(QRectF(rect.right() - 2 * top, rect.top(), 2 * top, 2 * top), 90, -90);
    path.lineTo(rect.right(), rect.bottom() - bottom);
    if (bottom > 0)
        path.arcTo(QRectF(rect.right() - 2 * bottom, rect.bottom() - 2 * bottom, 2 * bottom, 2 * bottom), 0, -90);
    path.lineTo(rect.left() + bottom, rect.bottom());
    if (bottom > 0)
        path.arcTo(QRectF(rect.left(), rect.bottom() - 2 * bottom, 2 * bottom, 2 * bottom), 270, -90);
    path.lineTo(rect.left(), rect.top() + top);
    if (top > 0)
        path.arcTo(QRectF(rect.left(), rect.top(), 2 * top, 2 * top), 180, -90);
    path.closeSubpath();
    return path;
}

// The lines come wrapped and elided from layoutText(), so each is drawn on its own and spaced by
// the line height it was measured with.
void paintLines(QPainter& painter, const TextBlock& block, const QFont& font, const QColor& color, QPoint topLeft,
                int width, bool strikeOut = false)
{
    QFont drawn = font;
    drawn.setStrikeOut(strikeOut);
    painter.setFont(drawn);
    painter.setPen(color);
    int y = topLeft.y();
    for (const QString& line : block.lines) {
        painter.drawText(QRect(topLeft.x(), y, width, block.lineHeight), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += block.lineHeight;
    }
}

void drawCircle(QPainter& painter, const QRectF& box, bool done, const QColor& ring, const QColor& fill)
{
    if (!done) {
        painter.setPen(QPen(ring, 1.3));
        painter.setBrush(Qt::NoBrush);
        // Half the pen is 0.65, so pulling the ring in by 0.75 keeps the stroke within the box.
        // The disc of a done task has no pen and fills the box whole.
        painter.drawEllipse(box.adjusted(0.75, 0.75, -0.75, -0.75));
        return;
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawEllipse(box);
    const qreal s = box.width();
    QPainterPath check;
    // The tick's points are fractions of the box's width, so it grows with the circle: 20 wide, it
    // starts at 5.6 across and 10.4 down.
    check.moveTo(box.left() + s * 0.28, box.top() + s * 0.52);
    check.lineTo(box.left() + s * 0.44, box.top() + s * 0.67);
    check.lineTo(box.left() + s * 0.72, box.top() + s * 0.36);
    painter.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(check);
}

// The circle of one look at one pixel density, drawn once: stroking the ring for every row is the
// dearest shape of a row, and the raster engine hands its spans to worker threads.
const QImage& circlePicture(QSize size, bool done, const QColor& ring, const QColor& fill, qreal pixelRatio)
{
    // The fields before the image are the key. Something new that changes how the circle looks has
    // to join them and the comparison below, or an old picture would be returned.
    struct Picture {
        QSize size;
        bool done = false;
        QRgb ring = 0;
        QRgb fill = 0;
        qreal pixelRatio = 1;
        QImage image;
    };
    // The returned reference points into this list. A later call may grow or clear it, so the
    // picture has to be used before the next one is asked for.
    static std::vector<Picture> pictures;
    for (const Picture& picture : pictures) {
        if (picture.size == size && picture.done == done && picture.ring == ring.rgba() && picture.fill == fill.rgba()
            && picture.pixelRatio == pixelRatio)
            return picture.image;
    }
    // A few looks at most are in use at once: light and dark, open and done.
    if (pictures.size() >= 16)
        pictures.clear();
    // At a ratio of 2 a circle of 20 x 20 gets 40 x 40 pixels, and drawing below still goes by the
    // logical size.
    QImage image(size * pixelRatio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(pixelRatio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    drawCircle(painter, QRectF(QPointF(0, 0), QSizeF(size)), done, ring, fill);
    // Ends before the image is moved into the list, as a painter must not be active on an image
    // that goes away.
    painter.end();
    pictures.push_back(Picture{size, done, ring.rgba(), fill.rgba(), pixelRatio, std::move(image)});
    return pictures.back().image;
}

void paintCircle(QPainter& painter, const QRect& box, bool done, bool dark)
{
    const QColor ring = Palette::tertiaryLabel(dark);
    const QColor fill = SystemColor::accent(dark);
    const QTransform& transform = painter.deviceTransform();
    // The picture stands for the shape only where it lands on whole device pixels.
    const QPointF origin = transform.map(QPointF(box.topLeft()));
    // A painter that has no device counts as one pixel per unit.
    const qreal pixelRatio = painter.device() ? painter.device()->devicePixelRatio() : 1;
    // The stored picture fits if the painter scales by just the pixel ratio, does not turn, and
    // puts the corner on a whole pixel. At a ratio of 1.5 a box at x = 21 lands on 31.5; copied
    // there the picture would blur or shift, so the shape is drawn instead.
    if (transform.type() > QTransform::TxScale || transform.m11() != pixelRatio || transform.m22() != pixelRatio
        || origin != origin.toPoint()) {
        drawCircle(painter, QRectF(box), done, ring, fill);
        return;
    }
    painter.drawImage(box.topLeft(), circlePicture(box.size(), done, ring, fill, pixelRatio));
}

void paintPlus(QPainter& painter, const QRect& box, bool dark)
{
    const QPointF centre = QRectF(box).center();
    // 15 * 0.4 = 6, so the plus is 12 across, not counting its round ends.
    const qreal arm = Style::rowTitleSize * 0.4;
    painter.setPen(QPen(Palette::tertiaryLabel(dark), 1.8, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(centre.x() - arm, centre.y()), QPointF(centre.x() + arm, centre.y()));
    painter.drawLine(QPointF(centre.x(), centre.y() - arm), QPointF(centre.x(), centre.y() + arm));
}

// The card colour is laid down first and the tint over it. The tint is mostly transparent, so
// without the card colour below it the page would show through.
void paintCard(QPainter& painter, const CardGeometry& card, bool selected, bool dark)
{
    if (card.topRadius == 0 && card.bottomRadius == 0) {
        // A card's middle rows are plain rectangles on whole pixels: filled as such, not as paths.
        painter.fillRect(card.card, Palette::card(dark));
        if (selected)
            painter.fillRect(card.card, Style::selectedTint(dark));
    } else {
        const QPainterPath shape = cardPath(QRectF(card.card), card.topRadius, card.bottomRadius);
        painter.fillPath(shape, Palette::card(dark));
        if (selected)
            painter.fillPath(shape, Style::selectedTint(dark));
    }
    if (!card.divider)
        return;
    const QColor separator = SystemColor::separator(dark);
    const QTransform& transform = painter.deviceTransform();
    const QPointF origin = transform.map(QPointF(0, 0));
    // Takes moves alone, unlike the test in paintCircle(): a scaled painter, a pixel ratio of 2
    // included, goes on to the drawn line below.
    if (transform.type() <= QTransform::TxTranslate && origin == origin.toPoint()) {
        // On whole device pixels the hairline covers one row of them, and its ends half a pixel
        // more each, as the line drawn below: filled as rectangles, not blended pixel by pixel.
        QColor half = separator;
        // Halves the alpha in whole numbers: 100 gives (12800 + 127) / 255 = 50.
        half.setAlpha((separator.alpha() * 128 + 127) / 255);
        const Divider& line = *card.divider;
        painter.fillRect(QRect(line.x1, line.y, line.x2 - line.x1, 1), separator);
        painter.fillRect(QRect(line.x1 - 1, line.y, 1, 1), half);
        painter.fillRect(QRect(line.x2, line.y, 1, 1), half);
        return;
    }
    // A pen of width 0 stays one device pixel wide at any scale.
    painter.setPen(QPen(separator, 0));
    painter.drawLine(QPointF(card.divider->x1, card.divider->y + 0.5), QPointF(card.divider->x2, card.divider->y + 0.5));
}

// The title in its colour, its links in the accent colour; a done task's struck through.
void paintTitle(QPainter& painter, const PlacedTitle& placed, bool done, bool dark)
{
    QFont font = Style::rowTitleFont();
    font.setStrikeOut(done);
    painter.setFont(font);
    const QFontMetrics metrics(font);
    const QColor color = done ? SystemColor::secondaryLabel(dark) : Palette::label(dark);
    const TextBlock& block = placed.text.title;
    painter.save();
    // Pieces are drawn from a point, with no box to hold them, so the clip keeps them within the
    // title's area. Intersecting keeps the clip the painter already had.
    painter.setClipRect(QRect(placed.topLeft, QSize(placed.width, block.height())), Qt::IntersectClip);
    for (qsizetype line = 0; line < block.lines.size(); ++line) {
        const int y = baseline(metrics, placed.topLeft.y() + int(line) * block.lineHeight, block.lineHeight);
        int x = placed.topLeft.x();
        const QList<Piece> pieces = linePieces(block, placed.text.runs, line);
        for (const Piece& piece : pieces) {
            // Links keep the accent colour in a done task too; just the text around them turns
            // secondary.
            painter.setPen(piece.link.isEmpty() ? color : SystemColor::accent(dark));
            painter.drawText(QPoint(x, y), piece.text);
            // Measuring a piece shapes its text again: the last one's end is never needed.
            if (&piece != &pieces.last())
                x += metrics.horizontalAdvance(piece.text);
        }
    }
    painter.restore();
}

// Renaming leaves out the title alone, as the field covers it; the circle and the subtitle stay in
// view. The text has to be laid out in the width this card gives, since it is placed here without
// a check.
void paintTask(QPainter& painter, const ListRow& row, const CardGeometry& card, bool dark, bool renaming,
               const TaskText& text)
{
    paintCircle(painter, taskParts(card.content).circle, row.task->done, dark);
    const PlacedTitle placed = placeTitle(row, card, &text);
    if (!renaming)
        paintTitle(painter, placed, row.task->done, dark);
    if (placed.text.subtitle) {
        paintLines(painter, *placed.text.subtitle, Style::rowSubtitleFont(), SystemColor::secondaryLabel(dark),
                   placed.topLeft + QPoint(0, placed.text.title.height() + lineSpacing), placed.width);
    }
}

void paintListHeader(QPainter& painter, const ListRow& row, const QRect& rowRect, bool dark)
{
    const QString count = row.detail.value_or(QString());
    const ListHeaderParts parts = listHeaderParts(row, rowRect);
    if (!count.isEmpty()) {
        painter.setFont(Style::subheadlineFont());
        painter.setPen(SystemColor::secondaryLabel(dark));
        painter.drawText(parts.count, Qt::AlignRight | Qt::AlignVCenter, count);
    }
    // The plus at the subheadline's size, the chevron at the footnote's, as their text styles draw them.
    const QPointF addCentre = QRectF(parts.add).center();
    // Both symbols are drawn smaller than the boxes they are centred in, 11 for the plus and 10
    // for the chevron, so the boxes can be larger targets than the drawing.
    const qreal plus = Style::subheadlineSize;
    paintSymbol(painter, Symbol::plus, QRectF(addCentre.x() - plus / 2, addCentre.y() - plus / 2, plus, plus),
                SystemColor::secondaryLabel(dark));
    const QPointF chevronCentre = QRectF(parts.chevron).center();
    const qreal chevron = Style::subheadlineSize - 1;
    paintSymbol(painter, row.collapsed ? Symbol::chevronRight : Symbol::chevronDown,
                QRectF(chevronCentre.x() - chevron / 2, chevronCentre.y() - chevron / 2, chevron, chevron),
                Palette::tertiaryLabel(dark));
    const QFont nameFont = listHeaderFont();
    painter.setFont(nameFont);
    painter.setPen(Palette::label(dark));
    painter.drawText(parts.name, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(nameFont).elidedText(row.text, Qt::ElideRight, parts.name.width()));
}

// Draws one elided line with the same inset at both sides. The caller passes top and height, so
// padding in the row's rectangle stays out of the vertical centring.
void paintLooseLine(QPainter& painter, const QRect& column, const QFont& font, const QColor& color,
                    const QString& text, int top, int height)
{
    painter.setFont(font);
    painter.setPen(color);
    const QRect box(column.left() + looseTextInset, top, column.width() - 2 * looseTextInset, height);
    painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, QFontMetrics(font).elidedText(text, Qt::ElideRight, box.width()));
}

} // namespace

void TaskCards::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* model = qobject_cast<const TaskRowModel*>(index.model());
    // Declared out here because row may point to it, so it has to live as long as row is used.
    ListRow drafted;
    const ListRow* row = model ? withDraft(model->rowAt(index), drafted) : nullptr;
    if (!row)
        return;
    const bool dark = Style::isDark(option.palette);
    const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
    // A row that carries a text field leaves its text to the field.
    const bool hasEditor = view && view->indexWidget(index);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // The list has laid the page colour under all its rows already.
    const QRect column = columnRect(option.rect);

    // Card rows are finished within this branch. It returns early, so it has to restore the
    // painter itself.
    if (const auto insets = cardInsets(*row)) {
        const CardGeometry card = cardGeometry(option.rect, row->first, row->last, *insets);
        paintCard(*painter, card, option.state.testFlag(QStyle::State_Selected), dark);
        switch (row->kind) {
        case ListRow::Kind::task:
            // The width comes from the same geometry as taskTextWidth(), so text laid out by
            // measure() is found in the cache and not laid out a second time.
            paintTask(*painter, *row, card, dark, hasEditor, textOf(*row, taskParts(card.content).text.width()));
            break;
        case ListRow::Kind::addField:
            paintPlus(*painter, addFieldParts(card.content).plus, dark);
            break;
        case ListRow::Kind::listHeader:
            paintListHeader(*painter, *row, option.rect, dark);
            break;
        case ListRow::Kind::newList:
            paintSymbol(*painter, Symbol::plus, newListParts(card.content).plus, SystemColor::accent(dark));
            break;
        case ListRow::Kind::cardText:
            painter->setFont(Style::subheadlineFont());
            painter->setPen(SystemColor::secondaryLabel(dark));
            painter->drawText(card.content, Qt::AlignLeft | Qt::AlignVCenter, row->text);
            break;
        default:
            break;
        }
        painter->restore();
        return;
    }

    switch (row->kind) {
    case ListRow::Kind::heading: {
        const HeadingText text = headingText(*row, column.width());
        paintLines(*painter, text.title, Style::headingTitleFont(), Palette::label(dark), column.topLeft(),
                   column.width());
        if (text.subtitle) {
            paintLines(*painter, *text.subtitle, Style::headingSubtitleFont(), SystemColor::secondaryLabel(dark),
                       QPoint(column.left(), column.top() + text.title.height() + Style::headingLineSpacing),
                       column.width());
        }
        break;
    }
    case ListRow::Kind::sectionHeader:
        paintLooseLine(*painter, column, sectionHeaderFont(), SystemColor::secondaryLabel(dark), row->text,
                       option.rect.top() + headerTopPadding, singleLine(sectionHeaderFont()));
        break;
    case ListRow::Kind::doneHeader:
        paintLooseLine(*painter, column, Style::rowTitleFont(), SystemColor::accent(dark), row->text,
                       option.rect.top() + headerTopPadding, singleLine(Style::rowTitleFont()));
        break;
    case ListRow::Kind::footer: {
        const int width = column.width() - 2 * looseTextInset;
        const TextBlock text = layoutText(row->text, Style::bodyFont(), width, 4);
        paintLines(*painter, text, Style::bodyFont(), SystemColor::secondaryLabel(dark),
                   QPoint(column.left() + looseTextInset, option.rect.top() + footerTopPadding), width);
        break;
    }
    case ListRow::Kind::loadMore:
        paintLooseLine(*painter, column, Style::bodyFont(), SystemColor::accent(dark), row->text, option.rect.top(),
                       option.rect.height());
        break;
    case ListRow::Kind::footerButton:
        paintLooseLine(*painter, column, footnoteFont(), SystemColor::secondaryLabel(dark), row->text,
                       option.rect.top() + footerTopPadding, singleLine(footnoteFont()));
        break;
    default:
        break;
    }
    painter->restore();
}

// A row the model does not know takes no height. Task rows are answered from the cache or the
// estimate, so asking this for a whole list lays out no task text.
QSize TaskCards::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* model = qobject_cast<const TaskRowModel*>(index.model());
    const ListRow* shown = model ? model->rowAt(index) : nullptr;
    const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
    const int width = view ? view->viewport()->width() : option.rect.width();
    if (!shown)
        return QSize(width, 0);
    // A layout asks this of every row: only the row under renaming is copied to take its draft.
    if (!m_draft || shown->id != m_draftRow)
        return QSize(width, heightOf(*shown, width));
    ListRow drafted;
    return QSize(width, heightOf(*withDraft(shown, drafted), width));
}

// Copies what the height depends on, for matches() to compare later. The values are listed in the
// order of the struct's fields, so a field added there needs its place here.
TaskCards::Measured TaskCards::Measured::of(const ListRow& row, int width, int height)
{
    return Measured{width,   row.kind,          row.text,          row.detail, row.task->title,
                    row.task->note, row.task->list, row.showList, row.last, height};
}

// Has to compare each input that rowHeight() reads, or a changed row would keep its old height.
// The first flag is left out because it changes the corners and not the height. Plain values are
// compared before the strings, which cost more, and an entry without a height never matches.
bool TaskCards::Measured::matches(const ListRow& row, int width) const
{
    return height > 0 && this->width == width && kind == row.kind && last == row.last && showList == row.showList
        && title == row.task->title && note == row.task->note && list == row.task->list && text == row.text
        && detail == row.detail;
}

// Task rows are only looked up here and the estimate is not stored, so their heights change when
// measure() runs and not in the middle of a layout. Other rows are measured on the spot if their
// content or width changed.
int TaskCards::heightOf(const ListRow& row, int width) const
{
    if (row.kind == ListRow::Kind::task) {
        // A task row measured before keeps that height, even when its text changed since.
        const auto found = m_heights.constFind(RowKey::lookup(row.id));
        return found != m_heights.cend() ? found->height : estimatedTaskHeight(row);
    }
    // The other rows are few and cheap to measure.
    Measured& measured = m_heights[RowKey::of(row.id)];
    // For a new row the lookup above has just made an empty entry; it does not match and is filled
    // here.
    if (!measured.matches(row, width))
        measured = Measured::of(row, width, rowHeight(row, width));
    return measured.height;
}

// Stores the real heights of the given rows and tells whether one differs from what heightOf()
// would have said before. True means that positions worked out from the old heights no longer
// hold. Rows that still match are skipped, so calling this again for the same rows costs little.
bool TaskCards::measure(const QList<const ListRow*>& rows, int width) const
{
    bool changed = false;
    for (const ListRow* shown : rows) {
        ListRow drafted;
        const ListRow* row = withDraft(shown, drafted);
        const auto found = m_heights.constFind(RowKey::lookup(row->id));
        if (found != m_heights.cend() && found->matches(*row, width))
            continue;
        // The height reported so far: the estimate for a task not yet measured, the stored height
        // for a row that was, and 0 for another row seen for the first time, which therefore
        // counts as changed. A task estimated at 50 and measured at 50 does not.
        const int before = row->kind == ListRow::Kind::task && found == m_heights.cend() ? estimatedTaskHeight(*row)
            : found != m_heights.cend()                                                  ? found->height
                                                                                         : 0;
        // Tasks go through textOf() so that painting finds their text in the cache; rowHeight()
        // would lay it out and throw it away.
        const int height = row->kind == ListRow::Kind::task
            ? taskRowHeight(textOf(*row, taskTextWidth(width)), row->last)
            : rowHeight(*row, width);
        changed = changed || height != before;
        // Stored even when the height is the same, so the new content matches next time. It comes
        // after the last use of found, as an insert may invalidate the iterator.
        m_heights.insert(RowKey::of(row->id), Measured::of(*row, width, height));
    }
    return changed;
}

// Measures rows from the top until they fill height. The sum is tested before each row, so the
// last one may reach past it: for a height of 120 and rows of 50 it goes 0, 50, 100 and stops at
// 150, after three rows.
void TaskCards::measureTop(const QList<ListRow>& rows, int width, int height) const
{
    int filled = 0;
    for (qsizetype i = 0; i < rows.size() && filled < height; ++i) {
        // Comes before heightOf(), which would otherwise add the estimate.
        measure({&rows[i]}, width);
        ListRow drafted;
        filled += heightOf(*withDraft(&rows[i], drafted), width);
    }
}

// Tells whether a row other than a task needs a new height, without storing it. Tasks and rows
// never measured give false. The content is compared first, so an unchanged row is not measured
// again.
bool TaskCards::resized(const ListRow& row, int width) const
{
    if (row.kind == ListRow::Kind::task)
        return false;
    const auto found = m_heights.constFind(RowKey::lookup(row.id));
    return found != m_heights.cend() && !found->matches(row, width) && rowHeight(row, width) != found->height;
}

// Places the field of a row by the same geometry that paints the row, with the draft applied, so a
// rename field follows its title as typing wraps it onto more lines. Rows of other kinds leave the
// editor where it is.
void TaskCards::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const
{
    const auto* model = qobject_cast<const TaskRowModel*>(index.model());
    ListRow drafted;
    const ListRow* row = model ? withDraft(model->rowAt(index), drafted) : nullptr;
    if (!row)
        return;
    if (row->kind == ListRow::Kind::task) {
        // The rename field covers the title's lines exactly.
        editor->setGeometry(titleRect(*row, option.rect));
        return;
    }
    QRect place;
    if (row->kind == ListRow::Kind::addField) {
        const CardGeometry card = cardGeometry(option.rect, row->first, row->last, Style::taskCardInsets);
        place = addFieldParts(card.content).field;
    } else if (row->kind == ListRow::Kind::newList) {
        const CardGeometry card = cardGeometry(option.rect, row->first, row->last, Style::headerCardInsets);
        place = newListParts(card.content).field;
    } else {
        return;
    }
    // The field keeps its own height and is centred in its place: 24 high in a place of 50, it has
    // 13 above it.
    const int height = editor->sizeHint().height();
    editor->setGeometry(place.left(), place.top() + (place.height() - height) / 2, place.width(), height);
}

// Compares what taskText() reads. Whether the task is done is left out: that changes colours and
// strike-out, not the layout. The width here is that of the text, where Measured::matches() takes
// the row's.
bool TaskCards::LaidOut::matches(const ListRow& row, int width) const
{
    return this->width == width && showList == row.showList && title == row.task->title && note == row.task->note
        && list == row.task->list;
}

// The reference points into the cache and holds until the next call, which may clear the cache or
// replace the entry.
const TaskText& TaskCards::textOf(const ListRow& row, int textWidth) const
{
    auto found = m_texts.find(RowKey::lookup(row.id));
    if (found != m_texts.end() && found->matches(row, textWidth))
        return found->text;
    // Only the rows of the last screens are kept: a long scroll would otherwise keep the text of
    // every row it passed.
    if (found == m_texts.end() && m_texts.size() >= 256)
        m_texts.clear();
    LaidOut laidOut{row.task->title, row.task->note, row.task->list, row.showList, textWidth, taskText(row, textWidth)};
    // Replaces an outdated entry under the same id, so editing a row does not make the cache grow.
    return m_texts.insert(RowKey::of(row.id), std::move(laidOut))->text;
}

// Without a draft the row id is cleared as well. The caches need no clearing: a draft that differs
// from the stored title fails matches(), and the text is laid out again when next asked for.
void TaskCards::setDraft(const QString& rowId, std::optional<QString> draft)
{
    // Reads draft before the line below moves it away.
    m_draftRow = draft ? rowId : QString();
    m_draft = std::move(draft);
}

// Gives back the row itself, or drafted filled with a copy that carries the draft title. The
// caller owns drafted and has to keep it while it uses the result. Null passes through, so callers
// test the result once.
const ListRow* TaskCards::withDraft(const ListRow* row, ListRow& drafted) const
{
    if (!row || !m_draft || row->id != m_draftRow)
        return row;
    drafted = *row;
    drafted.task.edit().title = *m_draft;
    return &drafted;
}
