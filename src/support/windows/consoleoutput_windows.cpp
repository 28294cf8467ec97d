#include "support/consoleoutput.h"

#include <cstdio>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace {

constexpr size_t kConsoleBuffer = 64 * 1024;

bool hasHandle(DWORD which) {
    const HANDLE handle = GetStdHandle(which);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

bool isConsole(DWORD which) {
    DWORD mode = 0;
    return hasHandle(which) && GetConsoleMode(GetStdHandle(which), &mode) != 0;
}

bool hasConsole() {
    return GetConsoleOutputCP() != 0;
}

// The program is linked as a window program: started from a console it is
// not attached to it, and may have no standard handles at all, so its text
// would go nowhere or bypass the console's code page.
void useParentConsole() {
    const DWORD streams[] = {STD_OUTPUT_HANDLE, STD_ERROR_HANDLE, STD_INPUT_HANDLE};
    bool wanted = false;
    for (const DWORD which : streams) {
        wanted = wanted || !hasHandle(which) || isConsole(which);
    }
    if (!wanted || hasConsole()) {
        return;
    }
    const bool output = hasHandle(STD_OUTPUT_HANDLE);
    const bool error = hasHandle(STD_ERROR_HANDLE);
    const bool input = hasHandle(STD_INPUT_HANDLE);
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) {
        return;
    }
    if (!output) {
        std::freopen("CONOUT$", "w", stdout);
    }
    if (!error) {
        std::freopen("CONOUT$", "w", stderr);
    }
    if (!input) {
        std::freopen("CONIN$", "r", stdin);
    }
}

// The C runtime's text mode may turn each byte into a character of its own
// code page before the console sees it, and an unbuffered stream hands the
// console one byte at a time, which splits every umlaut. In binary mode and
// buffered, the console gets whole UTF-8 texts and decodes them itself; every
// flush of a text stream passes its text on.
void passBytesToConsole(std::FILE* stream, DWORD which) {
    if (isConsole(which)) {
        std::fflush(stream);
        _setmode(_fileno(stream), _O_BINARY);
        std::setvbuf(stream, nullptr, _IOFBF, kConsoleBuffer);
    }
}

} // namespace

ConsoleOutput::ConsoleOutput() {
    useParentConsole();
    if (!isConsole(STD_OUTPUT_HANDLE) && !isConsole(STD_ERROR_HANDLE)) {
        return;
    }
    passBytesToConsole(stdout, STD_OUTPUT_HANDLE);
    passBytesToConsole(stderr, STD_ERROR_HANDLE);
    const UINT previous = GetConsoleOutputCP();
    if (previous != CP_UTF8 && SetConsoleOutputCP(CP_UTF8)) {
        m_previousCodePage = previous;
    }
}

ConsoleOutput::~ConsoleOutput() {
    std::fflush(stdout);
    std::fflush(stderr);
    if (m_previousCodePage != 0) {
        SetConsoleOutputCP(m_previousCodePage);
    }
}
