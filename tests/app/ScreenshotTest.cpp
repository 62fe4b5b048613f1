#include "app/AppTestSupport.h"

#include "app/MainView.h"
#include "app/MainWindow.h"
#include "app/TessalineApp.h"
#include "platform/UserDefaults.h"
#include "ui/Style.h"

#include <QApplication>
#include <QDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Renders the main window over the demo data to PNG files under the build folder
// (tests/screenshots/), for a person to look at: light and dark, the Inbox with the toast and
// the sync bar, and a list with a selected task in the inspector.
void render(bool dark, const QString& name, const std::function<void(TessalineApp&, AppStore&)>& arrange)
{
    UserDefaults::standard().setValue(UserDefaults::inspector, false);
    AppStore app(true, Store::Kept{demoState(), demoViews()});
    app.answerRoutineRequests();
    app.store().setDarkTheme(dark);
    {
        TessalineApp tessaline(app.store());
        tessaline.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&tessaline.window()));
        arrange(tessaline, app);
        settle();
        const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
        QDir().mkpath(folder);
        const QString path = folder + u'/' + name + (dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png"));
        EXPECT_TRUE(tessaline.window().grab().save(path)) << path.toStdString();
    }
    settle();
    UserDefaults::standard().setValue(UserDefaults::inspector, false);
    QApplication::setPalette(Style::applicationPalette(false));
}

TEST(ScreenshotTest, MainWindowLightAndDark)
{
    for (const bool dark : {false, true}) {
        render(dark, QStringLiteral("inbox"), [](TessalineApp&, AppStore& app) {
            app.fake().setHolding(true);
            Store::Pending change{QUuid::createUuid(), taskId("Call the plumber"), QStringLiteral("PATCH"),
                                  QByteArray(R"({"done":true})")};
            app.store().setPending({change});
            app.store().setWaiting(true);
            app.store().showToast(QStringLiteral("Done"), [] {});
        });
        render(dark, QStringLiteral("list"), [](TessalineApp& tessaline, AppStore&) {
            UserDefaults::standard().setValue(UserDefaults::inspector, true);
            tessaline.nav().setPlace(Nav::Place::list(1));
            settle();
            tessaline.nav().setSelection({taskId("Review Ada's pull request")});
        });
        render(dark, QStringLiteral("lists"), [](TessalineApp& tessaline, AppStore&) {
            tessaline.nav().setPlace(Nav::Place::lists());
        });
        // Searching: the search box with its clear mark over the results.
        render(dark, QStringLiteral("searching"), [](TessalineApp& tessaline, AppStore&) {
            tessaline.nav().setQuery(QStringLiteral("plumber"));
            QTest::qWait(400);  // the clear mark fades in
        });
        // The smallest window with the inspector open: the sidebar gives way before the page.
        render(dark, QStringLiteral("smallest"), [](TessalineApp& tessaline, AppStore&) {
            UserDefaults::standard().setValue(UserDefaults::inspector, true);
            tessaline.nav().setSelection({taskId("Call the plumber")});
            tessaline.window().resize(MainView::minimumWidth, MainView::minimumHeight + 60);
        });
        // A page longer than the window, for its scroll bar.
        render(dark, QStringLiteral("long"), [](TessalineApp&, AppStore& app) {
            QList<TaskItem> tasks;
            for (int i = 1; i <= 40; ++i)
                tasks.append(makeTask(QStringLiteral("Task number %1").arg(i)));
            app.store().editViews([&](Store::Views& views) { views[QStringLiteral("inbox")] = tasks; });
        });
    }
}

} // namespace
