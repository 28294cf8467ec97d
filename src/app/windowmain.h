#pragma once

#include "app/config.h"

#include <QUrl>

// The window mode: the application object, the German interface, the main
// window and its event loop. argc must outlive the call (QApplication keeps it).
int runMainWindow(int& argc, char** argv, const AppConfig& config);

// Pages and folders open through the desktop (its browser, its file manager).
void installDesktopShell();
bool openOnDesktop(const QUrl& target);
