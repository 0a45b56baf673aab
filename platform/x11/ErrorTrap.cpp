#include "platform/x11/ErrorTrap.h"

#include <X11/Xlib.h>

namespace tinelo::x11 {

namespace {

// Only the user-interface thread sets traps, one at a time.
bool errorSeen = false;

int noteError(Display*, XErrorEvent*) {
    errorSeen = true;
    return 0;
}

} // namespace

ErrorTrap::ErrorTrap(Display* display) : display(display) {
    // Errors of earlier requests belong to whoever made them.
    XSync(display, False);
    errorSeen = false;
    previous = reinterpret_cast<void (*)()>(XSetErrorHandler(noteError));
}

ErrorTrap::~ErrorTrap() {
    XSync(display, False);
    XSetErrorHandler(reinterpret_cast<XErrorHandler>(previous));
}

bool ErrorTrap::failed() {
    XSync(display, False);
    return errorSeen;
}

} // namespace tinelo::x11
