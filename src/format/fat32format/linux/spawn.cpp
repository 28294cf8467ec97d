/*
 * Runs another program and waits for it; success means a normal exit with status 0.
 */
#include "format/fat32format/common/fat32format.h"

#include <cerrno>
#include <cstdio>

#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace fat32format {

bool runProgram(const std::vector<std::string>& argv) {
    if (argv.empty()) {
        return false;
    }
    // These pointers borrow argv's strings, and the list must end in a null pointer.
    std::vector<char*> raw;
    raw.reserve(argv.size() + 1);
    for (const std::string& arg : argv) {
        raw.push_back(const_cast<char*>(arg.c_str()));
    }
    raw.push_back(nullptr);

    // What we printed must come before what the program prints.
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t pid = 0;
    // The first argument is used as a path; PATH is not searched.
    if (posix_spawn(&pid, raw[0], nullptr, nullptr, raw.data(), environ) != 0) {
        return false;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return false;
        }
    }
    // Death by a signal counts as failure.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace fat32format
