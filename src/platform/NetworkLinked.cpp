#include "platform/CallbackListener.h"
#include "platform/LoopbackListener.h"
#include "platform/NetworkTransport.h"

// Where the network code is linked in (the tests, the benchmarks, the tools), its entry points
// reach it directly. The application loads it apart instead (NetworkModule).

Transport defaultTransport()
{
    return networkTransport();
}

std::unique_ptr<CallbackListener> makeCallbackListener()
{
    return std::make_unique<LoopbackListener>();
}
