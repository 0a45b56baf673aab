// Running a program as a user does, for the tests of the play tool and its scripts: its exit
// status and everything it printed.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace tinelo::test {

// The whole file; empty when there is none.
inline std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

struct CommandResult {
    int status;         // the exit status, or -1 when the program did not exit
    std::string output; // standard output and error together
};

// Runs `command` in the shell with nothing on its standard input, its output kept in `log`.
inline CommandResult runCommand(const std::string& command, const std::string& log) {
    const int status = std::system((command + " >'" + log + "' 2>&1 </dev/null").c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readAll(log)};
}

} // namespace tinelo::test
