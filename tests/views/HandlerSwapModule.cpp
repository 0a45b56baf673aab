// Another vendor's module in the host's process, for the X error tests: around work of its own
// it swaps a temporary X error handler in and then puts back the one it found, as plug-in
// support in hosts does around its window-property reads. The tests load and unload it, so that
// a pointer to its handler kept by anyone after that points into nothing.
#include <X11/Xlib.h>

namespace {

XErrorHandler found = nullptr;
int temporaryCalls = 0;

int temporaryHandler(Display*, XErrorEvent*) {
    ++temporaryCalls;
    return 0;
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) void swapInHandler() {
    found = XSetErrorHandler(temporaryHandler);
}

__attribute__((visibility("default"))) void putBackHandler() {
    XSetErrorHandler(found);
}

__attribute__((visibility("default"))) XErrorHandler temporaryHandlerAddress() {
    return temporaryHandler;
}

__attribute__((visibility("default"))) int temporaryHandlerCalls() {
    return temporaryCalls;
}

} // extern "C"
