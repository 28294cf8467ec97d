#pragma once

#include <QString>

// The named entry of a loadable module, or null with the loader's reason in
// why. The module stays loaded for the life of the process: Qt's exit
// handlers may run from it.
void* moduleEntry(const QString& path, const char* entryName, QString& why);
