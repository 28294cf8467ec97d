#pragma once

// The udev database's properties of one block device (ID_FS_TYPE and friends).

#include <map>
#include <string>

namespace volumes::detail {

using UdevProperties = std::map<std::string, std::string>;

// For the system root "/" through libudev, else from <sysroot>/run/udev/data/bMAJ:MIN.
// Empty when udev knows nothing about the device.
UdevProperties udevProperties(const std::string& sysroot, unsigned major, unsigned minor);

// Undoes udev's "\x20" escapes (ID_FS_LABEL_ENC); anything else stays as it is.
std::string decodeUdevEscapes(const std::string& encoded);

} // namespace volumes::detail
