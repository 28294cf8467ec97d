#include "cDrive.h"

#include "stick/stickpanelview.h"
#include "support/basINI.h"
#include "support/driveroot.h"
#include "support/ospath.h"
#include "support/pathcheck.h"
#include "support/shell.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace {

// Labels and file system names are UTF-8 text, not paths.
QString fromText(const std::string& text) {
    return QString::fromStdString(text);
}
std::string toText(const QString& text) {
    return text.toStdString();
}

} // namespace

// Two decimals for position 0, else three: 1536.5 becomes "1536,50" at position 0 and "1536,500"
// at position 1.
QString formatCapacity(double value, int unitPosition) {
    // The interface is German, so are its numbers, whatever the user's locale.
    QLocale locale(QLocale::German, QLocale::Germany);
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(value, 'f', unitPosition == 0 ? 2 : 3);
}

// With size 8 GiB, free 6 GiB and exponent 3 this gives 2 / 8 * 100 = 25; a share of 12.5 becomes
// 12. An empty stick still gives 1, which leaves 0 to mean that there is no size.
int usedPercent(double size, double free, int exponent) {
    const double unit = std::pow(1024.0, exponent);
    const double scaledSize = size / unit;
    if (!(scaledSize > 0)) {
        return 0;
    }
    double p = ((size - free) / unit) / scaledSize * 100.0;
    if (p < 1) {
        p = 1;
    }
    // nearbyint rounds halves to the even neighbour.
    return int(std::nearbyint(std::min(p, 100.0)));
}

cDrive::cDrive(volumes::VolumeService& volumes, StickPanelView& view)
    : m_volumes(volumes), m_view(view) {}

void cDrive::p_GetDriveLetters(const QString& key, const QString& sNew) {
    m_colDriveLetters.add(key, withRootSeparator(sNew));
}

void cDrive::mp_GetDriveTyps() {
    mp_GetDriveTyps(takeStickLook(m_volumes));
}

void cDrive::mp_GetDriveTyps(StickLookPtr look) {
    m_look = std::move(look);
    m_inventory = m_look->inventory;
    ++m_stickGeneration;
    m_colDriveTyps = KeyedList();
    m_colDriveLetters = KeyedList();
    for (const volumes::Drive& drive : m_inventory->drives()) {
        if (drive.type != volumes::DriveType::Removable) {
            continue;
        }
        m_dTotalSpace = double(drive.space.total);
        m_dTotalFreeSpace = double(drive.space.free);
        // A reader without a medium measures 0 and is passed over.
        if (TotalSpace() > 0) {
            p_GetDriveTyps(QString::number(p_GetDT_Count()), QStringLiteral("Wechseldatenträger"));
            p_GetDriveLetters(QString::number(p_GetDL_Count()), ospath::fromNative(drive.root));
        }
    }
    CheckUSB_Info();
}

QList<StickDrive> cDrive::stickDrives() {
    QList<StickDrive> drives;
    for (int i = 0; i < p_GetDL_Count(); ++i) {
        const QString root = p_GetDriveLetters(QString::number(i));
        drives.append({root, mp_GetDriveName(root)});
    }
    return drives;
}

QList<StickDrive> cDrive::stickDrives(const volumes::DriveInventory& snapshot) {
    QList<StickDrive> drives;
    for (const volumes::Drive& drive : snapshot.drives()) {
        // As mp_GetDriveTyps takes them.
        if (drive.type == volumes::DriveType::Removable && drive.space.total > 0) {
            drives.append(
                {withRootSeparator(ospath::fromNative(drive.root)), fromText(drive.volume.label)});
        }
    }
    return drives;
}

bool cDrive::mp_RootMounted(const QString& root) const {
    if (!m_inventory) {
        return true;
    }
    const volumes::Drive* drive = m_inventory->find(ospath::toNative(root));
    return !drive || m_volumes.stillMounted(*drive);
}

