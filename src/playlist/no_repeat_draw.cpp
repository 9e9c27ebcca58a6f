#include "playlist/no_repeat_draw.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numeric>
#include <string>
#include <utility>

namespace korvalin {

namespace {

constexpr const char* MessageTitle = "Non-Repeating Numbers";

void PrintToStandardError(const std::string& text, const std::string& title, MessageIcon) {
    std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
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

}  // namespace

NoRepeatDraw::NoRepeatDraw(Hooks hooks) : hooks_(std::move(hooks)) {
    if (!hooks_.MessageBox) hooks_.MessageBox = PrintToStandardError;
    std::random_device device;
    const auto now =
        static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
    std::seed_seq seed{device(), device(), static_cast<std::uint32_t>(now),
                       static_cast<std::uint32_t>(now >> 32)};
    engine_.seed(seed);
}

std::optional<std::vector<std::int32_t>> NoRepeatDraw::DrawDistinct(std::int32_t count,
                                                                    std::int32_t lowest,
                                                                    std::int32_t limit,
                                                                    bool ascending) {
    const auto refuse = [this](const char* text) {
        hooks_.MessageBox(text, MessageTitle, MessageIcon::Information);
        return std::nullopt;
    };
    if (count <= 0 || limit <= 0) return refuse("Cannot process values less than one.");
    if (lowest >= limit) {
        return refuse("The lowest possible number is greater than or equal to the maximum value.");
    }
    if (std::int64_t{lowest} > std::int64_t{limit} - count) {
        return refuse("The base number is greater than or equal to the maximum value.");
    }
    if (count > limit)
        return refuse("Quantity requested is greater than the value to choose from.");

    if (count == 1) {
        // Five draws in a row; the last one stands.
        std::int32_t drawn = 0;
        for (int draw = 0; draw < 5; ++draw) {
            drawn = static_cast<std::int32_t>(
                IntegerPart(DrawBetween(static_cast<float>(lowest), static_cast<float>(limit))));
        }
        return std::vector<std::int32_t>{drawn};
    }

    // Every number below the limit, shuffled; the first `count` of them that
    // are not below `lowest` are taken.
    std::vector<std::int32_t> candidates(static_cast<std::size_t>(limit));
    std::iota(candidates.begin(), candidates.end(), 0);
    Shuffle(candidates);
    std::vector<std::int32_t> drawn;
    drawn.reserve(static_cast<std::size_t>(count));
    for (const std::int32_t value : candidates) {
        if (drawn.size() == static_cast<std::size_t>(count)) break;
        if (value >= lowest) drawn.push_back(value);
    }
    if (ascending) std::sort(drawn.begin(), drawn.end());
    return drawn;
}

void NoRepeatDraw::Shuffle(std::span<std::int32_t> numbers) {
    if (numbers.size() < 2) return;
    const auto last = static_cast<std::int64_t>(numbers.size()) - 1;
    const auto at = [&](std::int64_t index) -> std::int32_t& {
        return numbers[static_cast<std::size_t>(index)];
    };

    if (last == 1) {
        // With two numbers the partner of the first can only be the first
        // itself, so the general pass would never end. One fair draw decides
        // between the two orders instead.
        if (DrawBetween(0.0F, 2.0F) >= 1.0F) std::swap(at(0), at(1));
        return;
    }

    const float lastBound = static_cast<float>(last);
    const std::int64_t passes = IntegerPart(DrawBetween(5.0F, 10.0F));
    for (std::int64_t pass = 0; pass < passes; ++pass) {
        for (std::int64_t j = 0; j <= last; ++j) {
            std::int64_t partner = 0;
            do {
                // Bounds beyond single precision round; stay inside the range.
                partner =
                    std::clamp(IntegerPart(DrawBetween(0.0F, lastBound)), std::int64_t{0}, last);
            } while (partner == j);
            std::swap(at(j), at(partner));
        }
    }
}

float NoRepeatDraw::DrawBetween(float low, float high) {
    if (hooks_.PumpMessages) hooks_.PumpMessages();
    // The clock is merged into the state rather than replacing it: it decides
    // how far the generator moves on along its own sequence. Draws made within
    // one clock tick therefore still differ, and the cost stays small enough
    // for a draw per element of a long shuffle.
    const auto now =
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    engine_.discard(now % 16);
    // 53 random bits: uniform in [0, 1), never 1 itself.
    const double r = static_cast<double>(engine_() >> 11) * 0x1.0p-53;
    const double from = low;
    return static_cast<float>(from + r * (static_cast<double>(high) - from));
}

}  // namespace korvalin
