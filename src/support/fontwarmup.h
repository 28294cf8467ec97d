#pragma once

#include <thread>

// Reads the system's font configuration on a thread of its own while the
// application object is being made: the window's first text needs it, and
// reading it takes milliseconds the main thread spends elsewhere meanwhile.
class FontWarmUp {
public:
    FontWarmUp();
    ~FontWarmUp();
    FontWarmUp(const FontWarmUp&) = delete;
    FontWarmUp& operator=(const FontWarmUp&) = delete;

    // Before the first font is asked for: two readers at once would both read it.
    void wait();

private:
    std::thread m_thread;
};
