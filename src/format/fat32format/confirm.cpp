#include "fat32format.h"

#include <iostream>

#include <cstdio>
#include <string>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace fat32format {

namespace {

bool stdinIsTerminal() {
#ifdef _WIN32
    return _isatty(_fileno(stdin)) != 0;
#else
    return isatty(STDIN_FILENO) != 0;
#endif
}

} // namespace

bool userConfirms() {
    std::cerr << "Proceed? [y/n] " << std::flush;
    std::string answer;
    if (!std::getline(std::cin, answer)) {
        return false;
    }
    if (!answer.empty() && answer.back() == '\r') {
        answer.pop_back();
    }
    // A piped answer is not echoed by a terminal; keep the transcript readable.
    if (!stdinIsTerminal()) {
        std::cerr << answer << '\n';
    }
    return answer == "y";
}

} // namespace fat32format
