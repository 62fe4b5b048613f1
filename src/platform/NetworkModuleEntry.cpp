/*
 * Gives the loading application a static table of version and two factories, so the returned
 * pointer outlives the call.
 */
#include "platform/LoopbackListener.h"
#include "platform/NetworkModuleInterface.h"
#include "platform/NetworkTransport.h"

extern "C" Q_DECL_EXPORT const NetworkModuleInterface* tessalineNetworkModule()
{
    static const NetworkModuleInterface interface{
        NetworkModuleInterface::currentVersion,
        [] { return networkTransport(); },
        []() -> CallbackListener* { return new LoopbackListener; },
    };
    return &interface;
}
