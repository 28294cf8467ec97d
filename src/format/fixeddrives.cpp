#include "fixeddrives.h"

QStringList FixedDriveSnapshot::currentFixedDrives() const {
    QStringList drives;
    for (const std::string& drive : volumes_.fixedDrives()) {
        drives << QString::fromStdString(drive);
    }
    return drives;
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
