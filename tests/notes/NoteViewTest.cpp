/*
 * Shows notes in real widgets and checks what a user would see or trigger: texts, markers,
 * colours, sizes, scrolling and clicks. Most tests call show, which builds a window around a
 * NoteView and lays it out at once, then find the parts by object names such as noteText, noteCode
 * and noteMarker and read their accessible names or grab their pixels. Link tests install a
 * UrlOpener::ScopedHandler first, so addresses end up in the test and not in a browser. As with
 * all Qt widgets, a QApplication must exist before any of it runs.
 */
#include "notes/NoteView.h"
#include "platform/UrlOpener.h"
#include "ui/Style.h"

#include <QApplication>
#include <QDir>
#include <QGraphicsEffect>
#include <QImage>
#include <QWheelEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Covers every block kind in one picture, with the awkward shapes included: a code line wider than
// the window, numbers that grow from one digit to two, three list levels and a table row one cell
// short.
const QString everyBlock = QStringLiteral(
    "# Weekend plan\n"
    "Pick up **groceries** and *flowers*, skip ~~the gym~~, run `make check`.\n"
    "See https://www.example.com/list and [the map](https://maps.example.com).\n"
    "\n"
    "```sh\n"
    "for f in *.txt; do wc -l \"$f\"; done   # a long line that must scroll, never wrap\n"
    "\n"
    "echo done\n"
    "```\n"
    "> Quoted *advice*\n"
    "> > nested quote\n"
    "\n"
    "- [x] book the table\n"
    "- [ ] call Sam\n"
    "- bullet with\n"
    "  a continuation line\n"
    "  - nested bullet\n"
    "    - third level\n"
    "\n"
    "9. nine\n"
    "10. ten\n"
    "11. eleven\n"
    "\n"
    "| Item | Qty | Price |\n"
    "|:--|:-:|--:|\n"
    "| Apples | 3 | **1.20** |\n"
    "| Pears | 12 |\n"
    "| Cherries, a wide cell | 100 | 14.00 |\n");

// The window owns the view through Qt's parent and child tree. Keep the whole struct alive while
// using view, or any widget found below it.
struct Shown {
    std::unique_ptr<QWidget> window;
    NoteView* view = nullptr;
};

// The note in a window of the application's palette, laid out at a width.
Shown show(const QString& note, bool dark = false, int width = 360)
{
    Shown shown;
    shown.window = std::make_unique<QWidget>();
    // Children inherit the window's palette, so setting it here reaches all the note's widgets;
    // the theme test relies on the same path.
    shown.window->setPalette(Style::applicationPalette(dark));
    shown.window->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(shown.window.get());
    // Leaves a border without note content, which the rendering test samples for the page colour.
    layout->setContentsMargins(16, 16, 16, 16);
    // Created without a parent; addWidget below hands it to the window, which deletes it.
    shown.view = new NoteView(Style::noteLook());
    shown.view->setNote(note);
    layout->addWidget(shown.view);
    layout->addStretch();
    // heightForWidth gives -1 when the layout's height does not depend on its width; the maximum
    // then falls back to the size hint.
    shown.window->resize(width, std::max(shown.window->heightForWidth(width), shown.window->sizeHint().height()));
    shown.window->show();
    // Lays the widgets out now instead of in a later event, so that callers can read sizes and
    // click at positions right away.
    layout->activate();
    return shown;
}

// Collects markers at all depths, since findChildren searches recursively. A number or bullet
// gives its own characters as accessible name, a check box the word Checked or Unchecked. Tests
// compare the order too.
QStringList markers(const QWidget* root)
{
    QStringList names;
    for (const QWidget* marker : root->findChildren<QWidget*>(QStringLiteral("noteMarker")))
        names.append(marker->accessibleName());
    return names;
}

// Gives the text as shown, without markup: a cell written **x** comes back as "x".
QStringList texts(const QWidget* root)
{
    QStringList shown;
    for (const QWidget* text : root->findChildren<QWidget*>(QStringLiteral("noteText")))
        shown.append(text->accessibleName());
    return shown;
}

