#pragma once

#include <QString>
#include <QUrl>

#include <functional>

// Opens a web page or a folder for the user. Every page or folder the program
// opens goes through here, so the terminal mode can print it instead. What
// cannot be opened is named to the user in a message box.
bool ShellOpen(const QUrl& target);

// True: open through the installed opener. False: print "open: URL" on stdout.
void setShellOpensPages(bool open);

// What opens pages and folders: the window installs the desktop's opener; the
// terminal modes have none, so they name what they could not open.
using ShellOpener = std::function<bool(const QUrl&)>;
void setShellOpener(ShellOpener opener);
