// ErrorTrap: catches the X errors of a few requests instead of letting Xlib's default handler
// end the host's process. Xlib's handler is process-wide, so a trap is held only around one
// short sequence on the user-interface thread, and the previous handler comes back after it.
#pragma once

struct _XDisplay;

namespace tinelo::x11 {

class ErrorTrap {
public:
    explicit ErrorTrap(_XDisplay* display);
    ~ErrorTrap();
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;

    // Waits for the server to answer everything sent so far; true when any of it failed.
    bool failed();

private:
    _XDisplay* display;
    // Xlib's handler type, kept opaque here so this header needs no X headers.
    void (*previous)();
};

} // namespace tinelo::x11
