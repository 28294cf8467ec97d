/*
 * Collects the udev properties of a block device, given by major and minor number, into a map of
 * names to values. The running system is asked through libudev, and any other root through the
 * text record stored below it. Both ways give an empty map when there is no record. A separate
 * decoder turns the hex escapes that udev puts into some values back into bytes.
 */
#include "support/linux/udevprops.h"

#include <cctype>
#include <fstream>
#include <libudev.h>
#include <memory>
#include <sys/sysmacros.h>

namespace volumes::detail {

namespace {

struct UdevUnref {
    void operator()(udev* context) const { udev_unref(context); }
};
struct DeviceUnref {
    void operator()(udev_device* device) const { udev_device_unref(device); }
};

UdevProperties fromLibudev(unsigned major, unsigned minor) {
    UdevProperties properties;
    std::unique_ptr<udev, UdevUnref> context(udev_new());
    if (!context)
        return properties;
    // Declared after context and therefore released before it. The entries read below belong to
    // the device, so their text is copied into the map while it lives.
    std::unique_ptr<udev_device, DeviceUnref> device(
        udev_device_new_from_devnum(context.get(), 'b', makedev(major, minor)));
    if (!device)
        return properties;
    for (udev_list_entry* entry = udev_device_get_properties_list_entry(device.get()); entry;
         entry = udev_list_entry_get_next(entry)) {
        const char* name = udev_list_entry_get_name(entry);
        const char* value = udev_list_entry_get_value(entry);
        if (name)
            properties[name] = value ? value : "";
    }
    return properties;
}

// The database file has one record per line; "E:NAME=VALUE" are the properties.
UdevProperties fromDatabaseFile(const std::string& sysroot, unsigned major, unsigned minor) {
    UdevProperties properties;
    std::ifstream in(sysroot + "/run/udev/data/b" + std::to_string(major) + ":" +
                     std::to_string(minor));
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("E:", 0) != 0)
            continue;
        // The first '=' splits the record, so a value may contain more of them. In
        // "E:ID_FS_TYPE=vfat" it is at index 12: the name is the 10 characters from index 2, the
        // value starts at 13. An '=' at index 2 would mean an empty name.
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos || equals == 2)
            continue;
        properties[line.substr(2, equals - 2)] = line.substr(equals + 1);
    }
    return properties;
}

// Returns -1 for anything but a hex digit, which makes the caller keep the text as it is.
int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    const int lower = std::tolower(static_cast<unsigned char>(c));
    if (lower >= 'a' && lower <= 'f')
        return lower - 'a' + 10;
    return -1;
}

} // namespace

UdevProperties udevProperties(const std::string& sysroot, unsigned major, unsigned minor) {
    if (sysroot == "/" || sysroot.empty())
        return fromLibudev(major, minor);
    return fromDatabaseFile(sysroot, major, minor);
}

std::string decodeUdevEscapes(const std::string& encoded) {
    std::string decoded;
    decoded.reserve(encoded.size());
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        // All four characters of the escape must be there. "\x20" gives 2 * 16 + 0 = 32, a space;
        // i moves on by 3 here and by 1 in the loop header. Decoded bytes are not looked at again,
        // so "\x5cx20" ends as the text "\x20".
        if (encoded[i] == '\\' && i + 3 < encoded.size() && encoded[i + 1] == 'x') {
            const int high = hexValue(encoded[i + 2]);
            const int low = hexValue(encoded[i + 3]);
            if (high >= 0 && low >= 0) {
                decoded.push_back(static_cast<char>(high * 16 + low));
                i += 3;
                continue;
            }
        }
        decoded.push_back(encoded[i]);
    }
    return decoded;
}

} // namespace volumes::detail
