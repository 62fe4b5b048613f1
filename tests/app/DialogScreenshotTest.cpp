/*
 * Takes a whole TessalineApp over the demo account through its dialogs one after another, saves a
 * picture of each and closes it before the next one opens. The sequence runs once per theme,
 * followed by a short one for a signed-out store. The checks cover that each window appears and
 * that its file is written; how it looks is left to the eye. Steps that depend on a setting, a
 * selection or unsent changes prepare it just before they open their dialog.
 */
#include "app/AppTestSupport.h"

#include "account/AccountPane.h"
#include "account/SettingsWindow.h"
#include "account/SignOutButton.h"
#include "editor/Editor.h"
#include "app/MainView.h"
#include "app/MainWindow.h"
#include "app/Sidebar.h"
#include "app/TessalineApp.h"
#include "platform/UserDefaults.h"
#include "screens/ListCommands.h"
#include "ui/Dialogs.h"
#include "ui/Style.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QDialog>
#include <QDir>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Renders every dialog of the shell, a list's menu and the settings window, to PNG files under the build folder
// (tests/screenshots/dialog-*.png), light and dark, for a person to look at.
void save(QWidget& widget, const QString& name, bool dark)
{
    // The folder sits beside the test executable, so the result does not depend on the working
    // directory.
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    QDir().mkpath(folder);
    // The theme is part of the name, so the second pass does not overwrite the first:
    // "rename-list" gives dialog-rename-list-light.png and dialog-rename-list-dark.png.
    const QString path = folder + QStringLiteral("/dialog-") + name + (dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png"));
    // grab() renders the widget itself and not the screen, so windows lying over it do not show in
    // the picture. The format follows from the file's ending.
    EXPECT_TRUE(widget.grab().save(path)) << path.toStdString();
}

// Call this before save(): once the window is exposed, settle() lets deferred work come through,
// so the picture shows the finished layout.
void shown(QWidget& widget)
{
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&widget));
    settle();
}

