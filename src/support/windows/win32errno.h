#pragma once

#include <windows.h>

namespace osfile {

// The C library's error number for a Win32 error, as far as one fits; EIO
// for the rest.
int errnoFor(DWORD error);

} // namespace osfile
