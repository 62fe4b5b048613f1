// The application's loader of its network library, against the library the build made. Built as a
// program of its own: it stands in for the application, which links the rest of the product code
// but not the network code.

#include "platform/NetworkModule.h"
#include "platform/TransportErrors.h"
#include "support/LoopbackHttpPeer.h"
#include "support/RunTask.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QWindow>
#include <gtest/gtest.h>

#include <chrono>

using namespace std::chrono_literals;

namespace {

const QString libraryPath = QStringLiteral(TESSALINE_NETWORK_MODULE_PATH);

HttpRequest get(const QString& url)
{
    HttpRequest request;
    request.method = QStringLiteral("GET");
    request.url = QUrl(url);
    return request;
}

// Spins the event loop for a while, for what must not happen in it.
void spin(std::chrono::milliseconds duration)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < duration.count())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

}  // namespace

TEST(NetworkModule, TheLibraryGivesTheTransportAndTheLoopbackListener)
{
    LoopbackHttpPeer peer;
    ASSERT_TRUE(peer.listening());
    peer.setHandler([](const LoopbackHttpPeer::Request&) {
        return LoopbackHttpPeer::Response{200, "through the library", {}};
    });
    NetworkModule module(libraryPath);

    runTask(module.ready());
    ASSERT_TRUE(module.transport()) << module.error().toStdString();
    EXPECT_TRUE(module.error().isEmpty());
    const HttpResponse response = runTask(module.transport()(get(peer.origin() + QStringLiteral("/me"))));
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, "through the library");

    const std::unique_ptr<CallbackListener> listener = module.listener();
    ASSERT_NE(listener, nullptr);
    ASSERT_TRUE(listener->listen());
    EXPECT_TRUE(listener->redirectUri().startsWith(QStringLiteral("http://127.0.0.1:")));
}

TEST(NetworkModule, WithoutItsLibraryRequestsFailWithAMessageAndThereIsNoListener)
{
    NetworkModule module(QStringLiteral("/nonexistent/libtessaline-network.so"));
    runTask(module.ready());
    EXPECT_FALSE(module.transport());
    EXPECT_TRUE(module.error().contains(QStringLiteral("network component"))) << module.error().toStdString();
    EXPECT_EQ(module.listener(), nullptr);

    // The application's own entry points look beside this test program, where there is no library.
    const TransportError error = runTaskFailing<TransportError>(defaultTransport()(get(QStringLiteral("http://127.0.0.1:9/"))));
    EXPECT_EQ(error.kind(), TransportError::Kind::Other);
    EXPECT_FALSE(error.description().isEmpty());
    EXPECT_EQ(makeCallbackListener(), nullptr);
}

// A hold keeps the library unloaded and the requests waiting until a window has been painted, or
// until its time-out when none is.
TEST(NetworkModule, AHoldEndsAfterTheFirstFrameOrItsTimeOut)
{
    struct Case {
        const char* name;
        bool showWindow;
        std::chrono::milliseconds timeout;
    };
    for (const Case& c : {Case{"a window shown", true, 60s}, Case{"no window", false, 300ms}}) {
        SCOPED_TRACE(c.name);
        NetworkModule module(libraryPath);
        module.holdUntilFirstFrame(c.timeout);
        auto finished = std::make_shared<bool>(false);
        [](NetworkModule& module, std::shared_ptr<bool> finished) -> QCoro::Task<> {
            co_await module.ready();
            *finished = true;
        }(module, finished);

        spin(100ms);
        EXPECT_TRUE(module.isHeld());
        EXPECT_FALSE(*finished);
        EXPECT_FALSE(module.transport());

        QWindow window;
        if (c.showWindow) {
            window.resize(200, 100);
            window.show();
        }
        runUntil([&] { return *finished; });
        EXPECT_FALSE(module.isHeld());
        EXPECT_TRUE(module.transport()) << module.error().toStdString();
    }
}
