/*
 * Prints the removable drives, the verdict on which one is the stick, and then the fixed drives.
 * One inventory feeds the drive search, the sizes and the fixed list, so the parts of a listing
 * cannot disagree. The search has to run before the drive list is counted or read by index.
 */
#include "cli_drives.h"

#include "app/terminal.h"

#include "stick/cDrive.h"
#include "stick/recordingpanel.h"
#include "support/ospath.h"
#include "support/volumes.h"

#include <QLocale>
#include <QStringList>
#include <QTextStream>

#include <cmath>

int runListDrivesMode(const AppConfig& config) {
    const auto volumes = volumes::makePlatformVolumes(ospath::toNative(config.sysroot));
    // The position selects both the panel's power of 1024 and the number format, so the two stay
    // in step; anything but GB counts as MB.
    const int unitPosition = config.unit == u"GB" ? 1 : 0;
    RecordingPanel panel(config.programFolder, unitPosition);
    cDrive drive(*volumes, panel);
    // One look at the machine answers the whole listing.
    const auto inventory =
        std::make_shared<const volumes::DriveInventory>(volumes->takeInventory());
    drive.mp_GetDriveTyps(stickLookOf(inventory));

    QStringList roots;
    for (int i = 0; i < drive.p_GetDL_Count(); ++i) {
        roots << drive.p_GetDriveLetters(QString::number(i));
    }

    QTextStream out(stdout);
    out << "Wechseldatenträger:\n";
    const double unit = std::pow(1024.0, panel.sizeUnitExponent());
    for (const QString& root : roots) {
        // A root that the inventory does not know is still listed, with all its sizes as 0.
        const volumes::Drive* known = inventory->find(ospath::toNative(root));
        const double size = known ? double(known->space.total) : 0.0;
        const double free = known ? double(known->space.free) : 0.0;
        // mp_FileSystem() below is given no root and can only answer from what the drive object
        // holds, so keep this call ahead of it.
        const QString label = drive.mp_GetDriveName(root);
        out << "  " << terminalLine(root) << '\n'
            << "    Bezeichnung: " << terminalLine(label) << '\n'
            << "    Dateisystem: " << terminalLine(drive.mp_FileSystem()) << '\n'
            << "    Speicherplatz: " << formatCapacity(size / unit, unitPosition) << ' '
            << config.unit << '\n'
            << "    Belegt: " << formatCapacity((size - free) / unit, unitPosition) << ' '
            << config.unit << '\n'
            << "    Frei: " << formatCapacity(free / unit, unitPosition) << ' ' << config.unit
            << '\n'
            << "    Belegt in Prozent: " << usedPercent(size, free, panel.sizeUnitExponent())
            << " %\n";
    }
    if (roots.isEmpty()) {
        out << "  (keine)\n";
        out << "USB-Stick: keiner gefunden\n";
    } else if (roots.size() == 1) {
        out << "USB-Stick: " << terminalLine(roots.first()) << '\n';
    } else {
        out << "USB-Stick: mehrere Laufwerke, Auswahl nötig (zuerst angezeigt: "
            << terminalLine(roots.first()) << ")\n";
    }

    out << "Feste Laufwerke (Format Assistent):\n";
    if (inventory->fixedDrives().empty()) {
        out << "  (keine)\n";
    }
    for (const volumes::FixedDrive& device : inventory->fixedDrives()) {
        out << "  " << terminalLine(ospath::fromNative(device.drive));
        // Unknown details are left out of the line instead of being printed as 0 or blank. Fixed
        // drives are shown in GB whatever --unit says.
        if (device.details.sizeBytes > 0) {
            out << "  " << formatCapacity(double(device.details.sizeBytes) / std::pow(1024.0, 3), 1)
                << " GB";
        }
        if (!device.details.model.empty()) {
            out << "  " << terminalLine(QString::fromStdString(device.details.model));
        }
        out << '\n';
    }
    // Only removable drives decide the exit status; fixed drives alone still give 5.
    return roots.isEmpty() ? 5 : 0;
}
