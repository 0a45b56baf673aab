#include "platform/x11/Connections.h"

#include <X11/Xlib.h>
#include <algorithm>
#include <mutex>
#include <vector>

namespace tinelo::x11 {

namespace {

struct Connection {
    Display* display;
    int trapDepth = 0;
    int trapped = 0;
    bool failed = false;
    bool lost = false;
};

// Xlib calls the handlers on whichever thread read the error, with the display unlocked; the
// list is only touched under this mutex, and no Xlib call is made while it is held.
std::mutex listMutex;
std::vector<Connection> connections;
int untrapped = 0;

Connection* find(Display* display) {
    auto found = std::find_if(connections.begin(), connections.end(),
                              [display](const Connection& c) { return c.display == display; });
    return found == connections.end() ? nullptr : &*found;
}

// What errors that are not ours go on to: the handler found on top when ours was last put
// there, and the one found the first time. A handler put on top of ours that passes errors
// down to ours brings them back here; on that second pass they go to the first-found handler,
// so nothing circles.
XErrorHandler previousError = nullptr;
XErrorHandler originalError = nullptr;
XIOErrorHandler previousIOError = nullptr;
XIOErrorHandler originalIOError = nullptr;
thread_local int passingOn = 0;

int routeError(Display* display, XErrorEvent* event) {
    {
        std::lock_guard<std::mutex> hold(listMutex);
        if (Connection* own = find(display)) {
            if (own->trapDepth > 0) {
                ++own->trapped;
            } else {
                own->failed = true;
                ++untrapped;
            }
            return 0;
        }
    }
    const XErrorHandler next = passingOn > 0 ? originalError : previousError;
    ++passingOn;
    const int result = next ? next(display, event) : 0;
    --passingOn;
    return result;
}

bool noteLost(Display* display) {
    std::lock_guard<std::mutex> hold(listMutex);
    Connection* own = find(display);
    if (own)
        own->lost = true;
    return own != nullptr;
}

int routeIOError(Display* display) {
    // Xlib goes on to the connection's exit handler, which for ours returns.
    if (noteLost(display))
        return 0;
    const XIOErrorHandler next = passingOn > 0 ? originalIOError : previousIOError;
    ++passingOn;
    const int result = next ? next(display) : 0;
    --passingOn;
    return result;
}

void keepProcess(Display* display, void*) {
    noteLost(display);
}

template <class Result>
Result withConnection(Display* display, Result missing, Result (*read)(const Connection&)) {
    std::lock_guard<std::mutex> hold(listMutex);
    const Connection* own = find(display);
    return own ? read(*own) : missing;
}

} // namespace

void claimErrorHandlers() {
    // Xlib serialises the swaps itself; only the bookkeeping needs our mutex.
    const XErrorHandler error = XSetErrorHandler(routeError);
    const XIOErrorHandler ioError = XSetIOErrorHandler(routeIOError);
    std::lock_guard<std::mutex> hold(listMutex);
    if (error != routeError) {
        previousError = error;
        if (!originalError)
            originalError = error;
    }
    if (ioError != routeIOError) {
        previousIOError = ioError;
        if (!originalIOError)
            originalIOError = ioError;
    }
}

Display* openConnection() {
    claimErrorHandlers();
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return nullptr;
    {
        std::lock_guard<std::mutex> hold(listMutex);
        connections.push_back({display});
    }
    XSetIOErrorExitHandler(display, keepProcess, nullptr);
    return display;
}

void closeConnection(Display* display) {
    if (!display)
        return;
    claimErrorHandlers();
    // Errors of the closing requests still belong to this connection: it leaves the list after.
    XCloseDisplay(display);
    std::lock_guard<std::mutex> hold(listMutex);
    std::erase_if(connections, [display](const Connection& c) { return c.display == display; });
}

bool connectionFailed(Display* display) {
    return withConnection<bool>(display, false, [](const Connection& c) { return c.failed; });
}

int untrappedErrors() {
    std::lock_guard<std::mutex> hold(listMutex);
    return untrapped;
}

bool connectionLost(Display* display) {
    return withConnection<bool>(display, false, [](const Connection& c) { return c.lost; });
}

void beginTrap(Display* display) {
    std::lock_guard<std::mutex> hold(listMutex);
    if (Connection* own = find(display))
        ++own->trapDepth;
}

void endTrap(Display* display) {
    std::lock_guard<std::mutex> hold(listMutex);
    if (Connection* own = find(display); own && own->trapDepth > 0)
        --own->trapDepth;
}

int trappedErrors(Display* display) {
    return withConnection<int>(display, 0, [](const Connection& c) { return c.trapped; });
}

} // namespace tinelo::x11
