#pragma once

#include <QString>

class WindowUpdates;

// Where the window gets its update check and update run. Linked in, they are
// at hand; where the program comes in parts, they come from the online part,
// loaded on first use or ahead of it once the window is painted.

// Null when the part cannot be loaded; the user has been told why.
WindowUpdates* windowUpdates();
// Loads the part ahead of its first use; a failure is told at that use.
void prepareWindowUpdates();
// Null while nothing was loaded: what the program's end may wait for.
WindowUpdates* loadedWindowUpdates();

// Parts only: the folder the online part lies in, from the binary's own layout.
void setOnlinePartFolder(const QString& folder);