void cDrive::mp_GetDiskSpace(const QString& sDrive) {
    // The folder an unmounted stick leaves behind would measure the disk below it.
    if (!mp_RootMounted(sDrive)) {
        m_dTotalSpace = 0;
        m_dTotalFreeSpace = 0;
        return;
    }
    const volumes::DiskSpace space = m_volumes.diskSpace(ospath::toNative(sDrive));
    m_dTotalSpace = double(space.total);
    m_dTotalFreeSpace = double(space.free);
}

bool cDrive::mp_PathExists(const QString& path) const {
    const std::string native = ospath::toNative(path);
    if (!isOrdinaryEntry(native)) {
        return false;
    }
    const QString root = rootOf(path);
    if (!root.isEmpty() && !mp_RootMounted(root)) {
        return false;
    }
    // A drive root without any file or folder counts as missing.
    return !(isDriveRoot(path) && isEmptyFolder(native));
}

bool cDrive::isDriveRoot(const QString& path) const {
    if (!endsWithRootSeparator(path)) {
        return false;
    }
    if (path == p_GetDriveLetters(QStringLiteral("0"))) {
        return true;
    }
    return m_inventory && m_inventory->find(ospath::toNative(path)) != nullptr;
}

QString cDrive::rootOf(const QString& path) const {
    const QString stick = p_GetDriveLetters(QStringLiteral("0"));
    if (!stick.isEmpty() &&
        (path == stick || path.startsWith(stick) || withRootSeparator(path) == stick)) {
        return stick;
    }
    if (m_inventory && endsWithRootSeparator(path) && m_inventory->find(ospath::toNative(path))) {
        return path;
    }
    return {};
}

void cDrive::GetDriveCapacity() {
    mp_GetDiskSpace(p_GetDriveLetters("0"));
    showDriveCapacity();
}

void cDrive::takeSpace(const StickLook& look) {
    const volumes::Drive* drive =
        look.inventory ? look.inventory->find(ospath::toNative(p_GetDriveLetters("0"))) : nullptr;
    m_dTotalSpace = drive ? double(drive->space.total) : 0;
    m_dTotalFreeSpace = drive ? double(drive->space.free) : 0;
}

void cDrive::showDriveCapacity() {
    const double size = TotalSpace();
    const double free = TotalFreeSpace();
    const double used = size - free;
    const int position = m_view.sizeUnitPosition();
    const int exponent = m_view.sizeUnitExponent();
    const double unit = std::pow(1024.0, exponent);
    m_view.showSizes(formatCapacity(size / unit, position), formatCapacity(free / unit, position),
                     formatCapacity(used / unit, position));
    m_view.colourSwatches();
    // A stick that reads 0 bytes has no share to show.
    const int percent = usedPercent(size, free, exponent);
    if (percent > 0) {
        m_view.showBar(percent);
    } else {
        m_view.clearBar();
    }
}

QString cDrive::mp_GetDriveName(const QString& drive) {
    const std::string root = ospath::toNative(drive);
    const volumes::Drive* known = m_inventory ? m_inventory->find(root) : nullptr;
    return takeVolumeInformation(known ? known->volume : m_volumes.volumeInformation(root));
}

QString cDrive::takeVolumeInformation(const volumes::VolumeInformation& info) {
    m_sFileSystem = fromText(info.fileSystem);
    return fromText(info.label);
}

bool cDrive::mp_SetDriveName(const QString& drive, const QString& name) {
    return m_volumes.setVolumeLabel(ospath::toNative(drive), toText(name));
}

QString cDrive::usbIniPath() const {
    return withRootSeparator(p_GetDriveLetters("0")) + QStringLiteral("USB.ini");
}

void cDrive::readWholeIni(const QByteArray& content) {
    IniInit();
    const profile::Profile profile(content);
    for (const QString& section : profile.sectionNames()) {
        IniReadSection(profile, section);
    }
}

