#include "playlist/no_repeat_draw.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <set>
#include <string>
#include <vector>

#include "base/error.h"
#include "platform/hooks.h"

namespace korvalin {
namespace {

struct Message {
    std::string text;
    std::string title;
    MessageIcon icon;
};

// Installs hooks that record message boxes and count message-pump yields,
// and puts the previous hooks back afterwards.
class RndNoRepeatTest : public testing::Test {
  protected:
    void SetUp() override {
        Hooks recording;
        recording.MessageBox = [this](const std::string& text, const std::string& title,
                                      MessageIcon icon) {
            messages_.push_back({text, title, icon});
        };
        recording.PumpMessages = [this] { ++pumps_; };
        previous_ = InstallHooks(std::move(recording));
    }
    void TearDown() override { InstallHooks(std::move(previous_)); }

    std::vector<Message> messages_;
    int pumps_ = 0;
    NoRepeatDraw rnd_;

  private:
    Hooks previous_;
};

NumberArray Numbers(std::int32_t first, std::vector<std::int32_t> values) {
    NumberArray numbers;
    numbers.First = first;
    numbers.Values = std::move(values);
    return numbers;
}

std::vector<std::int32_t> Sorted(std::vector<std::int32_t> values) {
    std::sort(values.begin(), values.end());
    return values;
}

std::vector<std::int32_t> Range(std::int32_t from, std::int32_t to) {
    std::vector<std::int32_t> values(static_cast<std::size_t>(to - from + 1));
    std::iota(values.begin(), values.end(), from);
    return values;
}

TEST_F(RndNoRepeatTest, GivesDistinctNumbersFromTheRangeAtIndicesOneToQuantity) {
    struct Case {
        std::int32_t quantity, maximum, base, lowest, highest;
    };
    const std::vector<Case> cases = {
        {5, 6, 1, 1, 5},     // every number of 1 to 5
        {3, 10, 4, 4, 9},    // the maximum is exclusive
        {3, 4, -2, 0, 3},    // a negative base still draws from 0 up
        {40, 41, 1, 1, 40},  // every number of 1 to 40
        {2, 2, 0, 0, 1},     // a working array of only two shuffled indices
    };
    for (const Case& c : cases) {
        for (int round = 0; round < 20; ++round) {
            SCOPED_TRACE(testing::Message() << "(" << c.quantity << ", " << c.maximum << ", "
                                            << c.base << ") round " << round);
            NumberArray mixed;
            ASSERT_TRUE(rnd_.DrawDistinct(c.quantity, c.maximum, mixed, c.base, false));
            ASSERT_EQ(mixed.First, 1);
            ASSERT_EQ(mixed.Values.size(), static_cast<std::size_t>(c.quantity));
            const std::vector<std::int32_t> values = Sorted(mixed.Values);
            EXPECT_EQ(std::adjacent_find(values.begin(), values.end()), values.end())
                << "a number repeats";
            EXPECT_GE(values.front(), c.lowest);
            EXPECT_LE(values.back(), c.highest);
        }
    }
    EXPECT_TRUE(messages_.empty());
}

TEST_F(RndNoRepeatTest, ShuffledOrderIsNotTheIdentity) {
    NumberArray mixed;
    ASSERT_TRUE(rnd_.DrawDistinct(100, 101, mixed, 1, false));
    EXPECT_EQ(Sorted(mixed.Values), Range(1, 100));
    EXPECT_NE(mixed.Values, Range(1, 100)) << "100 numbers came out in order: not shuffled";
}

TEST_F(RndNoRepeatTest, SortingGivesAscendingNumbersOnBothSidesOfTheSortSwitch) {
    for (const std::int32_t n : {2, 3, 25, 26, 27, 500}) {
        SCOPED_TRACE(n);
        NumberArray mixed;
        ASSERT_TRUE(rnd_.DrawDistinct(n, n + 1, mixed, 1, true));
        EXPECT_EQ(mixed.First, 1);
        EXPECT_EQ(mixed.Values, Range(1, n));
    }
    for (const std::int32_t quantity : {10, 25, 26, 60}) {
        SCOPED_TRACE(quantity);
        NumberArray mixed;
        ASSERT_TRUE(rnd_.DrawDistinct(quantity, 100, mixed, 7, true));
        EXPECT_TRUE(std::is_sorted(mixed.Values.begin(), mixed.Values.end()));
        const std::set<std::int32_t> distinct(mixed.Values.begin(), mixed.Values.end());
        EXPECT_EQ(distinct.size(), static_cast<std::size_t>(quantity));
        EXPECT_GE(*distinct.begin(), 7);
        EXPECT_LE(*distinct.rbegin(), 99);
    }
}

TEST_F(RndNoRepeatTest, SingleNumberComesFromTheRange) {
    for (int round = 0; round < 50; ++round) {
        NumberArray mixed;
        ASSERT_TRUE(rnd_.DrawDistinct(1, 10, mixed, 4, true));
        ASSERT_EQ(mixed.First, 1);
        ASSERT_EQ(mixed.Values.size(), 1u);
        EXPECT_GE(mixed.Values[0], 4);
        // 10 only when single-precision rounding carries a draw up to it.
        EXPECT_LE(mixed.Values[0], 10);
    }
}

TEST_F(RndNoRepeatTest, UnusableArgumentsAreRefusedWithAMessage) {
    struct Case {
        std::int32_t quantity, maximum, base;
        const char* message;
    };
    const char* const lessThanOne = "Cannot process values less than one.";
    const std::vector<Case> cases = {
        {0, 5, 1, lessThanOne},
        {-1, 5, 1, lessThanOne},
        {3, 0, 1, lessThanOne},
        {3, -4, -9, lessThanOne},
        {3, 5, 5, "The lowest possible number is greater than or equal to the maximum value."},
        {3, 5, 3, "The base number is greater than or equal to the maximum value."},
        {5, 3, -5, "Quantity requested is greater than the value to choose from."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "(" << c.quantity << ", " << c.maximum << ", " << c.base << ")");
        messages_.clear();
        NumberArray mixed = Numbers(1, {7, 8, 9});
        EXPECT_FALSE(rnd_.DrawDistinct(c.quantity, c.maximum, mixed, c.base, true));
        EXPECT_TRUE(mixed.Empty());
        ASSERT_EQ(messages_.size(), 1u);
        EXPECT_EQ(messages_[0].text, c.message);
        EXPECT_EQ(messages_[0].title, "Non-Repeating Numbers");
        EXPECT_EQ(messages_[0].icon, MessageIcon::Information);
    }
}

TEST_F(RndNoRepeatTest, MixFromIndexZeroNeverMovesTheLastElement) {
    for (int round = 0; round < 50; ++round) {
        NumberArray numbers = Numbers(0, {10, 11, 12, 13, 14, 15});
        const std::optional<NumberArray> copy = rnd_.Shuffle(numbers);
        ASSERT_TRUE(copy);
        EXPECT_EQ(copy->Values, numbers.Values);
        EXPECT_EQ(copy->First, 0);
        EXPECT_EQ(numbers.At(5), 15);
        EXPECT_EQ(Sorted(numbers.Values), Range(10, 15));
    }
}

TEST_F(RndNoRepeatTest, MixFromIndexOneCanMoveEveryElement) {
    std::vector<bool> moved(5, false);
    for (int round = 0; round < 100; ++round) {
        NumberArray numbers = Numbers(1, {1, 2, 3, 4, 5});
        ASSERT_TRUE(rnd_.Shuffle(numbers));
        EXPECT_EQ(Sorted(numbers.Values), Range(1, 5));
        for (std::int32_t i = 1; i <= 5; ++i) {
            if (numbers.At(i) != i) moved[static_cast<std::size_t>(i - 1)] = true;
        }
    }
    EXPECT_EQ(moved, std::vector<bool>(5, true));
}

TEST_F(RndNoRepeatTest, MixOfTooFewIndicesDoesNothing) {
    const std::vector<NumberArray> arrays = {Numbers(0, {4, 5}), Numbers(0, {4}), Numbers(3, {4}),
                                             Numbers(0, {}), Numbers(1, {})};
    for (const NumberArray& original : arrays) {
        SCOPED_TRACE(testing::Message() << "first index " << original.First << ", "
                                        << original.Values.size() << " elements");
        NumberArray numbers = original;
        EXPECT_FALSE(rnd_.Shuffle(numbers));
        EXPECT_EQ(numbers.Values, original.Values);
    }
}

TEST_F(RndNoRepeatTest, MixOfExactlyTwoIndicesEndsAndGivesBothOrders) {
    for (const NumberArray& original : {Numbers(0, {1, 2, 99}), Numbers(7, {1, 2})}) {
        SCOPED_TRACE(original.First);
        std::set<std::vector<std::int32_t>> seen;
        for (int round = 0; round < 100; ++round) {
            NumberArray numbers = original;
            ASSERT_TRUE(rnd_.Shuffle(numbers));
            seen.insert(numbers.Values);
        }
        const std::vector<std::int32_t> tail(original.Values.begin() + 2, original.Values.end());
        std::vector<std::int32_t> swapped = {2, 1};
        swapped.insert(swapped.end(), tail.begin(), tail.end());
        EXPECT_EQ(seen, (std::set<std::vector<std::int32_t>>{original.Values, swapped}));
    }
}

TEST_F(RndNoRepeatTest, QuickSortSortsTheGivenRangeOnly) {
    struct Case {
        const char* name;
        std::vector<std::int32_t> values;
        std::int32_t low, high;
        std::vector<std::int32_t> expected;
    };
    // Arrays from index 3; low and high are indices.
    const std::vector<Case> cases = {
        {"equal", {4, 4, 4, 4}, 3, 6, {4, 4, 4, 4}},
        {"sorted", {1, 2, 3, 4, 5}, 3, 7, {1, 2, 3, 4, 5}},
        {"reversed", {9, 7, 5, 3, 1, -1}, 3, 8, {-1, 1, 3, 5, 7, 9}},
        {"mixed with repeats", {5, -3, 8, 5, 0, 8, 1, -3}, 3, 10, {-3, -3, 0, 1, 5, 5, 8, 8}},
        {"inner range", {9, 8, 7, 6, 5, 4}, 4, 7, {9, 5, 6, 7, 8, 4}},
        {"two elements", {2, 1}, 3, 4, {1, 2}},
        {"low equals high", {3, 2, 1}, 4, 4, {3, 2, 1}},
        {"low above high, outside the array", {3, 2, 1}, 50, 0, {3, 2, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NumberArray numbers = Numbers(3, c.values);
        rnd_.QuickSort(numbers, c.low, c.high);
        EXPECT_EQ(numbers.Values, c.expected);
    }
    std::vector<std::int32_t> many(1000);
    for (std::size_t i = 0; i < many.size(); ++i)
        many[i] = static_cast<std::int32_t>((i * 7919) % 1000);
    NumberArray numbers = Numbers(-500, many);
    rnd_.QuickSort(numbers, -500, 499);
    EXPECT_EQ(numbers.Values, Range(0, 999));
}

TEST_F(RndNoRepeatTest, QuickSortOutsideTheArrayFails) {
    NumberArray numbers = Numbers(1, {3, 2, 1});
    try {
        rnd_.QuickSort(numbers, 1, 4);
        FAIL() << "no failure for index 4 of an array 1 to 3";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.Record().Number, errors::OutOfRange);
    }
}

TEST_F(RndNoRepeatTest, Rnd2YieldsToTheInterfaceBeforeEveryDraw) {
    std::set<float> values;
    for (int draw = 0; draw < 1000; ++draw) {
        const float value = rnd_.DrawBetween(-2.5F, 1.0e6F);
        EXPECT_GE(value, -2.5F);
        EXPECT_LE(value, 1.0e6F);
        values.insert(value);
    }
    EXPECT_EQ(pumps_, 1000);
    // Draws follow each other within the same clock tick; they must not repeat.
    EXPECT_GT(values.size(), 990u);
    EXPECT_EQ(rnd_.DrawBetween(3.0F, 3.0F), 3.0F);
}

}  // namespace
}  // namespace korvalin
