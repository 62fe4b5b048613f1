/*
 * Checks the look and behaviour of alert boxes on real widgets: shapeAlert() is judged by the
 * width, font and line wrapping of a box that is on screen, openConfirmation() by its buttons and
 * by how often its callback ran. Labels are reached through the object names Qt gives them inside
 * a QMessageBox, and buttons through their text.
 */
#include "ui/Dialogs.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Shows a shaped alert and keeps pointers to its two labels, which the box owns; they are valid
// only as long as this struct lives.
struct Alert {
    QMessageBox box;
    QLabel* title = nullptr;
    QLabel* message = nullptr;

    Alert(const QString& windowTitle, const QString& titleText, const QString& messageText)
    {
        box.setWindowTitle(windowTitle);
        box.setText(titleText);
        box.setInformativeText(messageText);
        box.addButton(QMessageBox::Ok);
        // Shaped once the texts and the button are in place and before the box is shown, so the
        // sizes measured later are those of the finished layout.
        shapeAlert(box);
        box.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&box));
        // A lookup that finds nothing leaves the pointer null, which the first test asserts
        // against before using the labels.
        title = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        message = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
    }

    // Whether the label's text wraps at the width it was given: it is then taller than on one line.
    static bool wraps(const QLabel& label) { return label.heightForWidth(label.width()) > label.heightForWidth(10000); }
};

TEST(DialogsTest, AShortMessageStaysOnOneLineUnderABoldTitle)
{
    Alert alert(QString(), QStringLiteral("Delete Work and its 4 tasks?"),
                QStringLiteral("To keep its tasks, move them to the Inbox first."));
    ASSERT_NE(alert.title, nullptr);
    ASSERT_NE(alert.message, nullptr);
    EXPECT_TRUE(alert.title->font().bold());
    EXPECT_FALSE(alert.wraps(*alert.message));
}

TEST(DialogsTest, ALongMessageWrapsAtAReadableWidth)
{
    Alert alert(QString(), QStringLiteral("Something went wrong"),
                QStringLiteral("The server answered with an error that is far longer than one line of an alert could hold, "
                               "so it wraps onto the lines below it instead of stretching the box across the screen."));
    EXPECT_TRUE(alert.wraps(*alert.message));
    // Both bounds are exclusive: widths from 381 to 519 pass, so the box may neither stretch with
    // the text nor squeeze it into a narrow column.
    EXPECT_LT(alert.box.width(), 520);
    EXPECT_GT(alert.box.width(), 380);
}

TEST(DialogsTest, TheBoxLeavesRoomForItsWindowTitle)
{
    Alert alert(QStringLiteral("Couldn't sign in"), QStringLiteral("Couldn't sign in"), QStringLiteral("Invalid token."));
    // The title is measured in bold, and 140 pixels are added beside it: a title 110 wide needs a
    // box of at least 250.
    QFont bold = alert.box.font();
    bold.setBold(true);
    EXPECT_GE(alert.box.width(), QFontMetrics(bold).horizontalAdvance(QStringLiteral("Couldn't sign in")) + 140);
}

// Gives the first button with exactly this text, or null when there is none.
QAbstractButton* buttonLabelled(QWidget& dialog, const QString& text)
{
    for (QAbstractButton* button : dialog.findChildren<QAbstractButton*>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

TEST(Confirmation, OnlyTheDestructiveButtonConfirms)
{
    QWidget parent;
    parent.show();
    int confirmed = 0;
    // The call returns while the box is open, so the test can press its buttons itself.
    QMessageBox* box = openConfirmation(&parent, QStringLiteral("Delete <b>R&D</b>?"),
                                        QStringLiteral("To keep its tasks, move them to the Inbox first."),
                                        QStringLiteral("Delete"), [&] { ++confirmed; });
    EXPECT_EQ(box->textFormat(), Qt::PlainText);  // a list's name is never markup
    EXPECT_TRUE(box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))->font().bold());
    EXPECT_EQ(box->defaultButton(), buttonLabelled(*box, QStringLiteral("Cancel")));
    EXPECT_EQ(box->text(), QStringLiteral("Delete <b>R&D</b>?"));
    EXPECT_EQ(box->buttonRole(qobject_cast<QPushButton*>(buttonLabelled(*box, QStringLiteral("Delete")))),
              QMessageBox::DestructiveRole);
    // The count is read straight after click(), with no event loop between, so a callback must run
    // within the click to be seen.
    buttonLabelled(*box, QStringLiteral("Cancel"))->click();
    EXPECT_EQ(confirmed, 0);

    // The counter is shared with the first box and still 0 here, so the 1 below comes from this
    // click alone.
    QMessageBox* again = openConfirmation(&parent, QStringLiteral("Clear Done?"), std::nullopt,
                                          QStringLiteral("Clear Done"), [&] { ++confirmed; });
    EXPECT_TRUE(again->informativeText().isEmpty());
    buttonLabelled(*again, QStringLiteral("Clear Done"))->click();
    EXPECT_EQ(confirmed, 1);
}

} // namespace
