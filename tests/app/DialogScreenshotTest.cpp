#include "app/AppTestSupport.h"

#include "account/SettingsWindow.h"
#include "app/MainView.h"
#include "app/MainWindow.h"
#include "app/Sidebar.h"
#include "app/TessalineApp.h"
#include "platform/UserDefaults.h"
#include "screens/ListCommands.h"
#include "ui/Style.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QDialog>
#include <QDir>
#include <QMessageBox>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Renders every dialog of the shell, a list's menu and the settings window, to PNG files under the build folder
// (tests/screenshots/dialog-*.png), light and dark, for a person to look at.
void save(QWidget& widget, const QString& name, bool dark)
{
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    QDir().mkpath(folder);
    const QString path = folder + QStringLiteral("/dialog-") + name + (dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png"));
    EXPECT_TRUE(widget.grab().save(path)) << path.toStdString();
}

void shown(QWidget& widget)
{
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&widget));
    settle();
}

TEST(DialogScreenshotTest, EveryDialogLightAndDark)
{
    for (const bool dark : {false, true}) {
        UserDefaults::standard().setValue(UserDefaults::inspector, false);
        AppStore app(true, Store::Kept{demoState(), demoViews()});
        app.answerRoutineRequests();
        app.store().setDarkTheme(dark);
        {
            TessalineApp tessaline(app.store());
            tessaline.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&tessaline.window()));
            Sidebar* sidebar = tessaline.mainView()->sidebar();

            sidebar->beginRename(*app.store().listByID(1));
            shown(*sidebar->renameDialog());
            save(*sidebar->renameDialog(), QStringLiteral("rename-list"), dark);
            sidebar->renameDialog()->reject();

            sidebar->beginDelete(*app.store().listByID(1));
            shown(*sidebar->deleteDialog());
            save(*sidebar->deleteDialog(), QStringLiteral("delete-list"), dark);
            sidebar->deleteDialog()->reject();

            QMessageBox* clear = openConfirmation(&tessaline.window(), QStringLiteral("Clear 3 done tasks in Work?"),
                                                  std::nullopt, QStringLiteral("Clear Done"), {});
            shown(*clear);
            save(*clear, QStringLiteral("clear-done"), dark);
            clear->reject();

            app.store().setMessage(QStringLiteral("The server could not be reached. Check the address in the settings."));
            settle();
            ASSERT_TRUE(tessaline.alert());
            shown(*tessaline.alert());
            save(*tessaline.alert(), QStringLiteral("alert"), dark);
            app.store().setMessage(std::nullopt);
            settle();

            sidebar->listView()->setFocus();
            const QRect work = sidebar->listView()->visualRect(sidebar->model().index(4));
            QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, work.center(),
                                        sidebar->listView()->viewport()->mapToGlobal(work.center()));
            QApplication::sendEvent(sidebar->listView()->viewport(), &menuEvent);
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_NE(menu, nullptr);
            shown(*menu);
            save(*menu, QStringLiteral("list-menu"), dark);
            menu->close();

            tessaline.openSettings();
            ASSERT_TRUE(tessaline.settingsWindow());
            shown(*tessaline.settingsWindow());
            save(*tessaline.settingsWindow(), QStringLiteral("settings"), dark);
            tessaline.settingsWindow()->close();
        }
        {
            AppStore signedOut(false);
            signedOut.store().setDarkTheme(dark);
            TessalineApp tessaline(signedOut.store());
            tessaline.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&tessaline.window()));
            signedOut.store().setMessage(QStringLiteral("Invalid token."));
            settle();
            ASSERT_TRUE(tessaline.alert());
            shown(*tessaline.alert());
            save(*tessaline.alert(), QStringLiteral("alert-signed-out"), dark);
            signedOut.store().setMessage(std::nullopt);
            settle();
        }
        settle();
    }
    QApplication::setPalette(Style::applicationPalette(false));
}

} // namespace
