#include <cstdio>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "app/CommandLine.h"
#include "app/Game.h"

int main(int argc, char** argv) {
#if defined(__GLIBC__)
    // The software graphics driver takes and frees scratch memory in every draw call. glibc gives
    // the top of the heap back to the system as soon as 128 KB lie free there and, until its own
    // tuning has seen a large block freed, serves blocks from 128 KB up as mappings of their own;
    // so a drawn frame could fault in over 2 MB of fresh zeroed pages again on the game thread
    // (about 650 page faults a frame on the third mud level). Keeping up to 64 MB free at the
    // top, and serving blocks under 4 MB from the heap, keeps that memory from one frame to the
    // next; buffers of 4 MB and more are still mappings that go back when freed.
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    mallopt(M_MMAP_THRESHOLD, 4 << 20);
#endif
    app::Options options;
    std::string error;
    if (!app::parseCommandLine(argc, argv, options, error)) {
        std::fprintf(stderr, "tarnwick: %s\n", error.c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(app::helpText(options.tool).c_str(), stdout);
        return 0;
    }
    if (options.tool == "prefs") return app::runPrefsTool(options);
    if (options.tool == "check-scenes") return app::runCheckScenes(options);
    return app::runGame(options);
}
