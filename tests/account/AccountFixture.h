#pragma once

#include "support/FakeTransport.h"
#include "support/RunTask.h"
#include "support/StoreFixture.h"

#include "platform/AppInfo.h"
#include "platform/Keychain.h"
#include "store/Store.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <memory>

// A Store over a temporary folder and a FakeTransport, with the application information a test
// gives, for the widgets of the sign-in screen and the settings window.
struct AccountFixture {
    explicit AccountFixture(AppInfo info = {})
        : store(Disk(temp.path() + QStringLiteral("/data")),
                Store::Platform{std::make_shared<MemoryKeychain>(), std::move(info), temp.path()})
    {
        store.setServer(QStringLiteral("https://tasks.example"));
        store.setTransport(fake.transport());
    }

    // Signs in with a token; GET "/me" answers the account.
    void signIn(const QByteArray& me = meJson(7))
    {
        fake.on(QStringLiteral("GET"), QStringLiteral("/me"), FakeTransport::Answer::ok(me));
        runTask(store.signIn(QStringLiteral("secret")));
    }

    QTemporaryDir temp;
    FakeTransport fake;
    Store store;
};

// Shows a top-level widget and waits until it can take keyboard input.
inline void showActive(QWidget& widget)
{
    widget.show();
    widget.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&widget));
}

// Lets deferred deletes and queued calls run.
inline void settleEvents()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}
