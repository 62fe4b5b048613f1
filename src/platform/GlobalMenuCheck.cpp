#include "platform/GlobalMenuCheck.h"

#include <QCoreApplication>

#include <gio/gio.h>

namespace {

bool registrarOwnsItsName(const std::optional<std::string>& busAddress)
{
    GError* error = nullptr;
    GDBusConnection* bus = busAddress
        ? g_dbus_connection_new_for_address_sync(
              busAddress->c_str(),
              GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
              nullptr, nullptr, &error)
        : g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    g_clear_error(&error);
    if (!bus)
        return false;
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
        g_variant_new("(s)", GlobalMenuCheck::registrarName), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 2000,
        nullptr, &error);
    g_clear_error(&error);
    g_object_unref(bus);
    if (!reply)
        return false;
    gboolean owned = FALSE;
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
    return owned;
}

}  // namespace

GlobalMenuCheck::GlobalMenuCheck(std::optional<std::string> busAddress)
    : m_thread([this, busAddress = std::move(busAddress)] {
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
    if (registrarPresent == false)
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);
}
