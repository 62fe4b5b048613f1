#pragma once

typedef struct _GDBusConnection GDBusConnection;

// Whether a name has an owner on the bus (asked of the bus itself, waiting at most two seconds);
// false too when the bus gives no answer. Without a connection, no name has an owner.
bool busNameHasOwner(GDBusConnection* bus, const char* name);

// The same on the session bus; false without one.
bool sessionBusNameHasOwner(const char* name);
