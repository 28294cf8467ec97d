/*
 * Answers the window's update calls with the built-in object, so nothing needs loading.
 */
#include "app/windowupdatesource.h"

#include "update/windowupdates.h"

WindowUpdates* windowUpdates() {
    return &builtInWindowUpdates();
}

void prepareWindowUpdates() {}

WindowUpdates* loadedWindowUpdates() {
    return &builtInWindowUpdates();
}

void setOnlinePartFolder(const QString&) {}
