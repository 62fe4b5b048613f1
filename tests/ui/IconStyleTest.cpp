#include "ui/IconStyle.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStyleFactory>
#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(IconStyleTest, DialogButtonsAndMessageBoxesShowNoPicturesAndTheClearMarkIsOurs)
{
    const std::unique_ptr<IconStyle> style = std::make_unique<IconStyle>(QStyleFactory::create(QStringLiteral("Fusion")));
    EXPECT_EQ(style->styleHint(QStyle::SH_DialogButtonBox_ButtonsHaveIcons), 0);
    for (const QStyle::StandardPixmap picture : {QStyle::SP_MessageBoxWarning, QStyle::SP_MessageBoxCritical,
                                                 QStyle::SP_MessageBoxInformation, QStyle::SP_MessageBoxQuestion})
        EXPECT_TRUE(style->standardIcon(picture).isNull()) << picture;
    EXPECT_FALSE(style->standardIcon(QStyle::SP_LineEditClearButton).isNull());

    QDialogButtonBox buttons;
    buttons.setStyle(style.get());
    QPushButton* cancel = buttons.addButton(QDialogButtonBox::Cancel);
    EXPECT_TRUE(cancel->icon().isNull());

    QMessageBox box;
    box.setStyle(style.get());
    box.setIcon(QMessageBox::Warning);
    EXPECT_TRUE(box.iconPixmap().isNull());
}

} // namespace
