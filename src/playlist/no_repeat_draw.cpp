#include "playlist/no_repeat_draw.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <numeric>
#include <string>
#include <utility>

#include "platform/hooks.h"

namespace korvalin {

namespace {

constexpr const char* MessageTitle = "Non-Repeating Numbers";

// Numbers up to this many are sorted by the restart exchange sort, which is
// quick on so few; longer runs go to QuickSort.
constexpr std::int32_t ExchangeSortLimit = 25;

bool Refuse(const char* text) {
    ShowMessage(text, MessageTitle, MessageIcon::Information);
    return false;
}

// The integer part (rounded down) of a draw, kept inside the 32-bit range.
std::int64_t IntegerPart(float value) {
    const double floored = std::floor(static_cast<double>(value));
    if (floored <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) {
        return std::numeric_limits<std::int32_t>::min();
    }
    if (floored >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
        return std::numeric_limits<std::int32_t>::max();
    }
    return static_cast<std::int64_t>(floored);
}

// (low + high) / 2 rounded to the nearest integer, halves to the even one.
std::int64_t MiddleIndex(std::int64_t low, std::int64_t high) {
    const std::int64_t sum = low + high;
    std::int64_t half = sum >= 0 ? sum / 2 : -((-sum + 1) / 2);
    if (sum % 2 != 0 && half % 2 != 0) ++half;
    return half;
}

// Element i holds i, for i from 0 to last.
NumberArray Identity(std::int32_t last) {
    NumberArray numbers;
    numbers.First = 0;
    numbers.Values.resize(static_cast<std::size_t>(last) + 1);
    std::iota(numbers.Values.begin(), numbers.Values.end(), 0);
    return numbers;
}

}  // namespace

NoRepeatDraw::NoRepeatDraw() {
    std::random_device device;
    const auto now =
        static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
    std::seed_seq seed{device(), device(), static_cast<std::uint32_t>(now),
                       static_cast<std::uint32_t>(now >> 32)};
    engine_.seed(seed);
}

bool NoRepeatDraw::DrawDistinct(std::int32_t lngQtyRequested, std::int32_t lngMaxSeedValue,
                                         NumberArray& arlngMixed, std::int32_t lngBaseNumber,
                                         bool bSortData) {
    const std::int64_t quantity = lngQtyRequested;
    const std::int64_t maximum = lngMaxSeedValue;
    const std::int64_t base = lngBaseNumber;
    arlngMixed = NumberArray{};

    if (quantity <= 0 || maximum <= 0) return Refuse("Cannot process values less than one.");
    if (base >= maximum) {
        return Refuse("The lowest possible number is greater than or equal to the maximum value.");
    }
    if (base > maximum - quantity) {
        return Refuse("The base number is greater than or equal to the maximum value.");
    }
    if (quantity > maximum) {
        return Refuse("Quantity requested is greater than the value to choose from.");
    }

    arlngMixed.First = 1;
    arlngMixed.Values.assign(static_cast<std::size_t>(quantity), 0);

    if (quantity == 1) {
        // Five draws in a row; the last one stands.
        for (int draw = 0; draw < 5; ++draw) {
            arlngMixed.At(1) = static_cast<std::int32_t>(IntegerPart(
                DrawBetween(static_cast<float>(lngBaseNumber), static_cast<float>(lngMaxSeedValue))));
        }
        return true;
    }

    NumberArray working = Identity(lngMaxSeedValue);
    Shuffle(working);

    // Index M is not shuffled and holds M, which is never a candidate.
    std::int64_t copied = 0;
    for (std::int64_t i = 0; i < maximum && copied < quantity; ++i) {
        const std::int32_t value = working.At(i);
        if (value >= base) arlngMixed.At(++copied) = value;
    }

    if (!bSortData) return true;
    if (quantity <= ExchangeSortLimit) {
        std::int64_t j = 1;
        while (j <= quantity - 1) {
            if (arlngMixed.At(j) > arlngMixed.At(j + 1)) {
                SwapNumbers(arlngMixed.At(j), arlngMixed.At(j + 1));
                j = 1;
            } else {
                ++j;
            }
        }
    } else {
        QuickSort(arlngMixed, 1, lngQtyRequested);
    }
    return true;
}

std::optional<NumberArray> NoRepeatDraw::Shuffle(NumberArray& arlngInput) {
    const std::int64_t low = arlngInput.First;
    const std::int64_t last = arlngInput.Last();
    // An array from index 0 keeps its last element where it is.
    const std::int64_t high = low == 0 ? last - 1 : last;
    if (low >= high) return std::nullopt;

    if (high == low + 1) {
        // With two indices the partner of the first can only be the first
        // itself, so the general pass would never end. One fair draw decides
        // between the two orders instead.
        if (DrawBetween(0.0F, 2.0F) >= 1.0F) SwapNumbers(arlngInput.At(low), arlngInput.At(high));
        return arlngInput;
    }

    const float lowBound = static_cast<float>(low);
    const float highBound = static_cast<float>(high);
    const std::int64_t passes = IntegerPart(DrawBetween(5.0F, 10.0F));
    for (std::int64_t pass = 0; pass < passes; ++pass) {
        for (std::int64_t j = low; j <= high; ++j) {
            std::int64_t partner = 0;
            do {
                // Bounds beyond single precision round; stay inside the range.
                partner = std::clamp(IntegerPart(DrawBetween(lowBound, highBound)), low, high);
            } while (partner == j);
            SwapNumbers(arlngInput.At(j), arlngInput.At(partner));
        }
    }
    return arlngInput;
}

void NoRepeatDraw::QuickSort(NumberArray& arNumeric, std::int32_t lngLow, std::int32_t lngHi) {
    if (lngLow >= lngHi) return;
    std::int64_t low = lngLow;
    std::int64_t high = lngHi;
    const std::int32_t pivot = arNumeric.At(MiddleIndex(lngLow, lngHi));
    while (low <= high) {
        while (arNumeric.At(low) < pivot && low < lngHi) ++low;
        while (pivot < arNumeric.At(high) && high > lngLow) --high;
        if (low <= high) {
            SwapNumbers(arNumeric.At(low), arNumeric.At(high));
            ++low;
            --high;
        }
    }
    if (lngLow < high) QuickSort(arNumeric, lngLow, static_cast<std::int32_t>(high));
    if (low < lngHi) QuickSort(arNumeric, static_cast<std::int32_t>(low), lngHi);
}

float NoRepeatDraw::DrawBetween(float sngLow, float sngHigh) {
    PumpMessages();
    // The clock is merged into the state rather than replacing it: it decides
    // how far the generator moves on along its own sequence. Draws made within
    // one clock tick therefore still differ, and the cost stays small enough
    // for a draw per element of a long shuffle.
    const auto now =
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    engine_.discard(now % 16);
    // 53 random bits: uniform in [0, 1), never 1 itself.
    const double r = static_cast<double>(engine_() >> 11) * 0x1.0p-53;
    const double low = sngLow;
    return static_cast<float>(low + r * (static_cast<double>(sngHigh) - low));
}

void NoRepeatDraw::SwapNumbers(std::int32_t& first, std::int32_t& second) {
    std::swap(first, second);
}

}  // namespace korvalin
