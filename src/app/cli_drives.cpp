#include "cli_drives.h"

#include "stick/cDrive.h"
#include "stick/recordingpanel.h"
#include "support/volumes.h"

#include <QLocale>
#include <QStringList>
#include <QTextStream>

#include <cmath>

int runListDrivesMode(const AppConfig& config) {
    const auto volumes = volumes::makePlatformVolumes(config.sysroot.toStdString());
    const int unitPosition = config.unit == u"GB" ? 1 : 0;
    RecordingPanel panel(config.programFolder, unitPosition);
    cDrive drive(*volumes, panel);
    drive.mp_GetDriveTyps();

    QStringList roots;
    for (int i = 0; i < drive.p_GetDL_Count(); ++i) {
        roots << drive.p_GetDriveLetters(QString::number(i));
    }

    QTextStream out(stdout);
    out << "Wechseldatenträger:\n";
    const double unit = std::pow(1024.0, panel.sizeUnitExponent());
    for (const QString& root : roots) {
        drive.mp_GetDiskSpace(root);
        const double size = drive.TotalSpace();
        const double free = drive.TotalFreeSpace();
        const QString label = drive.mp_GetDriveName(root);
        out << "  " << root << '\n'
            << "    Bezeichnung: " << label << '\n'
            << "    Dateisystem: " << drive.mp_FileSystem() << '\n'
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
        out << "USB-Stick: " << roots.first() << '\n';
    } else {
        out << "USB-Stick: mehrere Laufwerke, Auswahl nötig (zuerst angezeigt: " << roots.first()
            << ")\n";
    }

    out << "Feste Laufwerke (Format Assistent):\n";
    const auto fixed = volumes->fixedDrives();
    if (fixed.empty()) {
        out << "  (keine)\n";
    }
    for (const std::string& device : fixed) {
        const volumes::FixedDriveDetails details = volumes->fixedDriveDetails(device);
        out << "  " << QString::fromStdString(device);
        if (details.sizeBytes > 0) {
            out << "  " << formatCapacity(double(details.sizeBytes) / std::pow(1024.0, 3), 1)
                << " GB";
        }
        if (!details.model.empty()) {
            out << "  " << QString::fromStdString(details.model);
        }
        out << '\n';
    }
    return roots.isEmpty() ? 5 : 0;
}
