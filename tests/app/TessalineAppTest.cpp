/*
 * Runs the whole application object against a store with a fake transport and checks what spans
 * several views: swapping sign-in and main view in one window, remembering its geometry, alerts,
 * theme, shortcuts and signing out. Most tests start from AppFixture, signed in or not, change the
 * store, Nav or a widget, and let the event loop run before looking at the result. Defaults and
 * palette are shared by the process, so they are set or restored around each fixture.
 */
#include "app/TessalineApp.h"

#include "app/AppTestSupport.h"

#include "account/LoginView.h"
#include "account/ServerSheet.h"
#include "account/GeneralView.h"
#include "account/SettingsWindow.h"
#include "app/Commands.h"
#include "app/MainView.h"
#include "app/MainWindow.h"
#include "platform/UserDefaults.h"
#include "platform/WindowMemory.h"
#include "screens/DoneScreen.h"
#include "screens/ListsScreen.h"
#include "screens/TaskScreen.h"
#include "support/RunTask.h"
#include "ui/MenuStyle.h"
#include "ui/Style.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProxyStyle>
#include <QPushButton>
#include <QSettings>
#include <QSplitter>
#include <QTemporaryDir>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <array>

namespace {

using Place = Nav::Place;

const QByteArray meAnswer = R"({"account_id": 1, "email": "demo@example.com", "tz": "UTC", "week_start": 1})";

// Owns the store and the application built on it. The store is declared first because the
// application refers to it and must go before it.
struct AppFixture {
    AppStore app;
    std::unique_ptr<TessalineApp> tessaline;

    explicit AppFixture(bool signedIn)
        : app(signedIn, Store::Kept{demoState(), demoViews()})
    {
        // Set before the application is built, so that a value left by another test does not
        // decide whether the inspector shows.
        UserDefaults::standard().setValue(UserDefaults::inspector, false);
        app.answerRoutineRequests();
        tessaline = std::make_unique<TessalineApp>(app.store());
        tessaline->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&tessaline->window()));
    }
    ~AppFixture()
    {
        // The application is destroyed while the store still exists, and settling lets deferred
        // deletions finish. The light palette is put back last because it belongs to the whole
        // process and a dark one would carry over into the next test.
        tessaline.reset();
        settle();
        QApplication::setPalette(Style::applicationPalette(false));
    }

    MainWindow& window() { return tessaline->window(); }
};

TEST(TessalineAppTest, AlertTitles)
{
    EXPECT_EQ(alertTitle(true), QStringLiteral("Something went wrong"));
    EXPECT_EQ(alertTitle(false), QStringLiteral("Couldn't sign in"));
}

TEST(TessalineAppTest, SigningInAndOutSwapsTheContentOfTheSameWindow)
{
    AppFixture f(false);
    MainWindow* window = &f.window();
    EXPECT_EQ(window->objectName(), QStringLiteral("main"));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("tessaline"));
    EXPECT_EQ(window->size(), QSize(1000, 680));
    ASSERT_NE(f.tessaline->loginView(), nullptr);
    // resize() is bounded by the window's minimum, so asking for 100 by 100 reveals it: at least
    // 420 by 540 with the sign-in view, at least 680 by 420 with the main view later.
    window->resize(100, 100);
    EXPECT_GE(window->width(), 420);
    EXPECT_GE(window->height(), 540);

    // Set before signing in, to show that neither the sign-in nor the later end of the session
    // touches the place.
    f.tessaline->nav().setPlace(Place::list(2));
    f.app.fake().on("GET", "/me", FakeTransport::Answer::ok(meAnswer));
    LoginView* login = f.tessaline->loginView();
    login->showServerSheet();
    ServerSheet* sheet = login->serverSheet();
    ASSERT_NE(sheet, nullptr);
    // The blanks around both entries and the two slashes ending the server must be gone in what
    // the store keeps.
    sheet->serverField()->setText(QStringLiteral("  https://tasks.example// "));
    sheet->tokenField()->setText(QStringLiteral(" secret "));
    QTest::mouseClick(sheet->connectButton(), Qt::LeftButton);
    runUntil([&] { return f.tessaline->mainView() != nullptr; });
    EXPECT_EQ(&f.window(), window);
    EXPECT_EQ(f.app.store().token(), QStringLiteral("secret"));
    EXPECT_EQ(f.app.store().server(), QStringLiteral("https://tasks.example"));
    EXPECT_EQ(f.tessaline->loginView(), nullptr);
    window->resize(100, 100);
    EXPECT_GE(window->width(), 680);
    EXPECT_GE(window->height(), 420);
    EXPECT_LT(window->minimumSizeHint().height(), 540);  // the sign-in view's minimum went with it
    EXPECT_EQ(f.tessaline->nav().place(), Place::list(2));

    // A QPointer turns null when its object is deleted, so the view's end can be observed safely.
    QPointer<MainView> main = f.tessaline->mainView();
    f.app.store().endSession(false);
    ASSERT_NE(f.tessaline->loginView(), nullptr);
    // Straight after the session ends the old view may still await its deletion, so being hidden
    // is enough here. After settle() it must really be gone.
    EXPECT_TRUE(main.isNull() || main->isHidden());
    settle();
    EXPECT_TRUE(main.isNull());
    EXPECT_EQ(&f.window(), window);
    // Nav lives on through the session's end.
    EXPECT_EQ(f.tessaline->nav().place(), Place::list(2));
}

