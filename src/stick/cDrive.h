#pragma once

#include "stick/sticklook.h"
#include "support/keyedlist.h"
#include "support/volumes.h"

#include <QList>
#include <QString>

class StickPanelView;

// A drive as the chooser lists it.
struct StickDrive {
    QString root;
    QString label;
};

// The drive manager: the removable drives, the stick under key "0", its
// figures, label and standard path.
class cDrive {
public:
    cDrive(volumes::VolumeService& volumes, StickPanelView& view);

    // Inventory: looks at the drives now, or takes a look taken elsewhere (off
    // the window's thread); the stick is then shown from that look alone.
    void mp_GetDriveTyps();
    void mp_GetDriveTyps(StickLookPtr look);
    // The drives the manager offers as sticks, as the last inventory run found
    // them, or as snapshot holds them.
    QList<StickDrive> stickDrives();
    static QList<StickDrive> stickDrives(const volumes::DriveInventory& snapshot);
    // The drives as the last inventory run saw them; null before the first run.
    const volumes::InventoryPtr& inventory() const { return m_inventory; }
    // False when root was found by an inventory run and is no longer the mount
    // point of that volume (the folder of an unmounted stick stays behind).
    bool mp_RootMounted(const QString& root) const;
    int p_GetDT_Count() const { return m_colDriveTyps.count(); }
    void p_GetDriveTyps(const QString& key, const QString& sNew) { m_colDriveTyps.add(key, sNew); }
    int p_GetDL_Count() const { return m_colDriveLetters.count(); }
    QString p_GetDriveLetters(const QString& key) const { return m_colDriveLetters.item(key); }
    void p_GetDriveLetters(const QString& key, const QString& sNew);
    void p_Del_DriveLetters() { m_colDriveLetters = KeyedList(); }
    void p_SetUSBInfos(const QString& key, const QString& sNew) { m_colUSBInfos.add(key, sNew); }
    QString p_GetUSBInfos(const QString& key) const { return m_colUSBInfos.item(key); }
    int p_USBInfosCount() const { return m_colUSBInfos.count(); }

    // Measures now, on the caller's thread.
    void mp_GetDiskSpace(const QString& sDrive);
    double TotalSpace() const { return m_dTotalSpace; }
    double TotalFreeSpace() const { return m_dTotalFreeSpace; }
    bool mp_PathExists(const QString& path) const;

    // Volume information
    // Measures the stick now and shows its figures.
    void GetDriveCapacity();
    // Shows the stick's figures as last looked at, in the panel's unit;
    // nothing is measured.
    void showDriveCapacity();
    // From the last inventory for the drives it found, else read now.
    QString mp_GetDriveName(const QString& drive);
    QString mp_FileSystem() const { return m_sFileSystem; }
    bool mp_SetDriveName(const QString& drive, const QString& name);

    // Stick detection
    void ChooseUSB_Info(const QString& sItem = QString());
    // Shows the stick under "0" from the last look.
    void SetUSB_Info();
    void RemoveUSB_Info();
    // Changes whenever the stick shown or the look it is shown from changes: a
    // fresh look asked for under another generation has nothing to show.
    unsigned stickGeneration() const { return m_stickGeneration; }
    // A fresh look at the stick under "0": the whole panel again, or only its
    // figures (a volume gone from its root shows 0 bytes).
    void showFreshStick(const StickLook& fresh);
    void showFreshSpace(const StickLook& fresh);
    QString mp_StandardPfad();
    void mp_StandardPfad(const QString& sNewValue) { m_sStandardPfad = sNewValue; }

    // Opens a folder (or file) that passes mp_PathExists; nothing otherwise.
    void OpenDir(const QString& spath) const;

    // The stick's info file: the root under "0" followed by "USB.ini".
    QString usbIniPath() const;

    volumes::VolumeService& volumeService() { return m_volumes; }

private:
    void CheckUSB_Info();
    void showStick(const StickLook& look);
    // The stick's space as the look found it; 0 bytes where its root holds no volume.
    void takeSpace(const StickLook& look);
    QString takeVolumeInformation(const volumes::VolumeInformation& info);
    bool isDriveRoot(const QString& path) const;
    // The known root that path lies in, or "" when it is in none.
    QString rootOf(const QString& path) const;
    // Reads every section into the INI caches, in file order.
    static void readWholeIni(const QByteArray& content);

    volumes::VolumeService& m_volumes;
    StickPanelView& m_view;
    StickLookPtr m_look;
    volumes::InventoryPtr m_inventory; // the look's
    unsigned m_stickGeneration = 0;
    KeyedList m_colDriveTyps;
    KeyedList m_colDriveLetters;
    KeyedList m_colUSBInfos;
    double m_dTotalSpace = 0;
    double m_dTotalFreeSpace = 0;
    QString m_sStandardPfad;
    bool m_bPfadOK = true;
    QString m_sFileSystem;
};

// "##0.#0" (unit position 0) or "##0.#00" with the locale's separator.
QString formatCapacity(double value, int unitPosition);
// Used share in percent for the bar: at least 1, halves to even; 0 for size 0.
int usedPercent(double size, double free, int exponent);
