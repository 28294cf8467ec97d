// The formatter's command line (pieces cut at NUL): only "-cN DEVICE" with a
// power of two up to 128 is taken, and a refusal always says why.

#include "format/fat32format/common/fat32format.h"
#include "fuzzinput.h"

#include <cstdlib>

namespace {

void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::string> args = fuzzinput::splitAtNul(data, size);
    std::string error;
    const std::optional<fat32format::Arguments> parsed = fat32format::parseArguments(args, error);
    if (!parsed) {
        check(!error.empty());
        return 0;
    }
    const int n = parsed->sectorsPerCluster;
    check(args.size() == 2);
    check(n >= 1 && n <= 128 && (n & (n - 1)) == 0);
    check(args[0].size() > 2 && args[0].compare(0, 2, "-c") == 0);
    check(args[0].find_first_not_of("0123456789", 2) == std::string::npos);
    check(parsed->device == args[1] && !parsed->device.empty());
    return 0;
}
