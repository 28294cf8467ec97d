#include "support/fontwarmup.h"

#include <fontconfig/fontconfig.h>

// Qt's font database reads the configuration through fontconfig on its first
// use; done here, that use finds it loaded.
FontWarmUp::FontWarmUp() : m_thread([] { FcInit(); }) {}

FontWarmUp::~FontWarmUp() {
    wait();
}

void FontWarmUp::wait() {
    if (m_thread.joinable()) {
        m_thread.join();
    }
}
