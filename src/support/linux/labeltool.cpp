#include "support/linux/labeltool.h"

#include "support/linux/runprogram.h"

namespace volumes::detail {

std::vector<std::string> labelCommand(const std::string& fsType, const std::string& path,
                                      const std::string& label) {
    // "--" keeps a label such as "-X" from being read as an option. e2label takes
    // no options at all and would count "--" as the device; ntfslabel reads its
    // arguments in order and stops at "--", so a leading dash is refused there.
    if (fsType == "vfat" || fsType == "msdos")
        return {"/usr/sbin/fatlabel", "--", path, label};
    if (fsType == "exfat")
        return {"/usr/sbin/exfatlabel", "--", path, label};
    if (fsType == "ntfs" || fsType == "ntfs3") {
        if (!label.empty() && label.front() == '-')
            return {};
        return {"/usr/sbin/ntfslabel", path, label};
    }
    if (fsType == "ext2" || fsType == "ext3" || fsType == "ext4")
        return {"/usr/sbin/e2label", path, label};
    return {};
}

bool relabelUnmounted(const std::string& fsType, const std::string& path,
                      const std::string& label) {
    const std::vector<std::string> command = labelCommand(fsType, path, label);
    return !command.empty() && runProgram(command) == 0;
}

} // namespace volumes::detail
