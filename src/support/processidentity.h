#pragma once

// True when this process holds rights its caller's environment must not
// steer: it runs as root, or its effective user or group is not the real one
// (set-id programs). Settings that choose programs or system files are then
// taken from the command line only.
bool runsPrivileged();
