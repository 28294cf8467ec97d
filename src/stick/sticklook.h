#pragma once

#include "support/volumes.h"

#include <QByteArray>

#include <map>
#include <memory>
#include <string>

// One look at the drives, everything the stick panel shows taken at once: the
// inventory (space, label and file system of each drive) and the USB.ini of
// each removable drive that holds a medium. Taken off the window's thread, so
// that a slow or hung stick holds up the look and never the window.
struct StickLook {
    volumes::InventoryPtr inventory;
    // By the drive's root as the inventory names it. No entry where the file
    // does not count (missing, no ordinary entry); an empty one where it could
    // not be read whole (unreadable, larger than an INI file may be).
    std::map<std::string, QByteArray> usbIni;

    // Null when the drive at root has no USB.ini that counts.
    const QByteArray* usbIniAt(const std::string& root) const;
};

// Shared between the window and the worker that took it; never changed.
using StickLookPtr = std::shared_ptr<const StickLook>;

StickLookPtr takeStickLook(volumes::VolumeService& service);
// The USB.ini files of the sticks in an inventory taken elsewhere.
StickLookPtr stickLookOf(volumes::InventoryPtr inventory);
