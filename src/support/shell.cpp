#include "shell.h"

#include <QDesktopServices>
#include <QTextStream>

namespace {
bool g_opensPages = true;
}

void setShellOpensPages(bool open) {
    g_opensPages = open;
}

bool ShellOpen(const QUrl& target) {
    if (!g_opensPages) {
        QTextStream out(stdout);
        out << "open: " << target.toString() << '\n';
        return true;
    }
    return QDesktopServices::openUrl(target);
}
