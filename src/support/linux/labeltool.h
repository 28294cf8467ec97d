#pragma once

// Relabelling a file system that is not mounted (a device node or an image file)
// with the tool made for it.

#include <string>
#include <vector>

namespace volumes::detail {

// The command line that sets the label, or empty when no tool knows the file
// system. The label is always one argument of its own.
std::vector<std::string> labelCommand(const std::string& fsType, const std::string& path,
                                      const std::string& label);

// True when the tool ran and reported success.
bool relabelUnmounted(const std::string& fsType, const std::string& path, const std::string& label);

} // namespace volumes::detail
