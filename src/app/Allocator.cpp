// The settings of the allocator every program, test and bench of the project
// is linked with (jemalloc), read by it before the first allocation.
//
// Memory the program frees goes back to the system by itself, whichever
// thread freed it: a thread of the allocator's own returns the pages each
// arena has held unused for a second, a few at a time and under that
// arena's purge lock alone, so no thread that allocates waits for it. The
// pictures a closed list decoded leave no free memory behind that way, with
// nothing to call, and the window never waits for a walk over the heaps.
extern "C" {
extern const char* malloc_conf;
const char* malloc_conf = "background_thread:true,dirty_decay_ms:1000,muzzy_decay_ms:0";
}
