#pragma once

#include "notes/InlineMarkdown.h"
#include "ui/Style.h"
#include "ui/TaskRowModel.h"

#include <QFont>
#include <QHash>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QStyledItemDelegate>
#include <QUrl>
#include <optional>


// The geometry of the card rows, as arithmetic on the row's rectangle, and the one delegate that
// paints every row of a task page from it. The delegate only paints and sizes: what a row does is
// the frame's business (TaskListView).
namespace Cards {

// Inside a card row: the completion circle (21 across) centred in its 30-point hit square, the
// add field's plus in a square of 30, 12 between that square and the text, the text stack padded
// 4 above and below with 2 between title and subtitle; titles take at most 3 lines.
inline constexpr int circleSize = 21;
inline constexpr int circleTarget = 30;
inline constexpr int plusWidth = 30;
inline constexpr int rowSpacing = 12;
inline constexpr int textPadding = 4;
inline constexpr int lineSpacing = 2;
inline constexpr int titleLines = 3;
// Rows outside the cards: section headers and footers, the Load More button.
inline constexpr int headerTopPadding = 12;
inline constexpr int headerBottomPadding = 6;
inline constexpr int footerTopPadding = 8;
inline constexpr int footerBottomPadding = 8;
inline constexpr int buttonHeight = 32;

// The part of a row that the task column covers: at most Style::columnMaxWidth wide, keeping
// Style::columnPadding at each side, centred; the row's full height.
QRect columnRect(const QRect& row);

// A horizontal hairline from x1 to x2 (exclusive) along y.
struct Divider {
    int x1 = 0;
    int x2 = 0;
    int y = 0;

    bool operator==(const Divider&) const = default;
};

struct CardGeometry {
    QRect card;  // the filled shape: the column, less the gap under a last row
    int topRadius = 0;  // Style::cardRadius when the row opens a card
    int bottomRadius = 0;  // Style::cardRadius when it closes one
    QRect content;  // inside the leading and trailing padding
    std::optional<Divider> divider;  // along the card's bottom edge, unless last

    bool operator==(const CardGeometry&) const = default;
};

// The card of a row whose rectangle (full width, as the list lays it out) is row.
CardGeometry cardGeometry(const QRect& row, bool first, bool last, Style::CardInsets insets);

// The height of a card row whose content needs contentHeight.
int cardRowHeight(int contentHeight, bool last);

// The parts of a task row's content rectangle.
struct TaskParts {
    QRect circleHit;  // the square that takes clicks
    QRect circle;
    QRect text;  // title and subtitle, centred vertically as a block by the painter

    bool operator==(const TaskParts&) const = default;
};
TaskParts taskParts(const QRect& content);

// The add field's plus square and the place of its text field.
struct AddFieldParts {
    QRect plus;
    QRect field;

    bool operator==(const AddFieldParts&) const = default;
};
AddFieldParts addFieldParts(const QRect& content);

// A list header card, laid out from the trailing edge as a row with 10 between its parts: the
// chevron in a frame 14 wide, the add button's 24-point square (all of it takes clicks), the open
// count when there is one (countWidth > 0), then at least 8 of open space, and the name in what
// is left at the leading edge.
inline constexpr int listHeaderSpacing = 10;
inline constexpr int listHeaderAddSide = 24;
inline constexpr int listHeaderChevronWidth = 14;
inline constexpr int listHeaderMinimumSpace = 8;
struct ListHeaderParts {
    QRect name;
    QRect count;  // empty without a count
    QRect add;
    QRect chevron;

    bool operator==(const ListHeaderParts&) const = default;
};
ListHeaderParts listHeaderParts(const QRect& content, int countWidth);
// The parts of a list header row whose rectangle is rowRect, its count (detail) measured.
ListHeaderParts listHeaderParts(const ListRow& row, const QRect& rowRect);

// The New List card: the plus sign, 12 of space, then the field.
inline constexpr int newListPlusSide = 14;
struct NewListParts {
    QRect plus;
    QRect field;

    bool operator==(const NewListParts&) const = default;
};
NewListParts newListParts(const QRect& content);

// Text broken into at most maxLines lines of width, the last one elided when more would follow.
struct TextBlock {
    QStringList lines;
    // Where each line begins in the text; an elided line is its text from there, cut short and
    // ended by "…".
    QList<qsizetype> starts;
    int lineHeight = 0;

    int height() const { return int(lines.size()) * lineHeight; }
};
TextBlock layoutText(const QString& text, const QFont& font, int width, int maxLines);

// The text of a task row laid out in its width: the title as shown, with its links, in at most
// titleLines lines, and the subtitle line when there is one.
struct TaskText {
    InlineText runs;
    TextBlock title;
    std::optional<TextBlock> subtitle;