TEST(TessalineAppTest, TheWindowsFrameAndColumnsComeBackAtTheNextStart)
{
    QTemporaryDir folder;
    // Each call opens the same settings file anew, as another start of the program would. The
    // temporary folder keeps the test away from real settings.
    const auto memory = [&folder] {
        return std::make_unique<WindowMemory>(
            std::make_unique<QSettings>(folder.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat));
    };
    UserDefaults::standard().setValue(UserDefaults::inspector, false);
    AppStore app(true, Store::Kept{demoState(), demoViews()});
    app.answerRoutineRequests();
    {
        // The inner scope ends the first application before the second is built, so the second can
        // learn the geometry only from the file.
        TessalineApp first(app.store(), memory());
        first.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&first.window()));
        EXPECT_EQ(first.window().size(), QSize(MainWindow::defaultWidth, MainWindow::defaultHeight));
        first.window().setGeometry(QRect(30, 40, 760, 500));
        // The columns are read, changed and written back, so that the other widths keep their
        // values.
        WindowColumns columns = first.mainView()->columns();
        columns.sidebarWidth = 260;
        first.mainView()->setColumns(columns);
        first.mainView()->setSidebarShown(false);
        settle();
    }
    settle();
    {
        TessalineApp second(app.store(), memory());
        second.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&second.window()));
        EXPECT_EQ(second.window().geometry(), QRect(30, 40, 760, 500));
        EXPECT_EQ(second.mainView()->columns().sidebarWidth, 260);
        EXPECT_FALSE(second.mainView()->sidebarShown());
        // A hidden pane has size 0 in a splitter, so the sidebar must be shown before its width
        // can be read there. It returns at 260, although it was hidden when the first application
        // ended.
        second.mainView()->setSidebarShown(true);
        settle();
        EXPECT_EQ(second.mainView()->splitter()->sizes()[0], 260);
    }
    settle();
}

TEST(TessalineAppTest, TheAlertIsTitledByTheSessionAndOkClearsTheMessage)
{
    AppFixture f(false);
    f.app.store().setMessage(QStringLiteral("Invalid token (401)"));
    QMessageBox* alert = f.tessaline->alert();
    ASSERT_NE(alert, nullptr);
    EXPECT_TRUE(alert->isVisible());
    EXPECT_EQ(alert->text(), QStringLiteral("Couldn't sign in"));
    EXPECT_EQ(alert->informativeText(), QStringLiteral("Invalid token (401)"));
    ASSERT_EQ(alert->buttons().size(), 1);
    EXPECT_EQ(alert->buttons().first()->text(), QStringLiteral("OK"));
    alert->buttons().first()->click();
    EXPECT_FALSE(f.app.store().message());
    settle();
    EXPECT_EQ(f.tessaline->alert(), nullptr);

    // A token makes this a signed-in session, which changes the title of the next alert from
    // "Couldn't sign in" to "Something went wrong".
    f.app.store().setToken(QStringLiteral("tok"));
    f.app.store().setMessage(QStringLiteral("<b>Server</b> said no."));
    alert = f.tessaline->alert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text(), QStringLiteral("Something went wrong"));
    // Qt gives the informative text's label this object name. Its format must be plain text, or
    // the tags in a server's message would be rendered.
    auto* label = alert->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    // Escape has to clear the message just as OK does.
    QTest::keyClick(alert, Qt::Key_Escape);
    EXPECT_FALSE(f.app.store().message());
}

