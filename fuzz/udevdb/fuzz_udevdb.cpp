// The udev database reader on any bytes, as a fixture root holds it: the
// properties read have names, and undoing the label escapes never grows a text.

#include "support/linux/udevprops.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Unlike assert, this still evaluates its argument when NDEBUG is set, which matters because the
// setup calls run inside it.
void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// The static initialiser runs once per process, so all inputs share one directory. mkdir creates a
// single level, hence parent before child.
std::string fixtureRoot() {
    static const std::string root = [] {
        char name[] = "/tmp/fuzz_udevdb_XXXXXX";
        check(::mkdtemp(name) != nullptr);
        const std::string dir(name);
        check(::mkdir((dir + "/run").c_str(), 0700) == 0);
        check(::mkdir((dir + "/run/udev").c_str(), 0700) == 0);
        check(::mkdir((dir + "/run/udev/data").c_str(), 0700) == 0);
        return dir;
    }();
    return root;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string root = fixtureRoot();
    // "wb" empties the file, so nothing of a longer earlier input remains. The name must match the
    // numbers 8 and 17 passed below.
    std::FILE* out = std::fopen((root + "/run/udev/data/b8:17").c_str(), "wb");
    check(out != nullptr);
    check(std::fwrite(data, 1, size, out) == size);
    // Closing flushes the buffered bytes before the reader opens the file.
    std::fclose(out);

    const volumes::detail::UdevProperties properties = volumes::detail::udevProperties(root, 8, 17);
    for (const auto& [name, value] : properties) {
        check(!name.empty());
        check(name.find('\n') == std::string::npos && value.find('\n') == std::string::npos);
        check(volumes::detail::decodeUdevEscapes(value).size() <= value.size());
    }
    // The raw input also brings NUL and newline bytes to the decoder, which the property values
    // above cannot all do.
    const std::string whole(reinterpret_cast<const char*>(data), size);
    check(volumes::detail::decodeUdevEscapes(whole).size() <= whole.size());
    return 0;
}