    int height() const { return title.height() + (subtitle ? lineSpacing + subtitle->height() : 0); }
};
TaskText taskText(const ListRow& row, int textWidth);

// The height the row takes in a list whose rows are rowWidth wide.
int rowHeight(const ListRow& row, int rowWidth);
// The height of a task row taken without measuring its text: one title line, and its subtitle
// line when it has one.
int estimatedTaskHeight(const ListRow& row);

// The card insets of a card row kind; none for rows outside the cards.
std::optional<Style::CardInsets> cardInsets(const ListRow& row);

// The address of the title's link at point in a task row whose rectangle is rowRect; none off
// the links.
std::optional<QUrl> linkAt(const ListRow& row, const QRect& rowRect, const QPoint& point);

// Where the text of the row's task stands, for the rename field laid over it.
QRect titleRect(const ListRow& row, const QRect& rowRect);

} // namespace Cards

// Paints every row of a task page: the heading, the cards (task rows, add field, list headers)
// with their corners, dividers and selection tint, headers, footers and buttons. Colours come from
// the palette at paint time, so a change of appearance needs no new delegate.
class TaskCards final : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The height a layout of the list takes for a row. A task row that has not been in view is
    // not measured: it stands at an estimate of one title line (and its subtitle), and a task row
    // whose text changed out of view keeps its old height, until measure() is called for it.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

    // Measures the rows (coming into view) whose height is an estimate or whose text or width
    // changed; true when one of them now needs another height than the layout gave it.
    bool measure(const QList<const ListRow*>& rows, int width) const;
    // Measures the rows from the first, in order, until they fill height: those a layout of the
    // list at its top shows first.
    void measureTop(const QList<ListRow>& rows, int width, int height) const;
    // Whether a row other than a task, changed in place, needs another height than the one the
    // layout gave it. Those rows are measured anew whenever the layout asks for their size, so
    // measure() would find them up to date while the rows below still stand where the old height
    // put them.
    bool resized(const ListRow& row, int width) const;

    // The draft of the row under renaming, which is measured and laid out in place of its title;
    // none: no row is renamed.
    void setDraft(const QString& rowId, std::optional<QString> draft);

private:
    // Heights by row id, kept with what they were measured from: a layout of the list asks for
    // every row's height, and measuring text is by far the dearest part of it.
    struct Measured {
        int width = 0;
        ListRow::Kind kind = ListRow::Kind::task;
        QString text;
        std::optional<QString> detail;
        QString title;
        std::optional<QString> note;
        std::optional<QString> list;
        bool showList = false;
        bool last = false;
        int height = 0;

        static Measured of(const ListRow& row, int width, int height);
        bool matches(const ListRow& row, int width) const;
    };
    int heightOf(const ListRow& row, int width) const;
    // The row as it is measured and painted: the row under renaming with its draft for a title
    // (made in drafted), any other row as it is.
    const ListRow* withDraft(const ListRow* row, ListRow& drafted) const;
    // The text of a task row laid out in textWidth, as measuring the rows in view left it: painting
    // follows measuring at once, and laying out a title and subtitle again would double the cost
    // of a paint.
    const Cards::TaskText& textOf(const ListRow& row, int textWidth) const;

    // A row id as the key of the tables below, hashed as the row model hashes its ids: a layout
    // looks up every row, and qHash of a whole id would be most of the cost of a row. A stored
    // key holds its id; a key to look up with only sees the row's, so a lookup copies nothing.
    struct RowKey {
        QString held;
        QStringView id;

        static RowKey of(const QString& id) { return RowKey{id, id}; }
        static RowKey lookup(const QString& id) { return RowKey{QString(), id}; }
        friend bool operator==(const RowKey& a, const RowKey& b) noexcept { return a.id == b.id; }
        friend size_t qHash(const RowKey& key, size_t seed) noexcept { return rowIdHash(key.id, seed); }
    };
    mutable QHash<RowKey, Measured> m_heights;
    // Texts of the rows measured last, by row id, with what they were laid out from.
    struct LaidOut {
        QString title;
        std::optional<QString> note;
        std::optional<QString> list;
        bool showList = false;
        int width = 0;
        Cards::TaskText text;

        bool matches(const ListRow& row, int width) const;
    };
    mutable QHash<RowKey, LaidOut> m_texts;
    QString m_draftRow;
    std::optional<QString> m_draft;
};
