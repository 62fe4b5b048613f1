#pragma once

#include "platform/CallbackListener.h"
#include "platform/Transport.h"

// What the network library gives the application that loads it (NetworkModule): the library's
// entry point, named networkModuleEntry, returns this.
struct NetworkModuleInterface {
    // Raised with every change of this table or of the types it passes, so that a library left
    // from another build is refused rather than called.
    static constexpr int currentVersion = 1;

    int version = currentVersion;
    Transport (*transport)() = nullptr;
    CallbackListener* (*listener)() = nullptr;
};

inline constexpr char networkModuleEntry[] = "tessalineNetworkModule";
