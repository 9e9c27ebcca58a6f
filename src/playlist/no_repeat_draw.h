#pragma once

#include <cstdint>
#include <optional>
#include <random>
#include <span>
#include <vector>

#include "base/hooks.h"

namespace korvalin {

// Distinct random integers from a range, optionally sorted, and the pieces
// they are made from: a shuffle and a clock-mixed draw.
class NoRepeatDraw {
  public:
    // `hooks` show the message about unusable arguments and let the user
    // interface process its pending events before each draw. An empty
    // function does what the command line does: the message goes to stderr
    // as "title: text", and nothing is processed.
    explicit NoRepeatDraw(Hooks hooks = {});

    // `count` distinct numbers from `lowest` (0 when it is negative) up to
    // `limit` - 1, in random order or ascending. A single number is drawn
    // from `lowest` itself up to `limit` (`limit` only when the rounding to
    // single precision carries a draw there). When an argument is unusable
    // it says so in a message box and returns nothing.
    std::optional<std::vector<std::int32_t>> DrawDistinct(std::int32_t count, std::int32_t lowest,
                                                          std::int32_t limit, bool ascending);

    // Shuffles `numbers` in place. Fewer than two are left as they are, and
    // no draw is made for them.
    void Shuffle(std::span<std::int32_t> numbers);

    // A number from `low` up to `high` (`high` itself only when the rounding
    // to single precision carries a draw there). Lets the user interface
    // process its pending events first, and mixes the clock into the
    // generator before drawing.
    float DrawBetween(float low, float high);

  private:
    Hooks hooks_;
    std::mt19937_64 engine_;
};

}  // namespace korvalin
