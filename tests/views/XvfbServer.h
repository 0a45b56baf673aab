// XvfbServer: a virtual X server of the test's own, on a display number the server picks
// (-displayfd), started before the first test of the process and stopped after the last.
// DISPLAY names it for everything the tests open; a death test's child uses its parent's.
#pragma once

#include <string>
#include <sys/types.h>

namespace tinelo::viewtest {

class XvfbServer {
public:
    // Starts Xvfb (24-bit screen, no TCP) and sets DISPLAY; false with a reason on failure.
    bool start(std::string& error);
    void stop();
    bool running() const { return pid > 0; }
    ~XvfbServer() { stop(); }

private:
    pid_t pid = -1;
};

// Registers a gtest environment that starts the server for this test program.
bool installXvfbEnvironment();

} // namespace tinelo::viewtest