QString outputFolder()
{
    // The current directory is used only when the variable is not set.
    const QString folder = qEnvironmentVariable("TESSALINE_TEST_OUTPUT", QDir::currentPath());
    // Creates missing parent folders as well and does no harm if the folder exists.
    QDir().mkpath(folder);
    return folder;
}

} // namespace

TEST(NoteViewTest, RendersEveryBlockKindInLightAndDark)
{
    for (const bool dark : {false, true}) {
        const Shown shown = show(everyBlock, dark, 380);
        // Grabbing renders the window with its children into a pixmap, whatever else is on the
        // screen.
        const QImage image = shown.window->grab().toImage();
        const QString path = QDir(outputFolder()).filePath(dark ? QStringLiteral("note-dark.png") : QStringLiteral("note-light.png"));
        // Stops the test at once if the picture cannot be written, so the path printed next always
        // names a saved file.
        ASSERT_TRUE(image.save(path));
        std::cout << "rendered note: " << path.toStdString() << std::endl;

        // The page colour shows where the note draws nothing.
        EXPECT_EQ(image.pixelColor(2, 2), Style::applicationPalette(dark).color(QPalette::Window));
    }
}

namespace {

// The colour of `over` drawn on the opaque `under`.
QColor blended(const QColor& over, const QColor& under)
{
    // Weighs both colours by the alpha of the upper one and returns an opaque colour. Black at
    // alpha 0.1 on white gives 0 * 0.1 + 1 * 0.9 = 0.9 in each channel, a light grey.
    const float a = over.alphaF();
    return QColor::fromRgbF(over.redF() * a + under.redF() * (1 - a), over.greenF() * a + under.greenF() * (1 - a),
                            over.blueF() * a + under.blueF() * (1 - a));
}

// Allows a difference of 2 out of 255 in each channel, room for rounding when a translucent fill
// is painted in 8 bits. Alpha is not compared.
bool near(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2 && std::abs(a.blue() - b.blue()) <= 2;
}

} // namespace

// Changes only the window's palette and expects new colours from the widgets that are already
// there. The pointers are taken once, before the switch, and compared again at the end.
TEST(NoteViewTest, ThemeSwitchRecoloursTheSameWidgets)
{
    const Shown shown = show(QStringLiteral("`code` and text\n\n```\ncode\n```"));
    QWidget* code = shown.view->findChildren<QWidget*>(QStringLiteral("noteCode")).first();
    QWidget* text = shown.view->findChildren<QWidget*>(QStringLiteral("noteText")).first();
    // Grabs afresh on every call, so it sees the current palette. Column 3 at half height lies in
    // the padding left of the code, where no glyph covers the fill.
    const auto fill = [&] { return code->grab().toImage().pixelColor(3, code->height() / 2); };
    // Finds the darkest or the lightest pixel of the text. The search starts from the opposite
    // extreme, 1 or 0, so any pixel can replace it.
    const auto inkLightness = [&](bool darkest) {
        const QImage image = text->grab().toImage();
        float extreme = darkest ? 1 : 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const float lightness = image.pixelColor(x, y).lightnessF();
                extreme = darkest ? std::min(extreme, lightness) : std::max(extreme, lightness);
            }
        }
        return extreme;
    };
    // Inline code carries its fill in the text's formats; the corner above the first glyph shows it.
    const auto inlineFill = [&] { return text->grab().toImage().pixelColor(1, 1); };
    // The light pass repeats the palette the window already has, which proves the measurements
    // before the switch to dark.
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        shown.window->setPalette(Style::applicationPalette(dark));
        const QColor window = Style::applicationPalette(dark).color(QPalette::Window);
        // The expected colour is the fill laid over the window colour, because the grabbed pixel
        // shows the mix and not the fill's own value.
        EXPECT_TRUE(near(fill(), blended(Palette::subtleFill(dark), window))) << fill().name().toStdString();
        EXPECT_TRUE(near(inlineFill(), blended(Palette::subtleFill(dark), window))) << inlineFill().name().toStdString();
        // Ink is light on a dark page and dark on a light one, so each theme checks the extreme on
        // its own side.
        if (dark)
            EXPECT_GT(inkLightness(false), 0.7);
        else
            EXPECT_LT(inkLightness(true), 0.3);
    }
    // The same pointers mean the widgets were recoloured in place. A view that rebuilt its blocks
    // would lose things like a scroll position with each theme change.
    EXPECT_EQ(shown.view->findChildren<QWidget*>(QStringLiteral("noteCode")).first(), code);
    EXPECT_EQ(shown.view->findChildren<QWidget*>(QStringLiteral("noteText")).first(), text);
}

