#pragma once

#include <QString>
#include <QUrl>

// Opens a web page or a folder for the user. Every page or folder the program
// opens goes through here, so the terminal mode can print it instead. What
// cannot be opened is named to the user in a message box.
bool ShellOpen(const QUrl& target);

// True: open through QDesktopServices. False: print "open: URL" on stdout.
void setShellOpensPages(bool open);
