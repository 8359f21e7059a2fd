// Fields that take one value or one per item picked after them ("6, 8": the first side picked gets
// 6, the second and every later one 8).
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace pimu::app {

// Numbers separated by commas, blanks, full-width commas or ideographic commas ("6, 8", "6，8"),
// each read as ParseNumber reads it; at least one. Throws InputError naming `field` with the whole
// text.
std::vector<double> ParseNumberList(std::string_view text, std::string_view field);

// The value for the n-th item picked (from 0): the n-th of the list, or its last.
inline double NthOf(const std::vector<double> &values, std::size_t n) {
    return values[n < values.size() ? n : values.size() - 1];
}

}  // namespace pimu::app
