// ErrorTrap: expects errors from a few requests on one of our own connections (a parent window
// that may be gone, a server that cannot attach shared memory), so that they neither fail the
// connection nor reach anyone else; failed() says whether any came.
#pragma once

struct _XDisplay;

namespace tinelo::x11 {

class ErrorTrap {
public:
    // display is a connection of openConnection's.
    explicit ErrorTrap(_XDisplay* display);
    ~ErrorTrap();
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;

    // Waits for the server to answer everything sent so far; true when any of it failed.
    bool failed();

private:
    _XDisplay* display;
    int before;
};

} // namespace tinelo::x11