void cDrive::CheckUSB_Info() {
    m_colUSBInfos = KeyedList();
    const int n = p_GetDL_Count();
    if (n >= 2) {
        p_SetUSBInfos(QString::number(p_USBInfosCount()), QStringLiteral("-1"));
        m_view.openChooser();
        return;
    }
    if (n == 0) {
        p_SetUSBInfos(QString::number(p_USBInfosCount()), QStringLiteral("-2"));
        m_view.setTrayPicture(103, false);
        return;
    }
    m_view.setTrayPicture(104, false);
    const QByteArray* ini = m_look->usbIniAt(ospath::toNative(p_GetDriveLetters("0")));
    if (!ini) {
        return;
    }
    readWholeIni(*ini);
    for (int i = 0; i < IniGetCount(); ++i) {
        p_SetUSBInfos(QString::number(2 * i), IniGetKey(QString::number(i)));
        p_SetUSBInfos(QString::number(2 * i + 1), IniGetValue(QString::number(i)));
    }
}

void cDrive::ChooseUSB_Info(const QString& sItem) {
    const int c = p_GetDL_Count();
    bool take = c <= 1 && !sItem.isEmpty();
    if (!take) {
        const QString last = p_GetUSBInfos(QString::number(p_USBInfosCount() - 1));
        if (last == u"-1") {
            take = true;
        } else if (last == u"-2") {
            RemoveUSB_Info();
            return;
        } else {
            return;
        }
    }
    p_Del_DriveLetters();
    p_GetDriveLetters(QStringLiteral("0"), sItem);
    ++m_stickGeneration;
    SetUSB_Info();
}

void cDrive::SetUSB_Info() {
    static const StickLook nothingSeen;
    showStick(m_look ? *m_look : nothingSeen);
}

void cDrive::showFreshStick(const StickLook& fresh) {
    showStick(fresh);
}

void cDrive::showFreshSpace(const StickLook& fresh) {
    takeSpace(fresh);
    showDriveCapacity();
}

void cDrive::showStick(const StickLook& look) {
    const QString picture = m_view.programFolder() + QStringLiteral("file.bmp");
    takeSpace(look);
    showDriveCapacity();
    const QString root = p_GetDriveLetters("0");
    m_view.setDriveRoot(root);
    if (const QByteArray* ini = look.usbIniAt(ospath::toNative(root))) {
        readWholeIni(*ini);
        QString path = IniGetValue(QStringLiteral("0"));
        if (path.startsWith(u'\\') || path.startsWith(u'/')) {
            path.remove(0, 1);
        }
        mp_StandardPfad(path);
        m_view.setOpenPath(path);
    }
    m_view.setChooseButton(true, QStringLiteral("Starte Update"));
    m_view.setStickStatus(picture, QStringLiteral("USB Stick"), true,
                          QStringLiteral("USB-Stick gefunden."));
    const volumes::Drive* drive =
        look.inventory ? look.inventory->find(ospath::toNative(root)) : nullptr;
    m_view.setVolumeLabel(
        takeVolumeInformation(drive ? drive->volume : volumes::VolumeInformation{}));
    m_view.setFileSystem(mp_FileSystem());
    m_view.setTrayPicture(104, true);
}

void cDrive::RemoveUSB_Info() {
    const QString picture = m_view.programFolder() + QStringLiteral("nofile.bmp");
    m_view.setOpenPath(QString());
    mp_StandardPfad(QString());
    m_view.setFileSystem(QString());
    m_view.setVolumeLabel(QString());
    m_view.showSizes(QString(), QString(), QString());
    m_view.clearBar();
    m_view.setChooseButton(false, QStringLiteral("USB Stick einstecken"));
    m_view.setStickStatus(picture, QStringLiteral("No Stick"), false,
                          QStringLiteral("Kein USB-Stick gefunden. Schließen Sie den USB-Stick "
                                         "am PC an."));
    IniInit();
    m_colUSBInfos = KeyedList();
    m_colDriveLetters = KeyedList();
    m_colDriveTyps = KeyedList();
    ++m_stickGeneration;
}

QString cDrive::mp_StandardPfad() {
    const QString full = p_GetDriveLetters("0") + m_sStandardPfad;
    if (mp_PathExists(full)) {
        return m_bPfadOK ? m_sStandardPfad : QString();
    }
    if (!m_sStandardPfad.isEmpty()) {
        m_bPfadOK = false;
    }
    return QString();
}

void cDrive::OpenDir(const QString& spath) const {
    if (mp_PathExists(spath)) {
        ShellOpen(QUrl::fromLocalFile(spath));
    }
}