TEST(DialogScreenshotTest, EveryDialogLightAndDark)
{
    for (const bool dark : {false, true}) {
        // The setting outlives a single window, so it is put in a known state first. The inspector
        // stays closed until the step that needs the editor.
        UserDefaults::standard().setValue(UserDefaults::inspector, false);
        AppStore app(true, Store::Kept{demoState(), demoViews()});
        app.answerRoutineRequests();
        // The theme is chosen before the shell is built, so its windows start out in the right
        // colours.
        app.store().setDarkTheme(dark);
        {
            // The block ends this shell before the signed-out one is made, so the two never stand
            // side by side.
            TessalineApp tessaline(app.store());
            tessaline.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&tessaline.window()));
            Sidebar* sidebar = tessaline.mainView()->sidebar();

            // The list is dereferenced without a check, so the demo state has to contain a list
            // with id 1.
            sidebar->beginRename(*app.store().listByID(1));
            shown(*sidebar->renameDialog());
            save(*sidebar->renameDialog(), QStringLiteral("rename-list"), dark);
            sidebar->renameDialog()->reject();

            sidebar->beginDelete(*app.store().listByID(1));
            shown(*sidebar->deleteDialog());
            save(*sidebar->deleteDialog(), QStringLiteral("delete-list"), dark);
            sidebar->deleteDialog()->reject();

            // Opened directly with fixed text: no explanation below the title and an empty
            // function as the action. The 3 is part of the wording and is not counted from the
            // store.
            QMessageBox* clear = openConfirmation(&tessaline.window(), QStringLiteral("Clear 3 done tasks in Work?"),
                                                  std::nullopt, QStringLiteral("Clear Done"), {});
            shown(*clear);
            save(*clear, QStringLiteral("clear-done"), dark);
            clear->reject();

            // The alert follows the store's message: setting one brings the alert up on a later
            // turn of the event loop, and clearing it takes the alert away. It has to be cleared
            // before the next dialog.
            app.store().setMessage(QStringLiteral("The server could not be reached. Check the address in the settings."));
            settle();
            ASSERT_TRUE(tessaline.alert());
            shown(*tessaline.alert());
            save(*tessaline.alert(), QStringLiteral("alert"), dark);
            app.store().setMessage(std::nullopt);
            settle();

            sidebar->listView()->setFocus();
            const QRect work = sidebar->listView()->visualRect(sidebar->model().index(4));
            // visualRect() gives viewport coordinates, so the global position is mapped through
            // the viewport and not through the list. The event is sent to the viewport for the
            // same reason.
            QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, work.center(),
                                        sidebar->listView()->viewport()->mapToGlobal(work.center()));
            QApplication::sendEvent(sidebar->listView()->viewport(), &menuEvent);
            // This works because the menu opens without blocking: sendEvent() returns while the
            // menu is still the active popup.
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_NE(menu, nullptr);
            shown(*menu);
            save(*menu, QStringLiteral("list-menu"), dark);
            menu->close();

            // A list's name is the user's own and can be long: the title wraps, the box stays readable.
            QMessageBox* longTitle = openConfirmation(
                &tessaline.window(),
                QStringLiteral("Delete Groceries and other errands for the family gathering on Saturday and its 12 tasks?"),
                QStringLiteral("To keep its tasks, move them to the Inbox first."), QStringLiteral("Delete"), {});
            shown(*longTitle);
            save(*longTitle, QStringLiteral("delete-list-long-name"), dark);
            longTitle->reject();

            app.store().setMessage(QStringLiteral("The server answered with an error that is far longer than one line of an "
                                                  "alert could hold, so it wraps onto the lines below it."));
            settle();
            ASSERT_TRUE(tessaline.alert());
            shown(*tessaline.alert());
            save(*tessaline.alert(), QStringLiteral("alert-long"), dark);
            app.store().setMessage(std::nullopt);
            settle();

            UserDefaults::standard().setValue(UserDefaults::inspector, true);
            // With the inspector on and exactly one task selected, the main view builds an editor,
            // and its Delete button is what opens the next dialog.
            tessaline.nav().setSelection({taskId("Call the plumber")});
            settle();
            ASSERT_TRUE(tessaline.mainView()->editor());
            tessaline.mainView()->editor()->deleteButton()->click();
            QMessageBox* deleteTask = tessaline.mainView()->editor()->deleteConfirmation();
            ASSERT_NE(deleteTask, nullptr);
            shown(*deleteTask);
            save(*deleteTask, QStringLiteral("delete-task"), dark);
            deleteTask->reject();
            // The inspector is closed again, so the setting does not carry over into the
            // signed-out shell below.
            UserDefaults::standard().setValue(UserDefaults::inspector, false);

            tessaline.openSettings();
            ASSERT_TRUE(tessaline.settingsWindow());
            shown(*tessaline.settingsWindow());
            save(*tessaline.settingsWindow(), QStringLiteral("settings"), dark);

            AccountPane* account = tessaline.settingsWindow()->accountPane();
            account->confirmDeletion();
            ASSERT_NE(account->deleteDialog(), nullptr);
            shown(*account->deleteDialog());
            save(*account->deleteDialog(), QStringLiteral("delete-account"), dark);
            account->deleteDialog()->reject();

            // The fake keeps its answers back from here on, so the changes queued below cannot be
            // delivered and sign-out has something unsent to ask about.
            app.fake().setHolding(true);
            QList<Store::Pending> unsent;
            // The three changes concern the same task, but each has its own id, so they are three
            // separate entries in the queue.
            for (int i = 0; i < 3; ++i)
                unsent.append({QUuid::createUuid(), taskId("Renew passport"), QStringLiteral("PATCH"), QByteArray(R"({"done":true})")});
            app.store().setPending(unsent);
            account->signOutButton()->press();
            ASSERT_NE(account->signOutButton()->dialog(), nullptr);
            shown(*account->signOutButton()->dialog());
            save(*account->signOutButton()->dialog(), QStringLiteral("sign-out"), dark);
            account->signOutButton()->dialog()->reject();
            settle();
            tessaline.settingsWindow()->close();
        }
        {
            // The signed-out shell has a store of its own without kept data, so the alert is shown
            // over what a user sees before signing in.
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
        // Gives deferred deletes of both shells a chance to run before the next theme begins.
        settle();
    }
    // The palette belongs to the whole application, and the last pass was the dark one. Without
    // this, tests that run later in the same process would start with dark colours.
    QApplication::setPalette(Style::applicationPalette(false));
}

} // namespace
