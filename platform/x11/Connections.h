// Connections: the X connections the window layer opens for itself, and the way their errors and
// their loss are kept from the host.
//
// Xlib's error handlers belong to the whole process, and a plug-in cannot share them safely:
// another module may swap one in and back around its own work at any moment, on any thread, and
// a handler recorded to pass errors on to may belong to a library that is unloaded later. So
// the window layer never installs, records or calls one. Each of its connections has its own
// wire-to-error procedures instead (one per error code), which Xlib consults before the
// process's handler, for errors read while waiting for a reply and for those that arrive on
// their own alike: ours note the error on the connection (the trap under way takes it, else the
// connection counts as failed and its view stops drawing) and drop it, so the process's handler
// never hears of it. Connections of the host and of other modules are left as they are.
//
// A connection can be lost while the host's own live on: the server drops the editor's client
// alone (xkill, any XKillClient on its window), or the server the editor shows on goes away. Xlib
// finds that out only when a read or write on the socket fails, and then calls the process's I/O
// error handler, the host's: Xlib's own and the toolkits' end the process. So the window layer
// asks the socket first. Every call of ours that may read or write one of our connections
// follows stillConnected, or goes through flushConnection, syncConnection or pendingEvents,
// which ask it themselves. A connection found gone is marked the way Xlib marks one it found
// lost itself: Xlib neither reads nor writes it again, tells no handler, and closes it without a
// word. Should the server go between the question and Xlib's read, the process's handler hears
// of it after all; if that one returns, the connection's exit handler notes the loss and returns
// instead of ending the process.
#pragma once

struct _XDisplay;

namespace tinelo::x11 {

// Opens a connection to the display in DISPLAY and registers it; null when there is none.
_XDisplay* openConnection();
// Unregisters and closes the connection (also one that was lost).
void closeConnection(_XDisplay* display);

// An error arrived on the connection outside any trap since it was opened.
bool connectionFailed(_XDisplay* display);
// Errors that arrived outside traps on any of our connections so far: for tests, which expect
// none where no window went away under a view.
int untrappedErrors();
// The connection is known to be lost: no request on it does anything any more.
bool connectionLost(_XDisplay* display);

// Asks the connection's socket, without waiting, whether the server has closed it; once it has,
// the connection is lost for good. False for a lost connection. One poll() unless the connection
// is known lost already.
bool stillConnected(_XDisplay* display);
// XFlush, XSync and XPending on one of our connections, each asking the socket first; on a lost
// connection they do nothing (pendingEvents answers 0). flushConnection neither asks nor flushes
// while no request waits in the output buffer (XFlush would only read what the socket holds,
// which wakes the run loop anyway); pendingEvents asks only when Xlib's queue is empty (XPending
// reads the socket only then).
void flushConnection(_XDisplay* display);
void syncConnection(_XDisplay* display);
int pendingEvents(_XDisplay* display);

// For ErrorTrap: errors that arrive while a trap is set are counted for it instead of failing
// the connection.
void beginTrap(_XDisplay* display);
void endTrap(_XDisplay* display);
int trappedErrors(_XDisplay* display);

} // namespace tinelo::x11
