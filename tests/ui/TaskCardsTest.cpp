/*
 * Checks the geometry, row heights, text layout, colours and painting of the cards in a task list.
 * Most tests hand plain rectangles and rows to free functions and compare numbers: a row's
 * rectangle gives a card, and the card's content rectangle gives the circle and the text. The
 * paint test renders into images and compares a delegate that is used again and again with a new
 * one. Expected text heights come from QFontMetrics, so they hold for whatever font the machine
 * supplies.
 */
#include "ui/TaskCards.h"

#include "support/QtPrinters.h"
#include "ui/Style.h"
#include "ui/TaskRowModel.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QUuid>
#include <gtest/gtest.h>

namespace {

using namespace Cards;

// rowWidth goes in; x and width are the column expected from it.
struct ColumnCase {
    const char* name;
    int rowWidth;
    int x;
    int width;
};

class ColumnRect : public ::testing::TestWithParam<ColumnCase> {};

// A width of 1000 leaves (1000 - 680) / 2 = 160 at each side, and 721 leaves 20 after rounding
// down. At 600 the margins stay at 20 and the column shrinks to 560. At 30 the margins no longer
// fit, so the column is empty and sits in the middle, at 15.
TEST_P(ColumnRect, StaysAt680CentredOrKeeps20AtEachSide)
{
    const ColumnCase c = GetParam();
    const QRect column = columnRect(QRect(0, 10, c.rowWidth, 50));
    EXPECT_EQ(column, QRect(c.x, 10, c.width, 50));
}

INSTANTIATE_TEST_SUITE_P(Cases, ColumnRect,
                         ::testing::Values(ColumnCase{"Wide", 1000, 160, 680},
                                           ColumnCase{"JustOver720", 721, 20, 680},
                                           ColumnCase{"Exactly720", 720, 20, 680},
                                           ColumnCase{"NarrowerKeeps20AtEachSide", 600, 20, 560},
                                           ColumnCase{"NoRoomAtAll", 30, 15, 0}),
                         [](const ::testing::TestParamInfo<ColumnCase>& info) { return info.param.name; });

TEST(CardGeometry, ACardOfItsOwnIsRoundedAllRoundWithAGapAndNoDivider)
{
    // The two flags are first and last. A last row includes a gap of 12 under its card, so a row
    // of 62 holds a card of 50.
    const CardGeometry card = cardGeometry(QRect(0, 100, 1000, 62), true, true, Style::taskCardInsets);
    EXPECT_EQ(card.card, QRect(160, 100, 680, 50));
    EXPECT_EQ(card.topRadius, 20);
    EXPECT_EQ(card.bottomRadius, 20);
    // The content starts 8 inside the card, at 160 + 8 = 168, and stops 12 short of its right
    // edge.
    EXPECT_EQ(card.content, QRect(168, 100, 680 - 8 - 12, 50));
    EXPECT_FALSE(card.divider);
}

TEST(CardGeometry, AMiddleRowIsSquareWithADividerFromTheInset)
{
    const CardGeometry card = cardGeometry(QRect(0, 100, 1000, 50), false, false, Style::taskCardInsets);
    EXPECT_EQ(card.card, QRect(160, 100, 680, 50));
    EXPECT_EQ(card.topRadius, 0);
    EXPECT_EQ(card.bottomRadius, 0);
    ASSERT_TRUE(card.divider);
    // The line ends at the card's right edge, 160 + 680 = 840, and lies on the card's last pixel
    // row, 100 + 50 - 1 = 149.
    EXPECT_EQ(*card.divider, (Divider{160 + 50, 840, 149}));
}

// With the header insets the content and the divider both start 12 in, unlike a task row, where
// the content starts at 8 and the divider at 50.
TEST(CardGeometry, FirstAndLastRoundOnlyTheirOwnEdge)
{
    const CardGeometry first = cardGeometry(QRect(0, 0, 1000, 50), true, false, Style::headerCardInsets);
    EXPECT_EQ(std::pair(first.topRadius, first.bottomRadius), std::pair(20, 0));
    EXPECT_EQ(first.content.left(), 160 + 12);
    ASSERT_TRUE(first.divider);
    EXPECT_EQ(first.divider->x1, 160 + 12);

    const CardGeometry last = cardGeometry(QRect(0, 0, 1000, 62), false, true, Style::headerCardInsets);
    EXPECT_EQ(std::pair(last.topRadius, last.bottomRadius), std::pair(0, 20));
    EXPECT_EQ(last.card.height(), 50);
}

TEST(CardGeometry, TaskTextStartsWhereTheDividerDoes)
{
    // The divider runs under the text, not under the circle.
    const CardGeometry card = cardGeometry(QRect(0, 0, 1000, 50), false, false, Style::taskCardInsets);
    // The divider's inset and the text's start are worked out separately, so changing one alone
    // would put them out of line.
    const TaskParts parts = taskParts(card.content);
    EXPECT_EQ(parts.text.left(), card.divider->x1);
    EXPECT_EQ(parts.circleHit.size(), QSize(30, 30));
    EXPECT_EQ(parts.circle.size(), QSize(21, 21));
    // QRect::center() rounds down, so the circle of 21 starts 4 pixels inside its hit area of 30
    // and leaves 5 at the other side.
    EXPECT_EQ(parts.circle.center(), parts.circleHit.center());
    EXPECT_EQ(parts.circleHit.center().y(), card.card.center().y());
    EXPECT_EQ(addFieldParts(card.content).field.left(), card.divider->x1);
}

struct HeightCase {
    const char* name;
    int content;
    bool last;
    int height;
};

class CardRowHeight : public ::testing::TestWithParam<HeightCase> {};

// The gap is added after the minimum is applied: 20 becomes 50 and then 62 in a last row, while 70
// becomes 82.
TEST_P(CardRowHeight, IsAtLeast50PlusTheGapUnderALastRow)
{
    const HeightCase c = GetParam();
    EXPECT_EQ(cardRowHeight(c.content, c.last), c.height);
}

INSTANTIATE_TEST_SUITE_P(Cases, CardRowHeight,
                         ::testing::Values(HeightCase{"Empty", 0, false, 50}, HeightCase{"ShortLast", 20, true, 62},
                                           HeightCase{"Tall", 70, false, 70}, HeightCase{"TallLast", 70, true, 82}),
                         [](const ::testing::TestParamInfo<HeightCase>& info) { return info.param.name; });

// Builds a task row for measuring. The title doubles as the row's id, which is enough while a test
// measures one row at a time.
ListRow taskRow(const QString& title, bool last, std::optional<QString> subtitle = std::nullopt)
{
    ListRow row;
    row.kind = ListRow::Kind::task;
    row.id = title;
    row.task.edit().title = title;
    row.detail = std::move(subtitle);
    row.last = last;
    return row;
}

TEST(RowHeight, AShortTaskKeepsTheCardMinimum)
{
    EXPECT_EQ(rowHeight(taskRow(QStringLiteral("Milk"), false), 1000), 50);
    EXPECT_EQ(rowHeight(taskRow(QStringLiteral("Milk"), true), 1000), 62);
    // A title with a subtitle still fits into the minimum, so the row does not grow.
    EXPECT_EQ(rowHeight(taskRow(QStringLiteral("Milk"), false, QStringLiteral("Work · note")), 1000), 50);
}

TEST(RowHeight, ALongTitleGrowsTheRowUpToThreeLines)
{
    const QString title = QStringLiteral("word ").repeated(400);
    const int line = QFontMetrics(Style::rowTitleFont()).lineSpacing();
    // Three lines of a very small font could need less than the card's minimum, hence the max().
    EXPECT_EQ(rowHeight(taskRow(title, false), 400), std::max(50, textPadding + 3 * line + textPadding));
}

TEST(RowHeight, TheHeadingIsItsLinesAnd16Below)
{
    const int title = QFontMetrics(Style::headingTitleFont()).lineSpacing();
    const int subtitle = QFontMetrics(Style::headingSubtitleFont()).lineSpacing();
    ListRow heading;
    heading.kind = ListRow::Kind::heading;
    heading.text = QStringLiteral("Inbox");
    EXPECT_EQ(rowHeight(heading, 1000), title + 16);
    // A blank is enough to reserve the subtitle's line and the 3 above it: what counts is that the
    // detail is set.
    heading.detail = QStringLiteral(" ");
    EXPECT_EQ(rowHeight(heading, 1000), title + 3 + subtitle + 16);
    // The heading's title wraps too, but stops at two lines.
    heading.text = QStringLiteral("Groceries ").repeated(100);
    EXPECT_EQ(rowHeight(heading, 1000), 2 * title + 3 + subtitle + 16);
}

// The delegate keeps a row's laid-out text and its circle's picture from one paint to the next.
// Whatever changed in between (the title, the note, done, the width, the appearance, the pixel
// density, where the card ends), the row must be painted as a delegate that never saw it paints
// it, and at twice the density as a painter scaled by two draws it (which keeps no pictures).
TEST(TaskCardsPaint, ARowPaintsAsNewAfterEveryChange)
{
    // The steps run in order on one delegate, so each one meets what the step before it left
    // behind. The name does more than label a failure: "same again" marks the step whose image
    // must equal the previous one.
    struct Step {
        const char* name;
        QString title;
        std::optional<QString> note;
        bool done;
        bool last;
        int width;
        bool dark;
        qreal pixelRatio;
    };
    const QString plain = QStringLiteral("Call the plumber");
    const QString linked = QStringLiteral("Read https://www.example.com/notes before Friday");
    const QString note = QStringLiteral("Ask for **Tuesday**");
    const QList<Step> steps{
        {"first paint", plain, std::nullopt, false, false, 600, false, 1},
        {"same again", plain, std::nullopt, false, false, 600, false, 1},
        {"title", linked, std::nullopt, false, false, 600, false, 1},
        {"note", linked, note, false, false, 600, false, 1},
        {"done", linked, note, true, false, 600, false, 1},
        {"narrower", linked, note, true, false, 260, false, 1},
        {"dark", linked, note, true, false, 260, true, 1},
        {"open again", linked, std::nullopt, false, false, 260, true, 1},
        {"last row", linked, std::nullopt, false, true, 260, true, 1},
        {"denser", plain, std::nullopt, true, true, 600, false, 2},
        {"denser, open", plain, std::nullopt, false, true, 600, false, 2},
        {"denser, dark", plain, std::nullopt, false, false, 600, true, 2},
        {"denser, dark and done", plain, std::nullopt, true, false, 600, true, 2},
        {"back at 1", plain, std::nullopt, true, false, 600, true, 1},
    };
    // scaled: drawn at a density of 1 through a painter scaled by the step's ratio.
    const auto paint = [](const TaskCards& cards, const TaskRowModel& model, const Step& step, bool scaled) {
        // Both ways give an image of the same pixel size: a row of 600 by 80 at a ratio of 2 fills
        // 1200 by 160. Only the means differ, the image's own ratio or the painter's scale.
        const QRect rect(0, 0, step.width, 80);
        QImage image(rect.size() * step.pixelRatio, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        if (!scaled)
            image.setDevicePixelRatio(step.pixelRatio);
        {
            // The inner scope ends the painting before the image's ratio is changed below.
            QPainter painter(&image);
            if (scaled)
                painter.scale(step.pixelRatio, step.pixelRatio);
            QStyleOptionViewItem option;
            option.rect = rect;
            // The dark appearance reaches the delegate through the palette.
            option.palette = Style::applicationPalette(step.dark);
            cards.paint(&painter, option, model.index(0));
        }
        // Both ways return the image at a ratio of 1, so the comparison is about pixels alone.
        image.setDevicePixelRatio(1);
        return image;
    };
    // Lives through all the steps, unlike the new delegate made in each of them.
    TaskCards kept;
    TaskRowModel model;
    QImage previous;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        ListRow row;
        row.kind = ListRow::Kind::task;
        // The row's id, the task's id and the view key stay the same in every step, so a delegate
        // that recognised its kept text by id alone would paint an outdated row.
        row.id = QStringLiteral("task:inbox:1");
        row.task.edit().id = QUuid(QStringLiteral("00000000-0000-0000-0000-000000000001"));
        row.task.edit().title = step.title;
        row.task.edit().note = step.note;
        row.task.edit().done = step.done;
        row.last = step.last;
        row.viewKey = QStringLiteral("inbox");
        model.setRows({row});
        const QImage image = paint(kept, model, step, false);
        const TaskCards fresh;
        EXPECT_EQ(image, paint(fresh, model, step, false));
        if (step.pixelRatio != 1) {
            EXPECT_EQ(image, paint(fresh, model, step, true));
        }
        // Each change shows; the same row paints the same.
        EXPECT_EQ(image == previous, QLatin1String(step.name) == QLatin1String("same again"));
        previous = image;
    }
}

TEST(LayoutText, BreaksAtWordsAndElidesTheLastLineAllowed)
{
    const QFont font = Style::rowTitleFont();
    const TextBlock block = layoutText(QStringLiteral("alpha beta gamma delta ").repeated(20), font, 200, 3);
    // Stops the test here if a line is missing, since lines[2] is read next.
    ASSERT_EQ(block.lines.size(), 3);
    EXPECT_TRUE(block.lines[2].endsWith(QChar(0x2026)));
    for (const QString& line : block.lines)
        EXPECT_LE(QFontMetrics(font).horizontalAdvance(line), 200);
    // Text that fits is returned as it is, without an ellipsis.
    EXPECT_EQ(layoutText(QStringLiteral("short"), font, 200, 3).lines, QStringList{QStringLiteral("short")});
}

TEST(Style, SelectionTintIsTheAccentAt16Percent)
{
    for (bool dark : {false, true}) {
        const QColor tint = Style::selectedTint(dark);
        const QColor accent = SystemColor::accent(dark);
        // rgb() leaves the alpha out, so the tint can be compared with the opaque accent. The
        // tolerance covers rounding to 8 bits: 0.16 becomes 41 / 255, about 0.1608.
        EXPECT_EQ(tint.rgb(), accent.rgb());
        EXPECT_NEAR(tint.alphaF(), 0.16, 0.002);
    }
}

TEST(Style, TheFixedColoursOfThePalette)
{
    EXPECT_EQ(Palette::avatarFill(), QColor(11, 87, 208));
    EXPECT_EQ(Palette::toastAction(), QColor(138, 180, 255));
    EXPECT_EQ(Palette::toastFill(), QColor(28, 28, 30));
    for (bool dark : {false, true}) {
        const QColor quaternary = SystemColor::quaternaryLabel(dark);
        const QColor subtle = Palette::subtleFill(dark);
        EXPECT_EQ(subtle.rgb(), quaternary.rgb());
        // 0.005 is a little more than one step of an 8-bit alpha, 1 / 255.
        EXPECT_NEAR(subtle.alphaF(), quaternary.alphaF() * 0.6, 0.005);
        EXPECT_EQ(Palette::label(dark), SystemColor::label(dark));
        EXPECT_EQ(Palette::tertiaryLabel(dark), SystemColor::tertiaryLabel(dark));
    }
}

// The card is lighter than the page in both appearances: 255 against 242 in light, 28 against 0 in
// dark.
TEST(Style, PageAndCardFollowTheAppearance)
{
    EXPECT_EQ(Palette::page(false), QColor(242, 242, 247));
    EXPECT_EQ(Palette::page(true), QColor(0, 0, 0));
    EXPECT_EQ(Palette::card(false), QColor(255, 255, 255));
    EXPECT_EQ(Palette::card(true), QColor(28, 28, 30));
}

} // namespace