TEST(TessalineAppTest, TheAppearanceFollowsTheDarkTheme)
{
    AppFixture f(true);
    EXPECT_FALSE(Style::isDark(QApplication::palette()));
    // The settings window is open while the theme changes, as it is when its switch is used.
    f.tessaline->openSettings();
    SettingsWindow* settings = f.tessaline->settingsWindow();
    ASSERT_NE(settings, nullptr);
    // Looks at the window, its tab bar and a page separately, because a palette that reaches the
    // window need not have reached its children.
    const auto settingsDark = [&] {
        return std::array{Style::isDark(settings->palette()), Style::isDark(settings->tabs()->tabBar()->palette()),
                          Style::isDark(settings->generalView()->palette())};
    };
    f.app.store().setDarkTheme(true);
    EXPECT_TRUE(Style::isDark(QApplication::palette()));
    // The application's palette changes at once, but the widgets are checked only after the event
    // loop has run.
    settle();
    EXPECT_TRUE(Style::isDark(f.window().palette()));
    EXPECT_EQ(settingsDark(), (std::array{true, true, true}));
    const auto* style = qobject_cast<const MenuStyle*>(QApplication::style());
    ASSERT_NE(style, nullptr);
    // Under our menus, scroll bars and pictures, Fusion draws the rest.
    const QStyle* base = style;
    // Steps down from proxy to proxy until a style is no longer a QProxyStyle; that one does the
    // basic drawing.
    while (const auto* proxy = qobject_cast<const QProxyStyle*>(base))
        base = proxy->baseStyle();
    EXPECT_EQ(base->name().toLower(), QStringLiteral("fusion"));
    f.app.store().setDarkTheme(false);
    EXPECT_FALSE(Style::isDark(QApplication::palette()));
    settle();
    EXPECT_EQ(settingsDark(), (std::array{false, false, false}));
}

TEST(TessalineAppTest, StartNewListGoesToTheInboxOnlyFromNoPlace)
{
    AppFixture f(true);
    Nav& nav = f.tessaline->nav();
    nav.setPlace(std::nullopt);
    f.tessaline->startNewList();
    EXPECT_EQ(nav.place(), Place::inbox());
    // The counter rises with each call whatever the place is, from 0 to 1 and then 2; only the
    // move to the Inbox depends on there being no place.
    EXPECT_EQ(nav.newList(), 1);
    nav.setPlace(Place::done());
    f.tessaline->startNewList();
    EXPECT_EQ(nav.place(), Place::done());
    EXPECT_EQ(nav.newList(), 2);
}

TEST(TessalineAppTest, PlaceShortcutsSwitchTheDetailPage)
{
    AppFixture f(true);
    f.window().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f.window()));
    MainView* main = f.tessaline->mainView();
    ASSERT_NE(main, nullptr);
    // Key events go to the widget with the focus, or to the window if there is none. It is looked
    // up again for each later key because switching pages can move the focus or delete the widget
    // that had it.
    QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : &f.window();

    // The page follows on the next turn of the event loop.
    QTest::keyClick(focus, Qt::Key_2, Qt::ControlModifier);
    QCoreApplication::processEvents();
    EXPECT_NE(qobject_cast<ListsScreen*>(main->page()), nullptr);
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &f.window(), Qt::Key_3, Qt::ControlModifier);
    QCoreApplication::processEvents();
    EXPECT_NE(qobject_cast<DoneScreen*>(main->page()), nullptr);
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &f.window(), Qt::Key_1, Qt::ControlModifier);
    QCoreApplication::processEvents();
    ASSERT_NE(qobject_cast<TaskScreen*>(main->page()), nullptr);
    EXPECT_EQ(qobject_cast<TaskScreen*>(main->page())->key(), QStringLiteral("inbox"));
}

TEST(TessalineAppTest, SignOutFromTheSettingsWindowBringsBackTheSignInView)
{
    AppFixture f(true);
    f.app.fake().on("POST", "/auth/logout", FakeTransport::Answer::status(204));
    f.tessaline->commands().settings()->trigger();
    SettingsWindow* settings = f.tessaline->settingsWindow();
    ASSERT_NE(settings, nullptr);
    EXPECT_TRUE(settings->isVisible());
    QTest::mouseClick(settings->signOutButton(), Qt::LeftButton);
    // The sign-in view is back right after the click, without waiting for the server; the logout
    // request is awaited only at the end.
    EXPECT_NE(f.tessaline->loginView(), nullptr);
    // isVisibleTo() asks whether the button would show if the settings window did, so the result
    // does not depend on that window being open.
    EXPECT_FALSE(settings->signOutButton()->isVisibleTo(settings));
    runUntil([&] { return f.app.sent().contains(QStringLiteral("POST /auth/logout")); });
}

} // namespace
