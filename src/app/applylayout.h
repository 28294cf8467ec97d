#pragma once

#include "app/config.h"
#include "support/programlayout.h"

// A program folder given on the command line or in the environment is a
// portable one; otherwise the binary's own layout decides where the
// formatter, its polkit policy and Settings.ini are.
void applyProgramLayout(AppConfig& config, const ProgramLayout& layout);
