/*
 * Runs FcInit on a thread that the constructor starts and the destructor joins.
 */
#include "platform/FontConfiguration.h"

#include <fontconfig/fontconfig.h>

FontConfigurationLoad::FontConfigurationLoad()
    : m_thread([] { FcInit(); })
{
}

FontConfigurationLoad::~FontConfigurationLoad()
{
    m_thread.join();
}
