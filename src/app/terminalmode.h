#pragma once

#include "app/config.h"

// A terminal mode as it runs: a core application with the German interface,
// message boxes on the terminal, pages printed unless asked to open them.
// argc must outlive the call (the application keeps it).
using TerminalModeRun = int (*)(const AppConfig& config);
int runInTerminal(int& argc, char** argv, const AppConfig& config, TerminalModeRun run);
