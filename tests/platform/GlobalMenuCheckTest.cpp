#include "platform/GlobalMenuCheck.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace {

// A message bus of the test's own, so that owning the registrar's name reaches no other test
// running beside this one on the session bus.
class PrivateBus {
public:
    PrivateBus()
    {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty())
            return;
        m_daemon.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        if (!m_daemon.waitForStarted(5000))
            return;
        while (!m_daemon.canReadLine() && m_daemon.waitForReadyRead(5000)) {
        }
        m_address = m_daemon.readLine().trimmed().toStdString();
    }
    ~PrivateBus()
    {
        m_daemon.kill();
        m_daemon.waitForFinished();
    }

    const std::string& address() const { return m_address; }

    // A connection of its own that takes the name, as a desktop's registrar does.
    std::unique_ptr<GDBusConnection, decltype(&g_object_unref)> own(const char* name) const
    {
        GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
            m_address.c_str(),
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        if (bus) {
            GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                          "org.freedesktop.DBus", "RequestName", g_variant_new("(su)", name, 4u),
                                                          G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
            if (reply)
                g_variant_unref(reply);
        }
        return {bus, g_object_unref};
    }

private:
    QProcess m_daemon;
    std::string m_address;
};

std::optional<bool> answerOf(const GlobalMenuCheck& check)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!check.registrarPresent() && std::chrono::steady_clock::now() < deadline)
        QThread::msleep(1);
    return check.registrarPresent();
}

TEST(GlobalMenuCheck, FindsTheRegistrarOnlyWhenItOwnsItsName)
{
    PrivateBus bus;
    if (bus.address().empty())
        GTEST_SKIP() << "no dbus-daemon to run a private bus";
    EXPECT_EQ(answerOf(GlobalMenuCheck(bus.address())), false);

    const auto other = bus.own("org.example.SomethingElse");
    EXPECT_EQ(answerOf(GlobalMenuCheck(bus.address())), false);

    const auto registrar = bus.own(GlobalMenuCheck::registrarName);
    ASSERT_TRUE(registrar);
    EXPECT_EQ(answerOf(GlobalMenuCheck(bus.address())), true);
}

TEST(GlobalMenuCheck, NoBusIsNoRegistrar)
{
    EXPECT_EQ(answerOf(GlobalMenuCheck(std::string("unix:path=/nonexistent/tessaline-test-bus"))), false);
}

struct SpareCase {
    const char* name;
    std::optional<bool> registrarPresent;
    bool ordinaryMenuBar;
};

void PrintTo(const SpareCase& c, std::ostream* out)
{
    *out << c.name;
}

class GlobalMenuSpare : public ::testing::TestWithParam<SpareCase> {};

// Qt's own question is spared only when the answer is in and says there is no registrar: with one,
// or without an answer yet, Qt must still be free to give the desktop the menus.
TEST_P(GlobalMenuSpare, TellsQtOnlyAKnownNo)
{
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeMenuBar, false);
    GlobalMenuCheck::spareQtsQuestion(GetParam().registrarPresent);
    EXPECT_EQ(QCoreApplication::testAttribute(Qt::AA_DontUseNativeMenuBar), GetParam().ordinaryMenuBar);
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeMenuBar, false);
}

INSTANTIATE_TEST_SUITE_P(GlobalMenuCheck, GlobalMenuSpare,
                         ::testing::Values(SpareCase{"NoRegistrar", false, true}, SpareCase{"Registrar", true, false},
                                           SpareCase{"NoAnswerYet", std::nullopt, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
