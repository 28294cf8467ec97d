// The X side shared by the first-map benchmarks: watch the root window, start
// a program, wait for the map of its first top-level window, end the program.

#pragma once

#include <xcb/xcb.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace mapwatch {

using Clock = std::chrono::steady_clock;

inline double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Disconnect {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};
using Connection = std::unique_ptr<xcb_connection_t, Disconnect>;

// The display with the maps of the root's children reported; null (after a
// line on stderr naming `who`) when there is none.
inline Connection watchRootMaps(const char* who) {
    int screenNumber = 0;
    Connection connection(xcb_connect(nullptr, &screenNumber));
    if (xcb_connection_has_error(connection.get())) {
        std::fprintf(stderr, "%s: no X display\n", who);
        return nullptr;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection.get()));
    for (int i = 0; i < screenNumber; ++i) {
        xcb_screen_next(&screens);
    }
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_void_cookie_t cookie = xcb_change_window_attributes_checked(
        connection.get(), screens.data->root, XCB_CW_EVENT_MASK, &mask);
    if (std::unique_ptr<xcb_generic_error_t, decltype(&std::free)> error(
            xcb_request_check(connection.get(), cookie), &std::free);
        error) {
        std::fprintf(stderr, "%s: cannot watch the root window\n", who);
        return nullptr;
    }
    return connection;
}

struct Started {
    pid_t child = -1;
    Clock::time_point start;
    xcb_window_t window = XCB_NONE; // XCB_NONE: nothing was mapped
    double mappedMs = -1;
    bool ended = false; // the program ended before it mapped a window
};

// Starts argv[0] with its arguments and waits for its first top-level window
// (a tool tip or popup does not count). child < 0 when it could not start.
inline Started startAndWaitForMap(xcb_connection_t* connection, char** argv, const char* who) {
    Started started;
    started.start = Clock::now();
    started.child = fork();
    if (started.child == 0) {
        execvp(argv[0], argv);
        _exit(127);
    }
    if (started.child < 0) {
        std::fprintf(stderr, "%s: fork failed\n", who);
        return started;
    }
    // A program that ends without a window must not leave the wait hanging.
    pollfd display{xcb_get_file_descriptor(connection), POLLIN, 0};
    while (!xcb_connection_has_error(connection)) {
        while (xcb_generic_event_t* raw = xcb_poll_for_event(connection)) {
            std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> event(raw, &std::free);
            if ((event->response_type & 0x7f) != XCB_MAP_NOTIFY) {
                continue;
            }
            const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(raw);
            if (!map->override_redirect) {
                started.window = map->window;
                started.mappedMs = msSince(started.start);
                return started;
            }
        }
        int status = 0;
        if (waitpid(started.child, &status, WNOHANG) == started.child) {
            started.ended = true;
            return started;
        }
        poll(&display, 1, 50);
    }
    return started;
}

inline void end(const Started& started) {
    if (started.child > 0 && !started.ended) {
        kill(started.child, SIGTERM);
        int status = 0;
        waitpid(started.child, &status, 0);
    }
}

} // namespace mapwatch
