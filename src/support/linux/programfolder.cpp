/*
 * Finds the running executable's folder through the kernel's /proc/self/exe link, and falls back
 * to argv0 where that link is missing.
 */
#include "support/programfolder.h"
#include "support/linux/ospath_linux.h"

#include <QFileInfo>

QString runningProgramFolder(const char* argv0) {
    const QFileInfo self(QStringLiteral("/proc/self/exe"));
    if (self.exists()) {
        return QFileInfo(self.canonicalFilePath()).absolutePath();
    }
    return QFileInfo(ospath::fromBytes(argv0)).absolutePath();
}
