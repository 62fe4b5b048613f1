/*
 * Asks the bus daemon, in a blocking call, whether a name is owned; the session variant fetches
 * the session connection and hands it, null or not, to the general check.
 */
#include "platform/BusNames.h"

#include <gio/gio.h>

bool busNameHasOwner(GDBusConnection* bus, const char* name)
{
    if (!bus)
        return false;
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                                  "NameHasOwner", g_variant_new("(s)", name), G_VARIANT_TYPE("(b)"),
                                                  G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, &error);
    g_clear_error(&error);
    if (!reply)
        return false;
    gboolean owned = FALSE;
    // The "b" format writes a gboolean, which is an int, so a C++ bool here would be overrun.
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
    return owned;
}

bool sessionBusNameHasOwner(const char* name)
{
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    g_clear_error(&error);
    const bool owned = busNameHasOwner(bus, name);
    if (bus)
        g_object_unref(bus);
    return owned;
}
