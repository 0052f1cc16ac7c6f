#pragma once
// Cancelling, from another thread, the statement a connection is running.
class TIBDatabase;

// Makes the statement running on ADatabase's connection, on another thread,
// fail at once as cancelled; nothing when none runs. The only call on a
// connection that may come from a thread other than the one using it: the
// caller makes sure the connection is not being opened or closed meanwhile.
void CancelOperation(TIBDatabase& ADatabase);