TEST(NoteViewTest, EmptyNoteRendersNoBlocks)
{
    // A null string and a note of whitespace only must look the same: no text and no code block.
    for (const QString& note : {QString(), QStringLiteral("\n   \n\t")}) {
        const Shown shown = show(note);
        EXPECT_TRUE(texts(shown.view).isEmpty());
        EXPECT_TRUE(shown.view->findChildren<QWidget*>(QStringLiteral("noteCode")).isEmpty());
    }
}

TEST(NoteViewTest, ListMarkersFollowNumbersDepthAndBoxes)
{
    // An ordered list counts on from its first number, so 9, 2 and 5 show as 9., 10. and 11.
    // Bullets are filled at the top level and hollow at both deeper ones. In the third note the
    // number starts a second list, and its box replaces the number just as it replaces a bullet.
    const struct {
        QString note;
        QStringList markers;
    } cases[] = {
        {"9. a\n2. b\n5. c", {"9.", "10.", "11."}},
        {"- a\n  - b\n    - c", {"\u2022", "\u25E6", "\u25E6"}},
        {"- [x] done\n- [ ] later\n1. [x] first", {"Checked", "Unchecked", "Checked"}},
        {"100. wide", {"100."}},
    };
    for (const auto& c : cases) {
        const Shown shown = show(c.note);
        EXPECT_EQ(markers(shown.view), c.markers) << c.note.toStdString();
    }

    // A box takes the place of the bullet, and its text is the item's text alone.
    const Shown boxes = show(QStringLiteral("- [x] done"));
    EXPECT_EQ(texts(boxes.view), QStringList{"done"});
}

TEST(NoteViewTest, ItemLinesAndNestedListsFormChunks)
{
    const Shown shown = show(QStringLiteral("- a\n  b\n  - c\n  d"));
    // Neighbouring lines of an item share one text widget, joined by a line break. The nested list
    // cuts the run, so "d" gets a widget of its own below it.
    EXPECT_EQ(texts(shown.view), (QStringList{"a\nb", "c", "d"}));

    // Built by hand with an empty nested list, which still separates the texts before and after it
    // and keeps its place as a chunk.
    const NoteItem item{std::nullopt, {QStringLiteral("a"), QStringLiteral("b"), NoteList{false, 1, {}}, QStringLiteral("c")}};
    const std::vector<NoteListView::Chunk> chunks = NoteListView::chunks(item.parts);
    const std::vector<NoteListView::Chunk> expected = {QStringList{"a", "b"}, NoteList{false, 1, {}}, QStringList{"c"}};
    EXPECT_EQ(chunks, expected);
}

TEST(NoteViewTest, TablesDrawOneRuleUnderTheHeaderAndBetweenRows)
{
    // The header's rule is there even without rows, and each row after the first adds one above
    // it: no rows and one row both give 1, three rows give 1 + 2 = 3.
    const struct {
        QString note;
        int rules;
    } cases[] = {
        {"| a | b |\n|---|---|", 1},
        {"| a | b |\n|---|---|\n| 1 | 2 |", 1},
        {"| a | b |\n|---|---|\n| 1 |\n| 2 | 3 |\n| 4 | 5 |", 3},
    };
    for (const auto& c : cases) {
        const Shown shown = show(c.note);
        EXPECT_EQ(shown.view->findChildren<QWidget*>(QStringLiteral("tableRule")).size(), c.rules) << c.note.toStdString();
    }

    // A short row shows an empty cell; a strong cell keeps its runs.
    const Shown shown = show(QStringLiteral("| a | b |\n|---|---|\n| **x** |"));
    // The row has one cell for two columns, so an empty text fills the second.
    EXPECT_EQ(texts(shown.view), (QStringList{"a", "b", "x", ""}));
}

