#include "platform/x11/Connections.h"

#include <algorithm>
#include <mutex>
#include <poll.h>
#include <vector>

// Xlib's header for extensions (XESetWireToError) and for the display's own fields defines min
// and max as macros: it comes after the standard headers, and they go.
#include <X11/Xlib.h>
#include <X11/Xlibint.h>
#undef min
#undef max

namespace tinelo::x11 {

namespace {

struct Connection {
    Display* display;
    int trapDepth = 0;
    int trapped = 0;
    bool failed = false;
    bool lost = false;
};

// Xlib calls the connection's procedures on whichever thread read the error, with the display
// locked; the list is only touched under this mutex, and no Xlib call is made while it is held.
std::mutex listMutex;
std::vector<Connection> connections;
int untrapped = 0;

Connection* find(Display* display) {
    auto found = std::find_if(connections.begin(), connections.end(),
                              [display](const Connection& c) { return c.display == display; });
    return found == connections.end() ? nullptr : &*found;
}

// Every error on one of our connections comes here in place of the conversion Xlib would make
// for the process's handler; answering False drops it there.
Bool noteErrorAndDropIt(Display* display, XErrorEvent*, xError*) {
    std::lock_guard<std::mutex> hold(listMutex);
    if (Connection* own = find(display)) {
        if (own->trapDepth > 0) {
            ++own->trapped;
        } else {
            own->failed = true;
            ++untrapped;
        }
    }
    return False;
}

void noteLost(Display* display) {
    std::lock_guard<std::mutex> hold(listMutex);
    if (Connection* own = find(display))
        own->lost = true;
}

// Xlib calls this after the process's I/O error handler, when that one returned: the connection
// counts as lost, and the process goes on.
void noteLossInsteadOfExiting(Display* display, void*) {
    noteLost(display);
}

// What Xlib does to a connection it finds lost, before it tells anyone: with this flag every
// later call on it returns at once, without reading or writing, and without calling the I/O
// error handler again. The requests still buffered will never go out: the buffer is emptied, as
// a flush empties it once they are sent, so that those of the closing still fit.
const xReq noRequest{};

void markLostForXlib(Display* display) {
    display->flags = display->flags | XlibDisplayIOError;
    display->bufptr = display->buffer;
    display->last_req = const_cast<char*>(reinterpret_cast<const char*>(&noRequest));
}

// The server has closed the socket (hung up; over TCP it may only have shut its side), or the
// descriptor is no socket any more. Unread events before the hang-up go with it.
bool socketGone(int fd) {
    pollfd socket{fd, POLLIN | POLLRDHUP, 0};
    return poll(&socket, 1, 0) > 0 && (socket.revents & (POLLHUP | POLLRDHUP | POLLERR | POLLNVAL));
}

template <class Result>
Result withConnection(Display* display, Result missing, Result (*read)(const Connection&)) {
    std::lock_guard<std::mutex> hold(listMutex);
    const Connection* own = find(display);
    return own ? read(*own) : missing;
}

} // namespace

Display* openConnection() {
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return nullptr;
    {
        std::lock_guard<std::mutex> hold(listMutex);
        connections.push_back({display});
    }
    // Every code, core and extension alike (none of the libraries that use the connection sets
    // procedures of its own). Code 0 is no error, but Xlib leaves that slot unset.
    for (int code = 0; code <= LastExtensionError; ++code)
        XESetWireToError(display, code, noteErrorAndDropIt);
    XSetIOErrorExitHandler(display, noteLossInsteadOfExiting, nullptr);
    return display;
}

void closeConnection(Display* display) {
    if (!display)
        return;
    // Closing syncs; errors of the closing requests still belong to this connection: it leaves
    // the list after.
    stillConnected(display);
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

bool stillConnected(Display* display) {
    if (connectionLost(display))
        return false;
    if (!socketGone(ConnectionNumber(display)))
        return true;
    markLostForXlib(display);
    noteLost(display);
    return false;
}

void flushConnection(Display* display) {
    if (display->bufptr != display->buffer && stillConnected(display))
        XFlush(display);
}

void syncConnection(Display* display) {
    if (stillConnected(display))
        XSync(display, False);
}

int pendingEvents(Display* display) {
    if (connectionLost(display))
        return 0;
    const int queued = XEventsQueued(display, QueuedAlready);
    if (queued > 0 || !stillConnected(display))
        return queued;
    return XPending(display);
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
