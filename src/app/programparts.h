#pragma once

#include "app/config.h"
#include "support/msgbox.h"
#include "support/programlayout.h"
#include "support/shell.h"

class WindowUpdates;

// The parts of the program that need more than Qt Core: the modes that talk
// to the server (Qt Network) and the window (widgets, GUI, D-Bus). Where the
// platform builds them as modules, a part is loaded only when its mode runs,
// from beside the formatter (the binary's own layout decides where, never the
// environment); elsewhere they are linked in and called directly.
enum class ProgramPart { Online, Window };
int startProgramPart(ProgramPart part, int& argc, char** argv, const AppConfig& config,
                     const ProgramLayout& layout);

// What a part's module exports.
inline constexpr const char* kProgramPartEntry = "orvanta_part_main";
using ProgramPartEntry = int (*)(int* argc, char** argv, const AppConfig* config,
                                 const ProgramLayout* layout);

// The online part also serves the window, which loads it once it is painted.
// The part keeps copies of the code that shows message boxes and opens pages;
// they hand on to the window's.
struct WindowSurroundings {
    MsgBoxHandler messages;
    ShellOpener opener;
};
inline constexpr const char* kWindowUpdatesEntry = "orvanta_window_updates";
using WindowUpdatesEntry = WindowUpdates* (*)(const WindowSurroundings* surroundings);
