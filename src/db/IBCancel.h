#pragma once
// Cancelling, from another thread, the statement a connection is running.
class TIBDatabase;

// Makes the statement running on ADatabase's connection, on another thread,
// fail at once as cancelled. The only call on a connection that may come
// from a thread other than the one using it: the caller makes sure the
// connection is not being opened or closed meanwhile.
//
// The engine arms the connection whether or not a statement runs: a cancel
// that lands between two calls (between two fetches, after the last row,
// before the statement starts) makes the next call on that connection fail
// as cancelled, whatever it is. Keep it to connections that run one
// statement at a time (TIBStatementThread's): armed (ArmCancel) as each
// starts, disarmed (DisarmCancel) before the calls that end its work.
void CancelOperation(TIBDatabase& ADatabase);

// From the thread using ADatabase's connection: takes cancels again, after
// a DisarmCancel. Nothing without a connection.
void ArmCancel(TIBDatabase& ADatabase);

// From the thread using ADatabase's connection: drops a cancel still armed
// and refuses any that comes later, so that ending the work (closing the
// statement, committing, detaching) is not cancelled. Nothing without a
// connection.
void DisarmCancel(TIBDatabase& ADatabase);