TEST(NoteViewTest, WideCodeAndTablesScrollInsteadOfWidening)
{
    // Without a space there is nowhere to break the line, so only scrolling can keep it inside 300
    // pixels.
    const QString wide = QString(400, u'x');
    const Shown shown = show(QStringLiteral("```\n") + wide + QStringLiteral("\n```\n| ") + wide + QStringLiteral(" |\n|---|"), false, 300);
    // A layout can force a window wider than the size asked for. This fails if a block passes its
    // full width up as a minimum.
    EXPECT_LE(shown.window->width(), 300);
    for (const QString& name : {QStringLiteral("noteCode"), QStringLiteral("noteTable")}) {
        const QList<QWidget*> found = shown.view->findChildren<QWidget*>(name);
        ASSERT_EQ(found.size(), 1) << name.toStdString();
        EXPECT_LE(found.first()->width(), shown.view->width());
    }
    // The frames stay narrow while the texts inside keep their full length: 400 characters pass
    // 1000 pixels as soon as they average more than 2.5 each.
    for (const QWidget* text : shown.view->findChildren<QWidget*>(QStringLiteral("noteText")))
        EXPECT_GT(text->width(), 1000) << "a code line or a cell wrapped";
}

TEST(NoteViewTest, TapAnywhereButOnALinkCallsBack)
{
    // Any attempt to open an address fails the test. The handler is in force until it goes out of
    // scope, so it has to be created before the clicks.
    UrlOpener::ScopedHandler handler([](const QUrl& url) {
        ADD_FAILURE() << "opened " << url.toString().toStdString();
        return true;
    });
    const Shown shown = show(QStringLiteral("text\n\n```\ncode\n```\n\n| a |\n|---|"));
    QSignalSpy tapped(shown.view, &NoteView::tapped);

    QWidget* code = shown.view->findChildren<QWidget*>(QStringLiteral("noteCode")).first();
    // Clicks the text inside the code block, two levels below the view, to show that the press
    // gets through the scroll area. The counts in this test add up, so a click reported twice
    // would fail as well.
    QTest::mouseClick(code->findChild<QWidget*>(QStringLiteral("noteText")), Qt::LeftButton, {}, QPoint(14, 10));
    EXPECT_EQ(tapped.size(), 1);

    // With no position given, QTest clicks the middle of the widget.
    QTest::mouseClick(shown.view->findChildren<QWidget*>(QStringLiteral("noteText")).first(), Qt::LeftButton);
    EXPECT_EQ(tapped.size(), 2);

    QTest::mouseClick(shown.view->findChildren<QWidget*>(QStringLiteral("noteTable")).first(), Qt::LeftButton);
    EXPECT_EQ(tapped.size(), 3);

    // Empty space below the blocks belongs to the tap target too.
    QTest::mouseClick(shown.view, Qt::LeftButton, {}, QPoint(5, shown.view->height() - 2));
    EXPECT_EQ(tapped.size(), 4);
}

