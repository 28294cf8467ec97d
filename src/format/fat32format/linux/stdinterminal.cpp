/*
 * Asks isatty about standard input; pipes and files give false.
 */
#include "format/fat32format/common/stdinterminal.h"

#include <unistd.h>

namespace fat32format {

bool stdinIsTerminal() {
    return isatty(STDIN_FILENO) != 0;
}

} // namespace fat32format
