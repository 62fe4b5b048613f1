#include "editor/Editor.h"

#include "support/TaskTestSupport.h"

#include "editor/FormTextField.h"
#include "editor/ListPicker.h"
#include "notes/NoteView.h"
#include "ui/Style.h"

#include <QDir>
#include <QImage>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

const QString note = QStringLiteral(
    "## Before the trip\n"
    "Book the **flights** and check the *baggage* rules on https://www.example.com/bags.\n"
    "\n"
    "- [x] passports\n"
    "- [ ] travel insurance\n"
    "- adapters\n"
    "\n"
    "```sh\n"
    "rsync -av ~/photos/ backup:/photos/ --exclude '*.tmp'\n"
    "```\n"
    "\n"
    "| Day | Plan | Budget |\n"
    "|:--|:-:|--:|\n"
    "| Mon | Alfama | 40 |\n"
    "| Tue | Sintra | 65 |\n");

// The editor as the inspector shows it, in light and dark, written to "screenshots/editor-light.png"
// and "screenshots/editor-dark.png" beside the test binary, and once more with the note opened for
// editing ("editing-light.png", "editing-dark.png"); the colours of the page, the cards and the
// highlighted chip are checked.
class EditorScreenshot : public ::testing::TestWithParam<bool> {};

TEST_P(EditorScreenshot, PaintsTheFormInItsColours)
{
    const bool dark = GetParam();
    QuietStore quiet;
    Store& store = *quiet.store;
    State state;
    state.lists = {TaskList{3, QStringLiteral("Home"), 0, 0}, TaskList{7, QStringLiteral("Work"), 0, 0},
                   TaskList{9, QStringLiteral("Holiday planning"), 0, 0}, TaskList{11, QStringLiteral("Errands"), 0, 0}};
    store.setState(state);
    TaskItem item = task("Plan the week in Lisbon with Sam and book everything before the prices go up in May");
    item.listId = 9;
    item.note = note;
    store.setViews({{QStringLiteral("list:9"), {item}}});

    QWidget window;
    window.setPalette(Style::applicationPalette(dark));
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* form = new EditorForm(store, item, 0, {}, {});
    layout->addWidget(form);
    window.resize(300, 720);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    const QImage image = window.grab().toImage();
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    QDir().mkpath(folder);
    EXPECT_TRUE(image.save(folder + (dark ? QStringLiteral("/editor-dark.png") : QStringLiteral("/editor-light.png"))));

    const qreal ratio = image.devicePixelRatio();
    const auto at = [&](QPoint point) { return image.pixelColor((QPointF(point) * ratio).toPoint()).rgb(); };
    const auto inWindow = [&](QWidget* widget, QPoint point) { return widget->mapTo(&window, point); };
    EXPECT_EQ(at(QPoint(3, 3)), Palette::page(dark).rgb());
    // Beside the title text, inside its card.
    FormTextField* title = form->titleField();
    EXPECT_EQ(at(inWindow(title, QPoint(title->width() - 2, title->height() / 2))), Palette::card(dark).rgb());
    // The highlighted chip is tinted with the accent, the others have the subtle fill.
    ListChip* holiday = form->listPicker()->findChild<ListChip*>(QStringLiteral("list-Holiday planning"));
    ASSERT_NE(holiday, nullptr);
    EXPECT_TRUE(holiday->highlighted());
    const QColor tint = QColor::fromRgb(at(inWindow(holiday, QPoint(holiday->width() / 2, 2))));
    const QColor card = Palette::card(dark);
    EXPECT_GT(tint.blue() - tint.red(), card.blue() - card.red());
    // The long title wraps onto more than one line of its field.
    EXPECT_GT(title->height(), 2 * QFontMetrics(title->font()).lineSpacing());
    EXPECT_FALSE(form->noteView()->isHidden());
    QTest::mouseClick(form->noteView(), Qt::LeftButton, {}, QPoint(4, 4));
    // The note field takes its height over a few rounds of layout.
    for (int round = 0; round < 5; ++round)
        QCoreApplication::processEvents();
    ASSERT_FALSE(form->noteField()->isHidden());
    EXPECT_TRUE(window.grab().toImage().save(
        folder + (dark ? QStringLiteral("/editing-dark.png") : QStringLiteral("/editing-light.png"))));
}

INSTANTIATE_TEST_SUITE_P(Appearances, EditorScreenshot, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Dark" : "Light"; });

} // namespace
