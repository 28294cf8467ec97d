/*
 * Changes a volume's label by running the gdbus program once for each UDisks2 call: Unmount,
 * SetLabel, Mount. The calls run one after the other, and a result of 0 counts as success. Device
 * name and label are first put into the forms that D-Bus object paths and GVariant text require.
 */
#include "support/linux/udiskslabel.h"

#include "support/linux/runprogram.h"

#include <cctype>
#include <cstdio>
#include <sys/stat.h>
#include <vector>

namespace volumes::detail {

namespace {

constexpr const char* kSystemBusSocket = "/run/dbus/system_bus_socket";

bool callFilesystem(const std::string& gdbusProgram, const std::string& objectPath,
                    const std::string& method, const std::vector<std::string>& arguments) {
    std::vector<std::string> command = {
        gdbusProgram,    "call",
        "--system",      "--interactive",
        "--dest",        "org.freedesktop.UDisks2",
        "--object-path", objectPath,
        "--method",      "org.freedesktop.UDisks2.Filesystem." + method};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return runProgram(command) == 0;
}

} // namespace

bool udisksReachable() {
    // info is filled twice; each stat() is judged before the next one overwrites it. This shows
    // that the program and the socket exist, not that UDisks2 answers.
    struct stat info {};
    return stat(kGdbusProgram, &info) == 0 && S_ISREG(info.st_mode) &&
           stat(kSystemBusSocket, &info) == 0 && S_ISSOCK(info.st_mode);
}

std::string udisksObjectPath(const std::string& deviceName) {
    std::string path = "/org/freedesktop/UDisks2/block_devices/";
    for (const char c : deviceName) {
        if (std::isalnum(static_cast<unsigned char>(c)) != 0) {
            path.push_back(c);
        } else {
            char escaped[4];
            // "dm-0" becomes "dm_2d0". The underscore is escaped too, as "_5f", so that different
            // names cannot share a path. Four chars hold '_', two digits and the NUL.
            std::snprintf(escaped, sizeof escaped, "_%02x", static_cast<unsigned char>(c));
            path += escaped;
        }
    }
    return path;
}

std::string gvariantString(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) {
        // Unsigned, so that UTF-8 bytes from 0x80 up are not taken for negative control
        // characters; they pass through unchanged.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\' || c == '\'') {
            quoted.push_back('\\');
            quoted.push_back(c);
        } else if (byte < 0x20 || byte == 0x7f) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            quoted += escaped;
        } else {
            quoted.push_back(c);
        }
    }
    quoted.push_back('\'');
    return quoted;
}

bool relabelThroughUdisks(const std::string& deviceName, const std::string& label,
                          const std::string& gdbusProgram) {
    const std::string objectPath = udisksObjectPath(deviceName);
    // A failed unmount ends the run before the label is touched, and there is nothing to mount
    // again.
    if (!callFilesystem(gdbusProgram, objectPath, "Unmount", {"{}"}))
        return false;
    const bool labelled =
        callFilesystem(gdbusProgram, objectPath, "SetLabel", {gvariantString(label), "{}"});
    // Its result is left out of the return value, which speaks of the label alone.
    callFilesystem(gdbusProgram, objectPath, "Mount", {"{}"});
    return labelled;
}

} // namespace volumes::detail
