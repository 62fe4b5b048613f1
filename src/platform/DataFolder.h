#pragma once

#include <QString>

// The root data folder of the application: "offline" in the user's application-data folder. The
// organisation and application names must be set first.
QString offlineDataFolder();
