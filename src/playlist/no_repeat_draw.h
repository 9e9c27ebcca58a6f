#pragma once

#include <cstdint>
#include <optional>
#include <random>

#include "playlist/number_array.h"

namespace korvalin {

// Distinct random integers from a range, optionally sorted, and the pieces
// they are made from: a shuffle, a sort and a clock-reseeded draw.
class NoRepeatDraw {
  public:
    NoRepeatDraw();

    // Fills arlngMixed (indices 1 to lngQtyRequested) with distinct numbers
    // from lngBaseNumber (0 when it is negative) up to lngMaxSeedValue - 1, in
    // random order or ascending. When an argument is unusable it says so in a
    // message box, leaves arlngMixed empty and returns false.
    bool DrawDistinct(std::int32_t lngQtyRequested, std::int32_t lngMaxSeedValue,
                               NumberArray& arlngMixed, std::int32_t lngBaseNumber, bool bSortData);

    // Shuffles arlngInput in place and returns a copy of the result. An array
    // whose first index is 0 keeps its last element in place. Nothing is done
    // (and nothing returned) when fewer than two indices take part.
    std::optional<NumberArray> Shuffle(NumberArray& arlngInput);

    // Sorts arNumeric ascending from index lngLow to lngHi, in place.
    void QuickSort(NumberArray& arNumeric, std::int32_t lngLow, std::int32_t lngHi);

    // A number from sngLow up to sngHigh (sngHigh itself only when the
    // rounding to single precision carries a draw there). Lets the user
    // interface process its pending events first, and mixes the clock into
    // the generator before drawing.
    float DrawBetween(float sngLow, float sngHigh);

  private:
    static void SwapNumbers(std::int32_t& first, std::int32_t& second);

    std::mt19937_64 engine_;
};

}  // namespace korvalin
