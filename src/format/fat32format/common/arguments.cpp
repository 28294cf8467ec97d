#include "format/fat32format/common/fat32format.h"

#include <charconv>

namespace fat32format {

namespace {

std::optional<int> parseClusterOption(const std::string& option) {
    if (option.size() < 3 || option.compare(0, 2, "-c") != 0) {
        return std::nullopt;
    }
    int value = 0;
    const char* first = option.data() + 2;
    const char* last = option.data() + option.size();
    const auto [end, ec] = std::from_chars(first, last, value);
    if (ec != std::errc() || end != last) {
        return std::nullopt;
    }
    const bool powerOfTwo = value > 0 && (value & (value - 1)) == 0;
    if (!powerOfTwo || value > 128) {
        return std::nullopt;
    }
    return value;
}

} // namespace

std::optional<Arguments> parseArguments(const std::vector<std::string>& args, std::string& error) {
    if (args.size() != 2) {
        error = "expected exactly two arguments";
        return std::nullopt;
    }
    const std::optional<int> sectors = parseClusterOption(args[0]);
    if (!sectors) {
        error = "'" + args[0] + "': sectors per cluster must be -c1, -c2, -c4, ... or -c128";
        return std::nullopt;
    }
    if (args[1].empty()) {
        error = "no device given";
        return std::nullopt;
    }
    return Arguments{*sectors, args[1]};
}

} // namespace fat32format
