#pragma once

// Desktop backend: X protocol errors of our own connections.
// Implements: one process-wide Xlib error handler that records the first error
// of each connection registered here (any thread), instead of ending the
// process as Xlib's default does, and an I/O error handler that lets the
// connections registered for it be cut; errors of other connections (Qt's) go
// on to the handlers that were installed before.

struct _XDisplay;

namespace kelvaro::desktop {

// Installs the handler, once; call it on the main thread before any other
// thread opens a connection of its own.
void installXErrorHandler();
// Records the errors of this connection from now on.
void trackXErrors(_XDisplay* display);
// The connection may be cut from outside (the server dropping it on another
// client's request): then *lost turns true and Xlib calls on it do nothing,
// instead of the process ending. Until untrackXErrors.
void surviveConnectionLoss(_XDisplay* display, bool* lost);
// Forgets the connection; call before closing it.
void untrackXErrors(_XDisplay* display);
// The first error code recorded for the connection since the last call
// (0 for none), and clears it.
int takeXError(_XDisplay* display);

} // namespace kelvaro::desktop
