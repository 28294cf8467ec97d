#pragma once

// Splits a fuzz input into the pieces a target needs.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzzinput {

// The input cut at every NUL byte (an input without NUL is one piece).
inline std::vector<std::string> splitAtNul(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> pieces(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            pieces.emplace_back();
        } else {
            pieces.back().push_back(char(data[i]));
        }
    }
    return pieces;
}

} // namespace fuzzinput
