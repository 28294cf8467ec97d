#pragma once

#include <string>

// Whether a path counts as an existing ordinary file or folder: read-only,
// hidden or system entries do not. On vfat the FAT attributes decide; on
// other file systems a dot-name is hidden and a cleared owner write bit is
// read-only.
bool isOrdinaryEntry(const std::string& path);

// True for a folder without any entry.
bool isEmptyFolder(const std::string& path);
