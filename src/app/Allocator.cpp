// The settings of the allocator every program, test and bench of the project
// is linked with (jemalloc), read by it before the first allocation.
//
// Memory the program frees goes back to the system by itself, whichever
// thread freed it: a thread of the allocator's own returns the pages each
// arena has held unused for a second, a few at a time and under that
// arena's purge lock alone, so no thread that allocates waits for it. The
// pictures a closed list decoded leave no free memory behind that way, with
// nothing to call, and the window never waits for a walk over the heaps.
//
// Each thread keeps a cache of the small blocks it freed, and a thread gone
// idle (a pool's, once a list closed) keeps its cache for good: each block
// held there keeps the rest of its page in use, and with the default of
// up to 200 blocks of each size a thread, a list opened and closed again
// and again left some 2.5 MB of such pages behind. A few blocks of each
// size still spare most trips to the shared heap.
extern "C" {
extern const char* malloc_conf;
const char* malloc_conf =
    "background_thread:true,dirty_decay_ms:1000,muzzy_decay_ms:0,tcache_nslots_small_max:20,tcache_nslots_large:4";
}
