#pragma once

// Runs a program by its absolute path with an argument vector, never through a
// shell, so no argument can change what is run.

#include <string>
#include <vector>

namespace volumes::detail {

// argv[0] is the program's absolute path. Waits for the end; standard input,
// output and error are /dev/null. The exit code, or -1 when the program could not
// be started or did not exit normally.
int runProgram(const std::vector<std::string>& argv);

} // namespace volumes::detail
