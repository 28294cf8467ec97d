#pragma once

// How the formatter ends, so the wizard can name the reason. pkexec keeps
// 126 and 127 for itself.
namespace fat32format {

enum ExitStatus : int {
    Formatted = 0,
    NotFormatted = 1,        // refused, not confirmed or failed
    BadArguments = 2,        // the command line is not "-cN [options] DEVICE"
    NotValidFat32 = 3,       // the volume would have too few or too many clusters
    NotTheConfirmedDisk = 4, // size or device number differ from what the wizard showed
};

} // namespace fat32format
