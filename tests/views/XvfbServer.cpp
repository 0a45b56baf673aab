#include "tests/views/XvfbServer.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tinelo::viewtest {

bool XvfbServer::start(std::string& error) {
    int ready[2];
    if (pipe(ready) != 0) {
        error = "no pipe";
        return false;
    }
    // The server writes its display number to the pipe's write end once it listens.
    fcntl(ready[0], F_SETFD, FD_CLOEXEC);
    const std::string fd = std::to_string(ready[1]);
    const char* argv[] = {"Xvfb",        "-displayfd", fd.c_str(), "-screen",  "0",
                          "1024x768x24", "-nolisten",  "tcp",      "-noreset", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const int spawned =
        posix_spawnp(&pid, "Xvfb", &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(ready[1]);
    if (spawned != 0) {
        close(ready[0]);
        pid = -1;
        error = "Xvfb could not be started (package xvfb)";
        return false;
    }
    std::string number;
    pollfd wait{ready[0], POLLIN, 0};
    char c = 0;
    while (poll(&wait, 1, 20000) > 0 && read(ready[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(ready[0]);
    if (number.empty()) {
        stop();
        error = "Xvfb announced no display";
        return false;
    }
    setenv("DISPLAY", (":" + number).c_str(), 1);
    return true;
}

void XvfbServer::stop() {
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    pid = -1;
}

namespace {

// Set to the server's display while a test program's server runs. A death test's child runs the
// program again, and a server of its own would outlive a child that ends by exit or signal (and
// hold the pipe its parent reads to the end); it shows on its parent's server instead.
constexpr const char* kServedDisplay = "TINELO_TEST_XVFB_DISPLAY";

class XvfbEnvironment : public testing::Environment {
public:
    void SetUp() override {
        if (const char* served = std::getenv(kServedDisplay)) {
            setenv("DISPLAY", served, 1);
            return;
        }
        std::string error;
        ASSERT_TRUE(server.start(error)) << error;
        setenv(kServedDisplay, std::getenv("DISPLAY"), 1);
    }
    void TearDown() override {
        if (server.running())
            unsetenv(kServedDisplay);
        server.stop();
    }

private:
    XvfbServer server;
};

} // namespace

bool installXvfbEnvironment() {
    testing::AddGlobalTestEnvironment(new XvfbEnvironment);
    return true;
}

} // namespace tinelo::viewtest
