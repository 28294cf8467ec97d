// Starts a program and waits for its first top-level window to be mapped on
// the X display, then ends it: prints the milliseconds from the start of the
// process to that map.
//   bench_firstmap PROGRAM [ARGUMENTS...]

#include "mapwatch.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_firstmap PROGRAM [ARGUMENTS...]\n");
        return 2;
    }
    const mapwatch::Connection connection = mapwatch::watchRootMaps("bench_firstmap");
    if (!connection) {
        return 2;
    }
    const mapwatch::Started started =
        mapwatch::startAndWaitForMap(connection.get(), argv + 1, "bench_firstmap");
    if (started.child < 0) {
        return 2;
    }
    mapwatch::end(started);
    if (started.window == XCB_NONE) {
        std::fprintf(stderr, "bench_firstmap: no window was mapped\n");
        return 1;
    }
    std::printf("%.3f\n", started.mappedMs);
    return 0;
}
