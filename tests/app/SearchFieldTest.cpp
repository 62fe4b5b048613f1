/*
 * Checks that a SearchField and its Nav stay in step both ways: typing, Escape and the clear
 * button change the query, and a query set on the Nav changes the text. Nav's find value acts as a
 * counter whose rise moves the focus into a field that is shown. Focus needs an active window, so
 * SearchWindow waits for one and first gives the focus to a second line edit. The two tests about
 * find build their own window, because they set the value before it is shown.
 */
#include "app/SearchField.h"

#include "ui/Nav.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// The order of the members matters: other needs window as its parent, and nav is destroyed after
// window, which deletes the field that uses it.
struct SearchWindow {
    Nav nav;
    QWidget window;
    QLineEdit* other = new QLineEdit(&window);
    SearchField* field = nullptr;

    SearchWindow()
    {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(other);
        field = new SearchField(nav, &window);
        layout->addWidget(field);
        window.show();
        window.activateWindow();
        // EXPECT rather than ASSERT, because the fatal form returns from the function and cannot
        // be used in a constructor.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        other->setFocus();
    }
};

TEST(SearchFieldTest, TypingSetsTheQueryAfterEveryKey)
{
    SearchWindow w;
    EXPECT_EQ(w.field->placeholderText(), QStringLiteral("Search tasks"));
    w.field->setFocus();
    QStringList seen;
    QObject::connect(&w.nav, &Nav::queryChanged, [&] { seen.append(w.nav.query()); });
    // The trailing space counts: five keys give five changes, the last being "milk " with the
    // caret at 5.
    QTest::keyClicks(w.field, QStringLiteral("milk "));
    EXPECT_EQ(seen, (QStringList{"m", "mi", "mil", "milk", "milk "}));
    EXPECT_EQ(w.field->cursorPosition(), 5);
}

TEST(SearchFieldTest, EscapeEmptiesTheBoxAndTheQuery)
{
    SearchWindow w;
    w.field->setFocus();
    QTest::keyClicks(w.field, QStringLiteral("milk"));
    QTest::keyClick(w.field, Qt::Key_Escape);
    EXPECT_TRUE(w.field->text().isEmpty());
    EXPECT_TRUE(w.nav.query().isEmpty());

    // With nothing to clear the key goes on to the window.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // Sent by hand so that the accepted flag can be read afterwards.
    QApplication::sendEvent(w.field, &escape);
    EXPECT_FALSE(escape.isAccepted());
}

TEST(SearchFieldTest, AQueryFromElsewhereShowsAndTheCaretStaysForAnEqualText)
{
    SearchWindow w;
    w.nav.setQuery(QStringLiteral("bread"));
    EXPECT_EQ(w.field->text(), QStringLiteral("bread"));
    // Position 2 of 5 is neither end, so setting the text anew would show as a caret that jumped
    // to the end.
    w.field->setCursorPosition(2);
    // An echo of the same text leaves the field alone.
    QSignalSpy spy(&w.nav, &Nav::queryChanged);
    Q_EMIT w.field->textEdited(QStringLiteral("bread"));
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(w.field->cursorPosition(), 2);
    w.nav.setQuery(QString());
    EXPECT_TRUE(w.field->text().isEmpty());
}

TEST(SearchFieldTest, TheClearButtonEmptiesTheQuery)
{
    SearchWindow w;
    w.nav.setQuery(QStringLiteral("bread"));
    QToolButton* clear = nullptr;
    for (QToolButton* button : w.field->findChildren<QToolButton*>()) {
        // QLineEdit has no accessor for its clear button, so it is told from other buttons, such
        // as the icon's, by the object name Qt gives its action.
        if (button->defaultAction() && button->defaultAction()->objectName() == QLatin1String("_q_qlineeditclearaction"))
            clear = button;
    }
    ASSERT_NE(clear, nullptr);
    clear->click();
    EXPECT_TRUE(w.nav.query().isEmpty());
}

TEST(SearchFieldTest, EveryRiseOfFindTakesTheFocusButNotTheFirstValue)
{
    Nav nav;
    // The field is created with find already at 5. That starting value is not a request, so the
    // focus must stay on the other box.
    nav.setFind(5);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* other = new QLineEdit(&window);
    layout->addWidget(other);
    auto* field = new SearchField(nav, &window);
    layout->addWidget(field);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    other->setFocus();
    EXPECT_FALSE(field->hasFocus());

    nav.setFind(nav.find() + 1);
    EXPECT_TRUE(field->hasFocus());
    // From 6 to 7 while the field already has the focus: nothing is lost. The next rise, to 8,
    // comes after the focus has moved away and must bring it back.
    nav.setFind(nav.find() + 1);
    EXPECT_TRUE(field->hasFocus());
    other->setFocus();
    nav.setFind(nav.find() + 1);
    EXPECT_TRUE(field->hasFocus());
}

TEST(SearchFieldTest, ARiseWhileNotShownCountsAsHandled)
{
    Nav nav;
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* other = new QLineEdit(&window);
    layout->addWidget(other);
    auto* field = new SearchField(nav, &window);
    layout->addWidget(field);
    // The rise comes while the window is hidden. It must not be saved up and take the focus once
    // the window appears.
    nav.setFind(1);
    EXPECT_FALSE(field->hasFocus());

    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    other->setFocus();
    // A different change on the Nav gives the field an occasion to act on the old rise, and it
    // must not.
    nav.setQuery(QStringLiteral("x"));
    EXPECT_FALSE(field->hasFocus());
    nav.setFind(2);
    EXPECT_TRUE(field->hasFocus());
}

// The magnifier is drawn in the placeholder colour of the theme in use, also after a switch.
TEST(SearchFieldTest, TheIconFollowsTheTheme)
{
    Nav nav;
    SearchField field(nav);
    auto* icon = field.findChild<QAction*>(QStringLiteral("searchIcon"));
    ASSERT_NE(icon, nullptr);
    const auto inkOf = [&] {
        const QImage image = icon->icon().pixmap(QSize(16, 16), 2.0).toImage();
        QColor ink;
        // Scans row by row for the first pixel that is not fully transparent. The outer loop ends
        // as soon as ink holds a valid colour.
        for (int y = 0; y < image.height() && !ink.isValid(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (image.pixelColor(x, y).alpha() > 0) {
                    ink = image.pixelColor(x, y);
                    break;
                }
            }
        }
        return ink;
    };
    QPalette light = field.palette();
    light.setColor(QPalette::PlaceholderText, QColor(0, 0, 0, 66));
    field.setPalette(light);
    const QColor before = inkOf();
    QPalette dark = field.palette();
    dark.setColor(QPalette::PlaceholderText, QColor(255, 255, 255, 66));
    field.setPalette(dark);
    const QColor after = inkOf();
    // Black ink has red near 0 and white ink near 255, so 50 and 200 tell them apart with room for
    // rounding in faint pixels.
    EXPECT_LT(before.red(), 50);
    EXPECT_GT(after.red(), 200);
}

} // namespace
