/*
 * Checks the drawing of distinct random numbers, the shuffle and the single draw beneath them. The
 * fixture gives the drawing object hooks that store messages and count yields, so a refused
 * request shows as a recorded message and a draw as a counted yield. Since results are random,
 * tests repeat a call over many rounds and check what must hold for any outcome: range,
 * distinctness and the set of numbers kept.
 */
#include "playlist/no_repeat_draw.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "base/hooks.h"

namespace korvalin {
namespace {

struct Message {
    std::string text;
    std::string title;
    MessageIcon icon;
};

// Gives the draw hooks that record message boxes and count message-pump
// yields.
class NoRepeatDrawTest : public testing::Test {
  protected:
    // The lambdas hold this, so the hooks may be used only while the fixture lives.
    Hooks Recording() {
        Hooks recording;
        recording.MessageBox = [this](const std::string& text, const std::string& title,
                                      MessageIcon icon) {
            messages_.push_back({text, title, icon});
        };
        recording.PumpMessages = [this] { ++pumps_; };
        return recording;
    }

    std::vector<Message> messages_;
    int pumps_ = 0;
    // Declared last, so the members its hooks write to are set up before it and destroyed after
    // it.
    NoRepeatDraw draw_{Recording()};
};

std::vector<std::int32_t> Sorted(std::vector<std::int32_t> values) {
    std::sort(values.begin(), values.end());
    return values;
}

// Both ends are included: Range(1, 3) is 1, 2, 3.
std::vector<std::int32_t> Range(std::int32_t from, std::int32_t to) {
    std::vector<std::int32_t> values(static_cast<std::size_t>(to - from + 1));
    std::iota(values.begin(), values.end(), from);
    return values;
}

TEST_F(NoRepeatDrawTest, GivesTheCountOfDistinctNumbersFromTheRange) {
    struct Case {
        std::int32_t count, lowest, limit, smallest, largest;
    };
    const std::vector<Case> cases = {
        {5, 1, 6, 1, 5},     // every number of 1 to 5
        {3, 4, 10, 4, 9},    // the limit is exclusive
        {3, -2, 4, 0, 3},    // a negative lowest still draws from 0 up
        {40, 1, 41, 1, 40},  // every number of 1 to 40
        {2, 0, 2, 0, 1},     // a shuffle of only two numbers
    };
    for (const Case& c : cases) {
        // A wrong number may turn up only now and then, so one draw would prove little.
        for (int round = 0; round < 20; ++round) {
            SCOPED_TRACE(testing::Message() << "(" << c.count << ", " << c.lowest << ", " << c.limit
                                            << ") round " << round);
            const std::optional<std::vector<std::int32_t>> drawn =
                draw_.DrawDistinct(c.count, c.lowest, c.limit, false);
            // Fatal, because the lines below dereference the result and read its first and last
            // number.
            ASSERT_TRUE(drawn);
            ASSERT_EQ(drawn->size(), static_cast<std::size_t>(c.count));
            const std::vector<std::int32_t> values = Sorted(*drawn);
            // Sorting puts equal numbers side by side, so looking at neighbours is enough to find
            // a repeat.
            EXPECT_EQ(std::adjacent_find(values.begin(), values.end()), values.end())
                << "a number repeats";
            EXPECT_GE(values.front(), c.smallest);
            EXPECT_LE(values.back(), c.largest);
        }
    }
    EXPECT_TRUE(messages_.empty());
}

TEST_F(NoRepeatDrawTest, ShuffledOrderIsNotTheIdentity) {
    const std::optional<std::vector<std::int32_t>> drawn = draw_.DrawDistinct(100, 1, 101, false);
    ASSERT_TRUE(drawn);
    EXPECT_EQ(Sorted(*drawn), Range(1, 100));
    // A fair shuffle gives the identity once in 100! tries, so a chance failure can be ruled out.
    EXPECT_NE(*drawn, Range(1, 100)) << "100 numbers came out in order: not shuffled";
}

TEST_F(NoRepeatDrawTest, AscendingGivesSortedNumbersForShortAndLongDraws) {
    for (const std::int32_t n : {2, 3, 25, 26, 27, 500}) {
        SCOPED_TRACE(n);
        // The limit is exclusive, so n numbers from 1 up to n + 1 leave no choice: the sorted
        // result must be the whole range. An empty optional equals no vector, so a refusal fails
        // here too.
        EXPECT_EQ(draw_.DrawDistinct(n, 1, n + 1, true), Range(1, n));
    }
    for (const std::int32_t count : {10, 25, 26, 60}) {
        SCOPED_TRACE(count);
        // 7 to 99 holds 93 numbers, more than any count here, so the draw has a real choice and
        // only order, distinctness and range can be checked.
        const std::optional<std::vector<std::int32_t>> drawn =
            draw_.DrawDistinct(count, 7, 100, true);
        ASSERT_TRUE(drawn);
        EXPECT_TRUE(std::is_sorted(drawn->begin(), drawn->end()));
        const std::set<std::int32_t> distinct(drawn->begin(), drawn->end());
        EXPECT_EQ(distinct.size(), static_cast<std::size_t>(count));
        EXPECT_GE(*distinct.begin(), 7);
        EXPECT_LE(*distinct.rbegin(), 99);
    }
}

TEST_F(NoRepeatDrawTest, SingleNumberComesFromTheRange) {
    for (int round = 0; round < 50; ++round) {
        const std::optional<std::vector<std::int32_t>> drawn = draw_.DrawDistinct(1, 4, 10, true);
        ASSERT_TRUE(drawn);
        ASSERT_EQ(drawn->size(), 1u);
        EXPECT_GE(drawn->front(), 4);
        // 10 only when single-precision rounding carries a draw up to it.
        EXPECT_LE(drawn->front(), 10);
    }
}

TEST_F(NoRepeatDrawTest, UnusableArgumentsAreRefusedWithAMessage) {
    struct Case {
        std::int32_t count, lowest, limit;
        const char* message;
    };
    const char* const lessThanOne = "Cannot process values less than one.";
    // A request can break several rules, and the message shows which one is checked first. In (3,
    // 1, 0) the lowest number is above the limit as well, yet the complaint is about a value less
    // than one. In (5, -5, 3) drawing starts at 0, which leaves 0, 1 and 2 for five numbers.
    const std::vector<Case> cases = {
        {0, 1, 5, lessThanOne},
        {-1, 1, 5, lessThanOne},
        {3, 1, 0, lessThanOne},
        {3, -9, -4, lessThanOne},
        {3, 5, 5, "The lowest possible number is greater than or equal to the maximum value."},
        {3, 3, 5, "The base number is greater than or equal to the maximum value."},
        {5, -5, 3, "Quantity requested is greater than the value to choose from."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "(" << c.count << ", " << c.lowest << ", " << c.limit << ")");
        // Forgets the message of the case before, so that the count below is that of this call
        // alone.
        messages_.clear();
        EXPECT_EQ(draw_.DrawDistinct(c.count, c.lowest, c.limit, true), std::nullopt);
        ASSERT_EQ(messages_.size(), 1u);
        EXPECT_EQ(messages_[0].text, c.message);
        EXPECT_EQ(messages_[0].title, "Non-Repeating Numbers");
        EXPECT_EQ(messages_[0].icon, MessageIcon::Information);
    }
}

TEST(NoRepeatDraw, WithoutHooksTheMessageGoesToStandardError) {
    NoRepeatDraw draw;
    // Capturing has to start before the draw, since the message is written during it.
    testing::internal::CaptureStderr();
    const std::optional<std::vector<std::int32_t>> drawn = draw.DrawDistinct(0, 1, 5, true);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Non-Repeating Numbers: Cannot process values less than one.\n");
    EXPECT_EQ(drawn, std::nullopt);
}

TEST_F(NoRepeatDrawTest, ShuffleLeavesWhatLiesOutsideItsSpanAlone) {
    for (int round = 0; round < 50; ++round) {
        std::vector<std::int32_t> numbers = {10, 11, 12, 13, 14, 15};
        // The span covers indexes 0 to 4 of the vector's own storage. The 15 at index 5 must stay
        // put, and the sorted comparison shows that nothing was lost or doubled.
        draw_.Shuffle(std::span(numbers).first(5));
        EXPECT_EQ(numbers[5], 15);
        EXPECT_EQ(Sorted(numbers), Range(10, 15));
    }
}

TEST_F(NoRepeatDrawTest, ShuffleCanMoveEveryElement) {
    // Range(0, 4) puts each value at the index equal to it, so a differing value means that place
    // has changed. In a uniform shuffle a place keeps its value one time in five, which makes 100
    // rounds without a change practically impossible.
    std::vector<bool> moved(5, false);
    for (int round = 0; round < 100; ++round) {
        std::vector<std::int32_t> numbers = Range(0, 4);
        draw_.Shuffle(numbers);
        EXPECT_EQ(Sorted(numbers), Range(0, 4));
        for (std::size_t i = 0; i < numbers.size(); ++i) {
            if (numbers[i] != static_cast<std::int32_t>(i)) moved[i] = true;
        }
    }
    EXPECT_EQ(moved, std::vector<bool>(5, true));
}

TEST_F(NoRepeatDrawTest, ShuffleOfFewerThanTwoNumbersDrawsNothing) {
    struct Case {
        std::vector<std::int32_t> numbers;
        std::size_t shuffled;  // how many of them, from the first
    };
    for (const Case& c : {Case{{4, 5}, 1}, Case{{4}, 0}, Case{{4}, 1}, Case{{}, 0}}) {
        SCOPED_TRACE(testing::Message()
                     << c.shuffled << " of " << c.numbers.size() << " numbers shuffled");
        std::vector<std::int32_t> numbers = c.numbers;
        // With nothing to exchange the numbers must stay as they are, also for an empty span over
        // an empty vector.
        draw_.Shuffle(std::span(numbers).first(c.shuffled));
        EXPECT_EQ(numbers, c.numbers);
    }
    // Yields stand in for draws here: DrawBetween yields once for each draw.
    EXPECT_EQ(pumps_, 0) << "a draw was made";
}

TEST_F(NoRepeatDrawTest, ShuffleOfExactlyTwoNumbersEndsAndGivesBothOrders) {
    // The trailing 99 lies outside the shuffled span and shows whether the shuffle reaches past
    // it. Without it, the span ends where the vector ends.
    for (const std::vector<std::int32_t>& original :
         {std::vector<std::int32_t>{1, 2, 99}, std::vector<std::int32_t>{1, 2}}) {
        SCOPED_TRACE(original.size());
        std::set<std::vector<std::int32_t>> seen;
        for (int round = 0; round < 100; ++round) {
            std::vector<std::int32_t> numbers = original;
            draw_.Shuffle(std::span(numbers).first(2));
            seen.insert(numbers);
        }
        // Empty for the vector of two numbers. Both vectors hold at least two, so begin() + 2
        // stays valid.
        const std::vector<std::int32_t> tail(original.begin() + 2, original.end());
        std::vector<std::int32_t> swapped = {2, 1};
        swapped.insert(swapped.end(), tail.begin(), tail.end());
        // Equality of the sets asks for both orders and forbids any other result. A fair shuffle
        // misses one of them in 100 rounds with a chance of 2 in 2^100.
        EXPECT_EQ(seen, (std::set<std::vector<std::int32_t>>{original, swapped}));
    }
}

TEST_F(NoRepeatDrawTest, DrawBetweenYieldsToTheInterfaceBeforeEveryDraw) {
    std::set<float> values;
    for (int draw = 0; draw < 1000; ++draw) {
        const float value = draw_.DrawBetween(-2.5F, 1.0e6F);
        EXPECT_GE(value, -2.5F);
        EXPECT_LE(value, 1.0e6F);
        values.insert(value);
    }
    // Compared before the call with equal bounds below, so that it counts the loop's draws alone.
    EXPECT_EQ(pumps_, 1000);
    // Draws follow each other within the same clock tick; they must not repeat.
    EXPECT_GT(values.size(), 990u);
    // Equal bounds leave one possible value, so an exact comparison of floats is right here.
    EXPECT_EQ(draw_.DrawBetween(3.0F, 3.0F), 3.0F);
}

}  // namespace
}  // namespace korvalin
