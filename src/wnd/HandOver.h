#pragma once
// Command lines handed over by later starts, taken one at a time by the main
// window: the next set is loaded only once the command before it is over.
class TfMain;

// True from the window's first show until its start-up work is over, and
// while a handed-over command waits for the timer or runs: later hand-overs
// stay queued meanwhile.
bool HandOverPending();
void SetHandOverPending(bool APending);
// Loads the oldest waiting set that is an add command and arms the window's
// timer for it; the set stays in the file until the timer has carried it
// out. Sets of other switches are passed over. False when none waits or a
// quit has begun.
bool TakeHandOver(TfMain& AMain);
