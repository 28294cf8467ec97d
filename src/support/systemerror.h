#pragma once

#include <QString>

// German detail texts for the operating-system errors the tool meets: no
// space, read-only, permission, a drive gone, a name too long, an I/O error.
// Every other code keeps the system's own text, which names it best.
namespace syserr {

// An errno value (also what the Windows half maps its own codes to).
QString errnoText(int errorNumber);

// The platform's own code: errno on Linux, GetLastError() on Windows.
QString nativeText(unsigned long code);

} // namespace syserr
