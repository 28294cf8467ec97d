#pragma once

#include <optional>
#include <vector>

// Whether the running process may format a disk: asked of the operating
// system about the process itself, never of names the user can set.
bool IsUserAdmin();

// What the user can do when IsUserAdmin says no, in German (UTF-8).
const char* howToGetAdminRights();

struct ProcessIdentity {
    unsigned effectiveUid = 0;
    unsigned effectiveGid = 0;
    std::vector<unsigned> supplementaryGids;
};

// Root, or a member of the group that owns the disk devices.
bool mayFormatDisks(const ProcessIdentity& identity, std::optional<unsigned> diskGroup);
