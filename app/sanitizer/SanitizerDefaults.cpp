// Built into the sanitized binaries only (the game and the tests): the defaults AddressSanitizer
// reads before ASAN_OPTIONS, which can still override them.
//
// At exit LeakSanitizer stops every thread and scans its roots, the dynamic thread-local blocks
// included. With the blocks Mesa's GL libraries (loaded at run time) get through __tls_get_addr
// tracked, that scan read a block recorded with a bogus start and size in some runs and crashed
// ("Tracer caught signal 11"), so a run that did nothing wrong failed. Whether it happened hung
// on the process's layout alone: how long its arguments and paths were (a test's folder carries
// its pid), so it came and went by chance. Not tracking those blocks keeps the scan off them; the
// libraries holding memory that only they point to are already listed in scripts/lsan.supp.

extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }
