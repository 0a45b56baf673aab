// Connections: the X connections the window layer opens for itself, and the way their errors are
// kept from the host.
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
// A lost connection goes to the process's I/O error handler first (the host's, or Xlib's own,
// which ends the process as it does for the host's own connection when the server goes), then
// to the connection's exit handler: ours notes the loss and returns instead of ending the
// process.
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
// The connection to the server is gone: no request on it does anything any more.
bool connectionLost(_XDisplay* display);

// For ErrorTrap: errors that arrive while a trap is set are counted for it instead of failing
// the connection.
void beginTrap(_XDisplay* display);
void endTrap(_XDisplay* display);
int trappedErrors(_XDisplay* display);

} // namespace tinelo::x11
