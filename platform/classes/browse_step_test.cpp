#include <gtest/gtest.h>

#include "platform/classes/browse_manager.h"

namespace {

classes::KeyValue text(const std::string& t) {
    classes::KeyValue v;
    v.text = t;
    return v;
}

classes::KeyValue number(std::int64_t n) {
    classes::KeyValue v;
    v.numeric = true;
    v.number = n;
    return v;
}

TEST(LongStep, ThumbIsProportionalToTheIdentifier) {
    classes::LongStep step;
    step.Init(number(1), number(1'000'001));
    EXPECT_EQ(step.ValueAt(0).number, 1);
    EXPECT_EQ(step.ValueAt(50).number, 500'001);
    EXPECT_EQ(step.ValueAt(100).number, 1'000'001);
    EXPECT_EQ(step.ThumbOf(number(1)), 0);
    EXPECT_EQ(step.ThumbOf(number(250'001)), 25);
    EXPECT_EQ(step.ThumbOf(number(1'000'001)), 100);
    // One record, or none: every thumb position is that record.
    step.Init(number(7), number(7));
    EXPECT_EQ(step.ValueAt(63).number, 7);
    EXPECT_EQ(step.ThumbOf(number(7)), 0);
}

TEST(StringStep, SamplesSpreadBetweenFirstAndLastAfterTheirCommonLetters) {
    classes::StringStep step;
    step.Init(text("MAA"), text("MZZ"));
    const auto& s = step.Samples();
    ASSERT_EQ(s.size(), 101u);
    EXPECT_EQ(s.front(), "MAA");
    for (std::size_t i = 1; i < s.size(); ++i) {
        EXPECT_LE(s[i - 1], s[i]) << i;
        EXPECT_EQ(s[i].front(), 'M') << "the common letter stays: " << s[i];
    }
    EXPECT_EQ(step.ThumbOf(text("MAA")), 0);
    EXPECT_GE(step.ThumbOf(text("mzz")), 99) << "names are upper-cased before they are placed";
    const int middle = step.ThumbOf(text("MN"));
    EXPECT_GT(middle, 40);
    EXPECT_LT(middle, 60);
    EXPECT_EQ(step.ThumbOf(step.ValueAt(30)), 30);
}

TEST(StringStep, WholeAlphabet) {
    classes::StringStep step;
    step.Init(text("ADAMS"), text("ZIMMER"));
    EXPECT_LT(step.ThumbOf(text("BAKER")), step.ThumbOf(text("MILLER")));
    EXPECT_LT(step.ThumbOf(text("MILLER")), step.ThumbOf(text("YOUNG")));
    EXPECT_EQ(step.ThumbOf(text("AARDVARK")), 0) << "before the first name clamps to the top";
}

}  // namespace
