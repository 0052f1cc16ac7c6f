#pragma once
// Memory the program's objects have freed is kept by the C library's
// allocator for later use, in the heap of each thread that allocated it,
// and stays counted in the program's resident memory: after a window that
// decoded many pictures closes, it is still the user's memory that the
// program holds. These give it back.

// Returns the free memory of every heap of the allocator to the system
// (the resident size drops; what is still in use stays). Costs a walk over
// the heaps: call it once after a large piece of work has ended, on any
// thread. Does nothing where the C library offers no such call.
void GiveBackFreeMemory();
// The same on a thread of its own, ADelayMs from now. The walk takes tens
// to hundreds of milliseconds after a list of camera photos, on a busy
// machine most of it in the system, and holds each heap's lock in turn:
// the window's thread, which allocates from the first heap, would wait for
// it. Given a delay, it comes once what the user does next (a page turned
// after closing a list) is done; a call made before the walk starts puts it
// off to its own delay, one made during the walk brings one more after it.
void GiveBackFreeMemorySoon(int ADelayMs = 0);
// Work the user waits for starts (a page loads): a walk still to come
// waits its whole delay again from now, so that it does not fall in the
// middle of that work.
void PutOffGivingBackFreeMemory();
// True from such a call until its walks have ended.
bool GivingBackFreeMemory();

// Keeps the free memory at the end of each thread's heap small from now on,
// whichever thread frees it (the call above leaves that part of a worker
// thread's heap alone). Once for the whole process, any number of calls;
// made wherever threads that hold pictures for a while are set up.
void KeepFreeMemoryLow();
