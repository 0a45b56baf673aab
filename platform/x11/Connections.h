// Connections: the X connections the window layer opens for itself, and the way their errors are
// kept from the host.
//
// Xlib has one error handler and one I/O error handler for the whole process, and the ones a
// host keeps (Xlib's own, a toolkit's) end the process on any error of any connection. So the
// window layer puts handlers of its own on top: an error on one of its connections is noted on
// that connection (the trap under way takes it, else the connection counts as failed and its
// view stops drawing), a lost connection is noted as lost and Xlib's per-connection exit
// handler returns instead of ending the process; errors of every other connection go on to the
// handler that was in place before. Two editors share the handlers; a host or another module
// that installs handlers after ours gets ours back on top the next time one of our connections
// is used (claimErrorHandlers), and errors that are not ours still reach it.
//
// The modules that use this are never unloaded (linked nodelete), so the handlers stay valid.
#pragma once

struct _XDisplay;

namespace tinelo::x11 {

// Opens a connection to the display in DISPLAY and registers it; null when there is none.
_XDisplay* openConnection();
// Unregisters and closes the connection (also one that was lost).
void closeConnection(_XDisplay* display);

// Puts this layer's handlers on top, keeping the ones found there for errors not ours. Called
// before each use of our connections; cheap.
void claimErrorHandlers();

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
