#include "screens/ListCommands.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

QAbstractButton* buttonLabelled(QWidget& dialog, const QString& text)
{
    for (QAbstractButton* button : dialog.findChildren<QAbstractButton*>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

TEST(RenameListDialog, RenameHandsOnTheTextAtThePressUntrimmed)
{
    QWidget parent;
    parent.show();
    std::optional<QString> renamed;
    QPointer<QDialog> dialog = openRenameListDialog(&parent, QStringLiteral("Errands"),
                                                    [&](const QString& name) { renamed = name; });
    ASSERT_TRUE(dialog);
    auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("renameListName"));
    ASSERT_TRUE(field);
    EXPECT_EQ(field->text(), QStringLiteral("Errands"));
    field->setText(QStringLiteral("  "));
    QAbstractButton* rename = buttonLabelled(*dialog, QStringLiteral("Rename"));
    ASSERT_TRUE(rename);
    EXPECT_TRUE(rename->isEnabled());
    rename->click();
    EXPECT_EQ(renamed, QStringLiteral("  "));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(dialog);
}

TEST(RenameListDialog, CancelHandsOnNothing)
{
    QWidget parent;
    parent.show();
    bool renamed = false;
    QPointer<QDialog> dialog = openRenameListDialog(&parent, QStringLiteral("Errands"), [&](const QString&) { renamed = true; });
    buttonLabelled(*dialog, QStringLiteral("Cancel"))->click();
    EXPECT_FALSE(renamed);
    EXPECT_FALSE(dialog->isVisible());
}

TEST(Confirmation, OnlyTheDestructiveButtonConfirms)
{
    QWidget parent;
    parent.show();
    int confirmed = 0;
    QMessageBox* box = openConfirmation(&parent, QStringLiteral("Delete <b>R&D</b>?"),
                                        QStringLiteral("To keep its tasks, move them to the Inbox first."),
                                        QStringLiteral("Delete"), [&] { ++confirmed; });
    EXPECT_EQ(box->textFormat(), Qt::PlainText);  // a list's name is never markup
    EXPECT_EQ(box->text(), QStringLiteral("Delete <b>R&D</b>?"));
    EXPECT_EQ(box->buttonRole(qobject_cast<QPushButton*>(buttonLabelled(*box, QStringLiteral("Delete")))),
              QMessageBox::DestructiveRole);
    buttonLabelled(*box, QStringLiteral("Cancel"))->click();
    EXPECT_EQ(confirmed, 0);

    QMessageBox* again = openConfirmation(&parent, QStringLiteral("Clear Done?"), std::nullopt,
                                          QStringLiteral("Clear Done"), [&] { ++confirmed; });
    EXPECT_TRUE(again->informativeText().isEmpty());
    buttonLabelled(*again, QStringLiteral("Clear Done"))->click();
    EXPECT_EQ(confirmed, 1);
}

} // namespace
