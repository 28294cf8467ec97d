/*
 * Finds a newly arrived fixed drive by comparing the current list with a saved one.
 * SaveFixedDrives() has to run first: against an empty snapshot, any current drive counts as new.
 */
#include "fixeddrives.h"
#include "support/ospath.h"

QStringList FixedDriveSnapshot::namesOf(const volumes::DriveInventory& inventory) {
    QStringList drives;
    for (const volumes::FixedDrive& drive : inventory.fixedDrives()) {
        drives << ospath::fromNative(drive.drive);
    }
    return drives;
}

QStringList FixedDriveSnapshot::currentFixedDrives() const {
    return namesOf(m_volumes.takeInventory(volumes::InventoryParts::FixedDrives));
}

void FixedDriveSnapshot::SaveFixedDrives() {
    m_fixedDriveLetters = currentFixedDrives();
}

QString FixedDriveSnapshot::GetNewFixedDrive() const {
    const QStringList now = currentFixedDrives();
    if (now.size() <= m_fixedDriveLetters.size()) {
        return {};
    }
    // The later new drive in list order wins.
    for (auto it = now.crbegin(); it != now.crend(); ++it) {
        // With C: and D: saved and C:, D:, E:, F: listed now, F: is returned.
        if (!m_fixedDriveLetters.contains(*it)) {
            return *it;
        }
    }
    return {};
}
