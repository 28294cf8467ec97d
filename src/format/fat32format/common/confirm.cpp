#include "format/fat32format/common/fat32format.h"
#include "format/fat32format/common/stdinterminal.h"

#include <iostream>
#include <string>

namespace fat32format {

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
