#pragma once

#include "platform/Transport.h"

// The transport over QNetworkAccessManager that defaultTransport() gives: one long-lived manager on
// the main thread, redirects followed only within the same origin.
Transport networkTransport();
