// Starts a program, waits for its first top-level window to be mapped and
// writes the window's first painted frame as a PPM picture, then ends it.
// Frames are read from the X server every half millisecond; the first one
// that differs from the unpainted window is the first paint. A later frame
// that differs again within the watch time is reported on stderr: what the
// first paint left out.
//   bench_firstframe OUTPUT.ppm PROGRAM [ARGUMENTS...]
// Environment: FIRSTFRAME_WATCH_MS (default 400).

#include <xcb/xcb.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

struct Disconnect {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};

struct Frame {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;
    bool operator==(const Frame& other) const {
        return width == other.width && height == other.height && rgb == other.rgb;
    }
};

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The window's content as the server holds it; empty when it is gone.
std::optional<Frame> grab(xcb_connection_t* connection, xcb_window_t window) {
    std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr),
        &std::free);
    if (!geometry || geometry->depth != 24) {
        return std::nullopt;
    }
    std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> image(
        xcb_get_image_reply(connection,
                            xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0,
                                          geometry->width, geometry->height, ~0U),
                            nullptr),
        &std::free);
    if (!image) {
        return std::nullopt;
    }
    Frame frame;
    frame.width = geometry->width;
    frame.height = geometry->height;
    const int length = xcb_get_image_data_length(image.get());
    const unsigned char* data = xcb_get_image_data(image.get());
    const int stride = length / std::max(1, frame.height);
    if (stride < frame.width * 4) {
        return std::nullopt; // not 32 bits per pixel
    }
    frame.rgb.resize(std::size_t(frame.width) * std::size_t(frame.height) * 3);
    for (int y = 0; y < frame.height; ++y) {
        for (int x = 0; x < frame.width; ++x) {
            const unsigned char* pixel = data + y * stride + x * 4; // B, G, R, unused
            unsigned char* out = &frame.rgb[(std::size_t(y) * std::size_t(frame.width) + x) * 3];
            out[0] = pixel[2];
            out[1] = pixel[1];
            out[2] = pixel[0];
        }
    }
    return frame;
}

bool writePpm(const char* path, const Frame& frame) {
    std::unique_ptr<FILE, decltype(&std::fclose)> file(std::fopen(path, "wb"), &std::fclose);
    if (!file) {
        return false;
    }
    std::fprintf(file.get(), "P6\n%d %d\n255\n", frame.width, frame.height);
    return std::fwrite(frame.rgb.data(), 1, frame.rgb.size(), file.get()) == frame.rgb.size();
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_firstframe OUTPUT.ppm PROGRAM [ARGUMENTS...]\n");
        return 2;
    }
    const char* watch = std::getenv("FIRSTFRAME_WATCH_MS");
    const double watchMs = watch ? std::atof(watch) : 400.0;
    int screenNumber = 0;
    std::unique_ptr<xcb_connection_t, Disconnect> connection(xcb_connect(nullptr, &screenNumber));
    if (xcb_connection_has_error(connection.get())) {
        std::fprintf(stderr, "bench_firstframe: no X display\n");
        return 2;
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
        std::fprintf(stderr, "bench_firstframe: cannot watch the root window\n");
        return 2;
    }

    const auto start = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
        execvp(argv[2], argv + 2);
        _exit(127);
    }
    if (child < 0) {
        std::perror("bench_firstframe: fork");
        return 2;
    }
    xcb_window_t window = XCB_NONE;
    double mappedAt = -1;
    while (xcb_generic_event_t* raw = xcb_wait_for_event(connection.get())) {
        std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> event(raw, &std::free);
        if ((event->response_type & 0x7f) != XCB_MAP_NOTIFY) {
            continue;
        }
        const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(raw);
        if (!map->override_redirect) {
            window = map->window;
            mappedAt = msSince(start);
            break;
        }
    }
    int status = 2;
    std::optional<Frame> unpainted = grab(connection.get(), window);
    std::optional<Frame> first;
    std::optional<Frame> last;
    double firstAt = -1;
    if (unpainted) {
        const auto mapped = Clock::now();
        while (msSince(mapped) < watchMs) {
            std::optional<Frame> now = grab(connection.get(), window);
            if (!now) {
                break;
            }
            if (!first && !(*now == *unpainted)) {
                first = now;
                last = std::move(now);
                firstAt = msSince(start);
            } else if (last && !(*now == *last)) {
                std::fprintf(stderr, "bench_firstframe: painted differently at %.1f ms\n",
                             msSince(start));
                last = std::move(now);
            }
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    }
    if (first && writePpm(argv[1], *first)) {
        std::fprintf(stderr, "bench_firstframe: mapped at %.1f ms, first painted at %.1f ms\n",
                     mappedAt, firstAt);
        status = 0;
    } else {
        std::fprintf(stderr, "bench_firstframe: no painted frame\n");
    }
    kill(child, SIGTERM);
    int childStatus = 0;
    waitpid(child, &childStatus, 0);
    return status;
}
