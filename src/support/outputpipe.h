#pragma once

// A write to a pipe whose reader has gone fails (EPIPE) instead of ending
// the process, so a terminal mode can report it and exit with its status.
void reportBrokenPipesAsErrors();
