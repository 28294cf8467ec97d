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
    return namesOf(volumes_.takeInventory(volumes::InventoryParts::FixedDrives));
}

void FixedDriveSnapshot::SaveFixedDrives() {
    fixedDriveLetters_ = currentFixedDrives();
}

QString FixedDriveSnapshot::GetNewFixedDrive() const {
    const QStringList now = currentFixedDrives();
    if (now.size() <= fixedDriveLetters_.size()) {
        return {};
    }
    // The later new drive in list order wins.
    for (auto it = now.crbegin(); it != now.crend(); ++it) {
        if (!fixedDriveLetters_.contains(*it)) {
            return *it;
        }
    }
    return {};
}
