/*
 * Checks which standard pictures IconStyle removes, supplies itself or passes on from the Fusion
 * style it wraps. It is asked directly and also through real dialog widgets, whose icons show
 * whether they follow its answers.
 */
#include "ui/IconStyle.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStyleFactory>
#include <QStyleOption>
#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(IconStyleTest, DialogButtonsAndMessageBoxesShowNoPicturesAndTheClearMarkIsOurs)
{
    // Declared before the widgets so that it is destroyed after them: setStyle() does not take
    // ownership.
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
    // A warning icon is requested, yet no pixmap may result, since the style in use has no picture
    // for it.
    box.setIcon(QMessageBox::Warning);
    EXPECT_TRUE(box.iconPixmap().isNull());
}

// Fusion's pictures exactly, at each size it has them.
TEST(IconStyleTest, TheExtensionButtonsKeepFusionsPictures)
{
    const std::unique_ptr<IconStyle> style = std::make_unique<IconStyle>(QStyleFactory::create(QStringLiteral("Fusion")));
    // A second, unwrapped Fusion serves as the reference to compare with.
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        QStyleOption option;
        // The direction reaches the style through the option, so left-to-right and right-to-left
        // pictures are each compared with their own counterpart.
        option.direction = direction;
        for (const QStyle::StandardPixmap picture :
             {QStyle::SP_ToolBarHorizontalExtensionButton, QStyle::SP_ToolBarVerticalExtensionButton}) {
            const QIcon ours = style->standardIcon(picture, &option);
            const QIcon theirs = fusion->standardIcon(picture, &option);
            // Two null icons would have equal, empty size lists and leave the loop below nothing
            // to compare, so that case is ruled out first.
            ASSERT_FALSE(ours.isNull());
            EXPECT_EQ(ours.availableSizes(), theirs.availableSizes()) << picture << direction;
            for (const QSize& size : theirs.availableSizes())
                EXPECT_EQ(ours.pixmap(size).toImage(), theirs.pixmap(size).toImage()) << picture << direction;
        }
    }
}

} // namespace