TEST(NoteViewTest, ClickOnALinkOpensItInsteadOfTapping)
{
    // Declared before the handler, which keeps a reference to it and must not outlive it.
    QList<QUrl> opened;
    UrlOpener::ScopedHandler handler([&](const QUrl& url) {
        opened.append(url);
        // Reports the address as opened; UrlOpener::open passes this result on to its caller.
        return true;
    });
    const Shown shown = show(QStringLiteral("[site](https://a.b/x)\n\nhttps://www.c.d/e"));
    QSignalSpy tapped(shown.view, &NoteView::tapped);
    const QList<QWidget*> lines = shown.view->findChildren<QWidget*>(QStringLiteral("noteText"));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[1]->accessibleName(), QStringLiteral("c.d \u2197"));

    // A few pixels in from the top left corner, on the first characters and so on the link; the
    // middle of the wide widget could miss it.
    QTest::mouseClick(lines[0], Qt::LeftButton, {}, QPoint(4, 6));
    QTest::mouseClick(lines[1], Qt::LeftButton, {}, QPoint(4, 6));
    EXPECT_EQ(opened, (QList<QUrl>{QUrl("https://a.b/x"), QUrl("https://www.c.d/e")}));
    // A click on a link must do one thing only, not open the address and tap as well.
    EXPECT_EQ(tapped.size(), 0);
}

TEST(NoteViewTest, UnsafeLinksAreTextThatTaps)
{
    UrlOpener::ScopedHandler handler([](const QUrl& url) {
        ADD_FAILURE() << "opened " << url.toString().toStdString();
        return true;
    });
    const Shown shown = show(QStringLiteral("[x](file:///etc/passwd)\n\n<javascript:alert(1)>"));
    QSignalSpy tapped(shown.view, &NoteView::tapped);
    const QList<QWidget*> lines = shown.view->findChildren<QWidget*>(QStringLiteral("noteText"));
    ASSERT_EQ(lines.size(), 2);
    // The bracket form stays as typed, so the reader sees the address it names. The form in angle
    // brackets loses only the brackets.
    EXPECT_EQ(lines[0]->accessibleName(), QStringLiteral("[x](file:///etc/passwd)"));
    EXPECT_EQ(lines[1]->accessibleName(), QStringLiteral("javascript:alert(1)"));
    QTest::mouseClick(lines[0], Qt::LeftButton, {}, QPoint(4, 6));
    QTest::mouseClick(lines[1], Qt::LeftButton, {}, QPoint(4, 6));
    // Both clicks behave as on plain text, and the handler above has not been called.
    EXPECT_EQ(tapped.size(), 2);
}

TEST(NoteViewTest, UrlOpenerRefusesOtherSchemes)
{
    QList<QUrl> opened;
    UrlOpener::ScopedHandler handler([&](const QUrl& url) {
        opened.append(url);
        return true;
    });
    const struct {
        const char* address;
        bool opens;
    } cases[] = {
        {"https://a.b", true},     {"http://a.b/x", true},     {"mailto:a@b.c", true}, {"HTTPS://A.B", true},
        {"file:///etc/passwd", false}, {"javascript:alert(1)", false}, {"data:text/html,x", false},
        {"ftp://a.b", false},      {"relative/path", false},   {"", false},
    };
    // canOpen and open have to agree on every address. QUrl stores the scheme in lower case, which
    // lets HTTPS pass, and a relative or empty address has no scheme to accept.
    for (const auto& c : cases) {
        EXPECT_EQ(UrlOpener::canOpen(QUrl(c.address)), c.opens) << c.address;
        EXPECT_EQ(UrlOpener::open(QUrl(c.address)), c.opens) << c.address;
    }
    // Four addresses are accepted, so the handler ran for those and was not called for the six
    // refused ones.
    EXPECT_EQ(opened.size(), 4);
}

