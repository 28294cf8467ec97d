#include "shell.h"

#include "support/msgbox.h"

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
    if (QDesktopServices::openUrl(target)) {
        return true;
    }
    // No browser, no file manager, no xdg-open: the user can still go there.
    const QString where = target.isLocalFile() ? target.toLocalFile() : target.toString();
    MsgBox((target.isLocalFile()
                ? QStringLiteral("Der Ordner konnte nicht geöffnet werden:")
                : QStringLiteral("Die Seite konnte nicht geöffnet werden. Bitte öffnen Sie "
                                 "sie selbst im Browser:")) +
               vbCrLf + where,
           vbInformation);
    return false;
}
