#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/error.h"

namespace korvalin {

// An array of 32-bit numbers that carries its index bounds: the first index
// need not be 0. Reaching outside the bounds raises an out-of-range Failure.
struct NumberArray {
    std::int32_t First = 0;
    std::vector<std::int32_t> Values;

    bool Empty() const { return Values.empty(); }
    // The last index; First - 1 when the array is empty.
    std::int64_t Last() const {
        return std::int64_t{First} + static_cast<std::int64_t>(Values.size()) - 1;
    }

    std::int32_t& At(std::int64_t index) { return Values[Offset(index)]; }
    std::int32_t At(std::int64_t index) const { return Values[Offset(index)]; }

  private:
    std::size_t Offset(std::int64_t index) const {
        if (index < First || index > Last()) {
            throw Failure(errors::OutOfRange, "NumberArray",
                          "Index " + std::to_string(index) + " is outside " +
                              std::to_string(First) + " to " + std::to_string(Last()) + ".");
        }
        return static_cast<std::size_t>(index - First);
    }
};

}  // namespace korvalin
