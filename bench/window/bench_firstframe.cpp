// Starts a program, waits for its first top-level window to be mapped and
// writes the window's first painted frame as a PPM picture, then ends it.
// Frames are read from the X server every half millisecond; the first one
// that differs from the unpainted window is the first paint. A later frame
// that differs again within the watch time is reported on stderr: what the
// first paint left out.
//   bench_firstframe OUTPUT.ppm PROGRAM [ARGUMENTS...]
// Environment: FIRSTFRAME_WATCH_MS (default 400).

#include "mapwatch.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace {

struct Frame {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;
    bool operator==(const Frame& other) const {
        return width == other.width && height == other.height && rgb == other.rgb;
    }
};

using mapwatch::Clock;
using mapwatch::msSince;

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
    const mapwatch::Connection connection = mapwatch::watchRootMaps("bench_firstframe");
    if (!connection) {
        return 2;
    }
    const mapwatch::Started started =
        mapwatch::startAndWaitForMap(connection.get(), argv + 2, "bench_firstframe");
    if (started.child < 0) {
        return 2;
    }
    const xcb_window_t window = started.window;
    const Clock::time_point start = started.start;
    const double mappedAt = started.mappedMs;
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
    mapwatch::end(started);
    return status;
}
