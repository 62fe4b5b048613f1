/*
 * Asks a message bus once, on a thread the constructor starts, whether the registrar's name has an
 * owner. The answer crosses to the reading thread through one atomic, which holds pending until
 * the store, so reading it never blocks. The destructor joins the thread, which writes into the
 * object.
 */
#include "platform/GlobalMenuCheck.h"

#include "platform/BusNames.h"

#include <QCoreApplication>

#include <gio/gio.h>

namespace {

bool registrarOwnsItsName(const std::optional<std::string>& busAddress)
{
    if (!busAddress)
        return sessionBusNameHasOwner(GlobalMenuCheck::registrarName);
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        busAddress->c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    const bool owned = busNameHasOwner(bus, GlobalMenuCheck::registrarName);
    if (bus)
        g_object_unref(bus);
    return owned;
}

}  // namespace

GlobalMenuCheck::GlobalMenuCheck(std::optional<std::string> busAddress)
    : m_thread([this, busAddress = std::move(busAddress)] {
        // The atomic is declared before the thread, so it already holds pending when this store
        // can run.
        m_answer.store(registrarOwnsItsName(busAddress) ? present : absent, std::memory_order_release);
    })
{
}

GlobalMenuCheck::~GlobalMenuCheck()
{
    m_thread.join();
}

std::optional<bool> GlobalMenuCheck::registrarPresent() const
{
    switch (m_answer.load(std::memory_order_acquire)) {
    case absent:
        return false;
    case present:
        return true;
    default:
        return std::nullopt;
    }
}

void GlobalMenuCheck::spareQtsQuestion(std::optional<bool> registrarPresent)
{
    // An empty optional does not equal false, so a pending answer leaves the attribute alone.
    if (registrarPresent == false)
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);
}
