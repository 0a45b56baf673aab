#include "platform/x11/ErrorTrap.h"

#include <X11/Xlib.h>

#include "platform/x11/Connections.h"

namespace tinelo::x11 {

ErrorTrap::ErrorTrap(Display* display) : display(display) {
    // Errors of earlier requests are not the trap's.
    syncConnection(display);
    beginTrap(display);
    before = trappedErrors(display);
}

ErrorTrap::~ErrorTrap() {
    syncConnection(display);
    endTrap(display);
}

bool ErrorTrap::failed() {
    syncConnection(display);
    return trappedErrors(display) != before;
}

} // namespace tinelo::x11
