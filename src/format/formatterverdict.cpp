/*
 * Puts the formatter's limits and exit codes into German sentences for the user. The size check
 * runs the same computeLayout() as the formatter, so both draw the line at the same cluster
 * counts. An empty string means there is nothing to report.
 */
#include "formatterverdict.h"

#include "format/fat32format/common/exitstatus.h"
#include "format/fat32layout/fat32layout.h"

#include <limits>
#include <string>

namespace {

QString clusterText(int sectorsPerCluster) {
    // Counts in 512-byte sectors, two to a KB: 64 gives 32.
    return QStringLiteral("%1 KB Clustern").arg(sectorsPerCluster / 2);
}

} // namespace

QString fat32SizeProblem(std::uint64_t bytes, int sectorsPerCluster) {
    // A size of 0 is not judged and gives no message.
    if (bytes == 0) {
        return {};
    }
    std::string error;
    fat32::LayoutProblem problem = fat32::LayoutProblem::None;
    fat32::computeLayout(bytes / 512, 512, static_cast<std::uint32_t>(sectorsPerCluster), 0, error,
                         &problem);
    switch (problem) {
    case fat32::LayoutProblem::TooFewClusters:
        return QStringLiteral("Die Festplatte ist zu klein für FAT32 mit ") +
               clusterText(sectorsPerCluster) + u'.';
    case fat32::LayoutProblem::TooManyClusters:
        return QStringLiteral("Die Festplatte ist zu groß für FAT32 mit ") +
               clusterText(sectorsPerCluster) + u'.';
    // An unsupported cluster size also ends here and gives no message.
    default:
        return {};
    }
}

bool beyondFat32Sectors(std::uint64_t bytes) {
    // 2199023255552 bytes are 4294967296 sectors, one more than 32 bits can number, so this is the
    // first size that gives true.
    return bytes / 512 > std::numeric_limits<std::uint32_t>::max();
}

QString formatterRefusal(int exitCode, const QString& drive) {
    switch (exitCode) {
    case fat32format::NotTheConfirmedDisk:
        return QStringLiteral("Die Festplatte ") + drive +
               QStringLiteral(" ist nicht mehr die angezeigte; es wurde nichts formatiert.");
    case fat32format::NotValidFat32:
        return QStringLiteral("Die Festplatte ergibt mit 32 KB Clustern kein gültiges FAT32; es "
                              "wurde nichts formatiert.");
    default:
        return {};
    }
}
