#pragma once

// Relabelling a mounted volume through UDisks2 on the system bus: unmount,
// set the label, mount again. Writing the label under a mounted file system could
// be undone by the kernel's cached copy, so nothing else touches a mounted device.

#include <string>

namespace volumes::detail {

inline constexpr const char* kGdbusProgram = "/usr/bin/gdbus";

// Whether the system bus is there to be asked.
bool udisksReachable();

// UDisks2's object path of a block device ("sdb1" -> .../block_devices/sdb1).
std::string udisksObjectPath(const std::string& deviceName);

// A string in GVariant text form, so the label reaches UDisks2 unchanged.
std::string gvariantString(const std::string& text);

// True only when the label was set. A volume that was unmounted is mounted again
// also when setting the label failed.
bool relabelThroughUdisks(const std::string& deviceName, const std::string& label,
                          const std::string& gdbusProgram = kGdbusProgram);

} // namespace volumes::detail
