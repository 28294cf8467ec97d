#pragma once

#include "support/volumes.h"

#include <QString>
#include <QStringList>

// Notes the fixed drives while the USB disk is unplugged and later names the
// one that came in.
class FixedDriveSnapshot {
public:
    explicit FixedDriveSnapshot(volumes::VolumeService& volumes) : m_volumes(volumes) {}

    void SaveFixedDrives();
    // The drive that is new since the snapshot, "" when there is none. A drive
    // of the snapshot is never the result, and with the count not grown
    // (one gone, one come) there is no result either.
    QString GetNewFixedDrive() const;

    const QStringList& FixedDriveLetters() const { return m_fixedDriveLetters; }

private:
    QStringList currentFixedDrives() const;
    static QStringList namesOf(const volumes::DriveInventory& inventory);

    volumes::VolumeService& m_volumes;
    QStringList m_fixedDriveLetters;
};
