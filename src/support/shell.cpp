/*
 * Opens a target through an installed callback, or prints it when opening is switched off. Both
 * settings are plain globals that ShellOpen reads on each call, so they must be set before it.
 */
#include "shell.h"

#include "support/msgbox.h"

#include <QTextStream>

#include <utility>

namespace {
bool g_opensPages = true;
ShellOpener g_opener;
} // namespace

void setShellOpensPages(bool open) {
    g_opensPages = open;
}

void setShellOpener(ShellOpener opener) {
    g_opener = std::move(opener);
}

bool ShellOpen(const QUrl& target) {
    if (!g_opensPages) {
        QTextStream out(stdout);
        out << "open: " << target.toString() << '\n';
        return true;
    }
    // An empty std::function tests false, so a missing opener and one that reports failure both
    // end in the message box.
    if (g_opener && g_opener(target)) {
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