namespace {

// Lists only the blocks that have widgets at the moment, so the length of the result tells how
// much of a long note has been built.
QStringList builtTexts(const NoteView& view)
{
    QStringList shown;
    for (const QWidget* text : view.findChildren<QWidget*>(QStringLiteral("noteText")))
        shown.append(text->accessibleName());
    return shown;
}

TEST(NoteViewTest, InAScrollAreaALongNoteIsBuiltNearThePartInViewAndAsItScrolls)
{
    const auto paragraphs = [](const QString& word) {
        QString note;
        // The blank line after each sentence makes it a paragraph, and so a block, of its own. The
        // number tells which part of the note has been built.
        for (int i = 0; i < 200; ++i)
            note += QStringLiteral("%1 %2 with a few more words\n\n").arg(word).arg(i);
        return note;
    };
    QScrollArea area;
    area.setPalette(Style::applicationPalette(false));
    area.setWidgetResizable(true);
    area.resize(300, 200);
    auto* view = new NoteView(Style::noteLook());
    // Switched on before the note is set, so that the first build is already limited to the part
    // in view.
    view->setBuildsInView(true);
    view->setNote(paragraphs(QStringLiteral("Paragraph")));
    // The scroll area takes ownership of the view and deletes it at the end of the test.
    area.setWidget(view);
    area.show();
    // What is in view is known only once the window is on the screen; the events handled next let
    // the blocks there be built.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
    QCoreApplication::processEvents();

    QStringList built = builtTexts(*view);
    ASSERT_FALSE(built.isEmpty());
    EXPECT_EQ(built.first(), QStringLiteral("Paragraph 0 with a few more words"));
    EXPECT_LT(built.size(), 40);  // a few screens of two hundred

    area.verticalScrollBar()->setValue(area.verticalScrollBar()->maximum());
    // Building blocks can change the height of the content and with it the end of the scroll
    // range, so each round jumps to the new maximum. Ten rounds at most keep a failure from
    // looping for ever.
    for (int round = 0; round < 10 && !builtTexts(*view).contains(QStringLiteral("Paragraph 199 with a few more words")); ++round) {
        area.verticalScrollBar()->setValue(area.verticalScrollBar()->maximum());
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(builtTexts(*view).contains(QStringLiteral("Paragraph 199 with a few more words")));

    // Another note while shown: built again near the part in view.
    area.verticalScrollBar()->setValue(0);
    view->setNote(paragraphs(QStringLiteral("Line")));
    QCoreApplication::processEvents();
    // The second pass handles events that were posted during the first.
    QCoreApplication::processEvents();
    built = builtTexts(*view);
    ASSERT_FALSE(built.isEmpty());
    EXPECT_TRUE(built.contains(QStringLiteral("Line 0 with a few more words")));
}

} // namespace

namespace {

// A turn of a mouse wheel over the widget, as the window system sends it.
bool turnWheel(QWidget* widget, int steps)
{
    const QPointF inside(widget->width() / 2.0, widget->height() / 2.0);
    // A notch of a usual wheel is 120 units, and a negative vertical value turns it towards the
    // user. Positive steps therefore scroll down, negative ones back up.
    QWheelEvent wheel(inside, widget->mapToGlobal(inside), QPoint(), QPoint(0, -120 * steps), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &wheel);
    // Readable at once because sendEvent delivers before it returns. False means nobody took the
    // turn, so a page around the block would get to scroll.
    return wheel.isAccepted();
}

} // namespace

TEST(NoteViewTest, AVerticalWheelScrollsAWideBlockSidewaysUntilItsEndThenPassesOn)
{
    const QString wide = QString(400, u'x');
    const Shown shown = show(QStringLiteral("```\n") + wide + QStringLiteral("\n```\n``` \nshort\n```"), false, 300);
    const QList<QScrollArea*> scrollers = shown.view->findChildren<QScrollArea*>();
    // Both code blocks get a scroll area, the short one too; only the range of the bar tells them
    // apart.
    ASSERT_EQ(scrollers.size(), 2);
    QScrollArea* code = scrollers[0];
    QScrollBar* bar = code->horizontalScrollBar();
    // Without a range to scroll, the checks below would say nothing about the wheel.
    ASSERT_GT(bar->maximum(), 0);

    // Sent to the viewport, the widget inside a scroll area that lies under the mouse.
    EXPECT_TRUE(turnWheel(code->viewport(), 1));
    EXPECT_GT(bar->value(), 0);
    bar->setValue(bar->maximum());
    EXPECT_FALSE(turnWheel(code->viewport(), 1));  // at its end: the page scrolls on
    EXPECT_TRUE(turnWheel(code->viewport(), -1));  // and back up
    EXPECT_LT(bar->value(), bar->maximum());

    // A block that fits leaves the wheel to the page.
    EXPECT_FALSE(turnWheel(scrollers[1]->viewport(), 1));
}

TEST(NoteViewTest, TheCutEdgesOfAWideBlockFade)
{
    // The first flag is the leading edge, the second the trailing one. An edge is cut when content
    // lies beyond it: leading for a position above 0, trailing for one below the maximum. With a
    // maximum of 0 everything fits and neither is cut.
    const NoteListView::CutEdges none{false, false};
    EXPECT_EQ(NoteListView::cutEdges(0, 0), none);
    EXPECT_EQ(NoteListView::cutEdges(0, 50), (NoteListView::CutEdges{false, true}));
    EXPECT_EQ(NoteListView::cutEdges(20, 50), (NoteListView::CutEdges{true, true}));
    EXPECT_EQ(NoteListView::cutEdges(50, 50), (NoteListView::CutEdges{true, false}));

    // Drawn: at the start the trailing edge shows the card's fill through the text, the leading
    // edge the text itself.
    const QString wide = QString(400, u'W');
    const Shown shown = show(QStringLiteral("```\n") + wide + QStringLiteral("\n```"), false, 300);
    QScrollArea* code = shown.view->findChildren<QScrollArea*>().first();
    // Runs the event loop for a moment, so that pending layout and paint work is done before the
    // grab.
    QTest::qWait(10);
    const QImage image = code->grab().toImage();
    // How much darker than the fill a band of columns is, a logical pixel wide each.
    const qreal ratio = image.devicePixelRatio();
    const auto ink = [&](int from, int columns) {
        int sum = 0;
        for (int x = int(from * ratio); x < int((from + columns) * ratio); ++x) {
            for (int y = 0; y < image.height(); ++y)
                sum += 255 - image.pixelColor(x, y).lightness();
        }
        return sum;
    };
    const int width = int(image.width() / ratio);
    // One column of bare fill times six is what a band of six columns holds without text. Taking
    // it off both bands leaves the darkness of the glyphs.
    const int fill = ink(0, 1) * 6;  // the padding before the text: the fill alone
    // Compares the first columns of text with the last six of the block. If the text at the start
    // adds 4000, the faded end may add less than 1000.
    EXPECT_GT(ink(14, 6) - fill, 4 * (ink(width - 6, 6) - fill));
    // The fade is an effect on the content widget inside the scroll area. It has to exist before
    // the next line asks whether it is switched on.
    ASSERT_NE(code->widget()->graphicsEffect(), nullptr);
    EXPECT_TRUE(code->widget()->graphicsEffect()->isEnabled());
}

TEST(NoteViewTest, OrderedMarkersLeaveAGapAndSetTheirDigitsTabular)
{
    const QFont body = Style::noteLook().body;
    // Equal widths for equally many digits keep the numbers in line. In many proportional fonts a
    // 1 is narrower than an 8, so this holds only with tabular digits.
    EXPECT_EQ(NoteListView::markerWidth(body, QStringLiteral("11.")), NoteListView::markerWidth(body, QStringLiteral("10.")));
    EXPECT_EQ(NoteListView::markerWidth(body, QStringLiteral("1.")), NoteListView::markerWidth(body, QStringLiteral("8.")));

    // The list counts on from nine, so its markers read 9., 10. and 11. whatever numbers were
    // typed. Each must have room for its own text plus the gap before the item.
    const Shown shown = show(QStringLiteral("9. nine\n10. ten\n100. hundred"));
    for (const QWidget* marker : shown.view->findChildren<QWidget*>(QStringLiteral("noteMarker")))
        EXPECT_GE(marker->width(), NoteListView::markerWidth(body, marker->accessibleName()) + NoteListView::markerGap)
            << marker->accessibleName().toStdString();
}
