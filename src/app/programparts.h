#pragma once

#include "app/config.h"
#include "support/programlayout.h"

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
using ProgramPartEntry = int (*)(int* argc, char** argv, const AppConfig* config);
