/*
 * Asks the C runtime whether standard input is a character device.
 */
#include "format/fat32format/common/stdinterminal.h"

#include <cstdio>
#include <io.h>

namespace fat32format {

bool stdinIsTerminal() {
    return _isatty(_fileno(stdin)) != 0;
}

} // namespace fat32format
