#include "stick/sticklook.h"

#include "support/driveroot.h"
#include "support/ospath.h"
#include "support/pathcheck.h"
#include "support/profilefile.h"
#include "support/replacement.h"

const QByteArray* StickLook::usbIniAt(const std::string& root) const {
    const volumes::Drive* drive = inventory ? inventory->find(root) : nullptr;
    if (!drive) {
        return nullptr;
    }
    const auto it = usbIni.find(drive->root);
    return it == usbIni.end() ? nullptr : &it->second;
}

StickLookPtr takeStickLook(volumes::VolumeService& service) {
    return stickLookOf(volumes::takeDriveSnapshot(service));
}

StickLookPtr stickLookOf(volumes::InventoryPtr inventory) {
    auto look = std::make_shared<StickLook>();
    look->inventory = std::move(inventory);
    for (const volumes::Drive& drive : look->inventory->drives()) {
        // The drives the drive manager takes as sticks.
        if (drive.type != volumes::DriveType::Removable || drive.space.total == 0) {
            continue;
        }
        const QString path =
            withRootSeparator(ospath::fromNative(drive.root)) + QStringLiteral("USB.ini");
        if (!isOrdinaryEntry(ospath::toNative(path))) {
            continue;
        }
        QByteArray content;
        // Outside input: bounded as every INI file read.
        if (osfile::readRegular(path, profile::kMaxFileSize, content) != osfile::ReadResult::Ok) {
            content.clear();
        }
        look->usbIni.emplace(drive.root, std::move(content));
    }
    return look;
}
