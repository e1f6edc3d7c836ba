// Every test, and every binary a test starts, draws with Mesa's software rasteriser on the thread
// that draws and without Mesa's shader cache. The rasteriser's worker threads and the cache's
// writer thread would still be running when the process ends, which is where LeakSanitizer stops
// every thread to look for leaks, and stopping them can crash it; and the cache is one folder in
// the home directory that every test running at the same time writes to. Set before main, so GL
// made in the test process and the binaries started with std::system or exec inherit it.

#include <cstdlib>

namespace {

struct QuietMesa {
    QuietMesa() {
        ::setenv("LP_NUM_THREADS", "0", 1);
        ::setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
    }
} quietMesa;

} // namespace
