#pragma once

namespace fat32format {

// Whether the answer to the confirmation comes from a terminal, which echoes it.
bool stdinIsTerminal();

} // namespace fat32format
