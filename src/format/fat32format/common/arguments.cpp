/*
 * Turns the formatter's command line into an Arguments value: the cluster option first, the device
 * last and up to two expectations between them in either order. The first argument that does not
 * fit ends the parse with an empty result and a message in error.
 */
#include "format/fat32format/common/fat32format.h"

#include <charconv>
#include <string_view>

namespace fat32format {

namespace {

std::optional<std::uint64_t> parseNumber(std::string_view text) {
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars() stops at the first character that is no digit, so "12x" is refused for its
    // rest, as are "+1", "-1" and a number beyond 64 bits.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

std::optional<int> parseClusterOption(const std::string& option) {
    if (option.size() < 3 || option.compare(0, 2, "-c") != 0) {
        return std::nullopt;
    }
    const std::optional<std::uint64_t> value = parseNumber(std::string_view(option).substr(2));
    // A power of two has a single bit set: 8 & 7 is 0, but 12 & 11 is 8. Zero would pass that test
    // and is excluded before it.
    const bool powerOfTwo = value && *value > 0 && (*value & (*value - 1)) == 0;
    if (!powerOfTwo || *value > 128) {
        return std::nullopt;
    }
    return static_cast<int>(*value);
}

// "--name=NUMBER" into its slot; false for anything else or a second time.
bool parseExpectation(const std::string& arg, Arguments& arguments) {
    const std::string_view text(arg);
    struct Option {
        std::string_view prefix;
        // A reference, so that a value stored through the temporary option list lands in
        // arguments.
        std::optional<std::uint64_t>& slot;
    };
    for (const Option& option : {Option{"--expect-size=", arguments.expectedSize},
                                 Option{"--expect-device=", arguments.expectedDevice}}) {
        if (text.substr(0, option.prefix.size()) != option.prefix) {
            continue;
        }
        const std::optional<std::uint64_t> value = parseNumber(text.substr(option.prefix.size()));
        if (!value || option.slot) {
            return false;
        }
        option.slot = value;
        return true;
    }
    return false;
}

} // namespace

std::optional<Arguments> parseArguments(const std::vector<std::string>& args, std::string& error) {
    if (args.size() < 2 || args.size() > 4) {
        error = "expected the cluster option, the device and at most two expectations";
        return std::nullopt;
    }
    Arguments arguments;
    const std::optional<int> sectors = parseClusterOption(args.front());
    if (!sectors) {
        error = "'" + args.front() + "': sectors per cluster must be -c1, -c2, -c4, ... or -c128";
        return std::nullopt;
    }
    arguments.sectorsPerCluster = *sectors;
    // The bound leaves out the last argument, the device: of four arguments, only 1 and 2 are read
    // as expectations.
    for (std::size_t i = 1; i + 1 < args.size(); ++i) {
        if (!parseExpectation(args[i], arguments)) {
            error = "'" + args[i] + "': expected --expect-size=BYTES or --expect-device=NUMBER";
            return std::nullopt;
        }
    }
    arguments.device = args.back();
    if (arguments.device.empty()) {
        error = "no device given";
        return std::nullopt;
    }
    return arguments;
}

} // namespace fat32format
