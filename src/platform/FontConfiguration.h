#pragma once

#include <thread>

// Loads the desktop's font configuration (fontconfig's files and caches) on a thread of its own.
// The load is most of what the first text an application measures costs; begun before Qt starts,
// it runs while Qt does, and Qt's font database then finds it loaded. The destructor waits for it.
class FontConfigurationLoad {
public:
    FontConfigurationLoad();
    ~FontConfigurationLoad();

    FontConfigurationLoad(const FontConfigurationLoad&) = delete;
    FontConfigurationLoad& operator=(const FontConfigurationLoad&) = delete;

private:
    std::thread m_thread;
};
