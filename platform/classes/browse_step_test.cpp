#include <gtest/gtest.h>

#include "platform/classes/browse_manager.h"

#include <algorithm>

#include "platform/store/collation.h"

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

// Keys of names beyond ASCII (sort keys, any bytes): the scale holds them all between the two
// ends, never going back along the order, and a thumb position leads to the first key placed
// there.
TEST(StringStep, SortKeysOfEveryAlphabetStayOnTheScaleInOrder) {
    std::string error;
    const auto root = store::Collation::Open("root", error);
    ASSERT_NE(root, nullptr) << error;
    std::vector<std::string> keys;
    for (const char* name : {"Ørsted", "Łukasz", "Álvarez", "Öberg", "Straße", "Zimmer", "Adams",
                             "Ωμέγα", "Иванов", "日本", "Ølsen", "Łódź", "Éluard", "Müller"}) {
        keys.push_back(root->Key(name));
    }
    std::sort(keys.begin(), keys.end());
    classes::StringStep step;
    step.Init(text(keys.front()), text(keys.back()));
    EXPECT_EQ(step.ThumbOf(text(keys.front())), 0);
    EXPECT_EQ(step.ThumbOf(text(keys.back())), 100);
    int before = 0;
    for (const std::string& key : keys) {
        const int thumb = step.ThumbOf(text(key));
        EXPECT_GE(thumb, before);
        EXPECT_LE(step.ValueAt(thumb).text, key) << "dragging to " << thumb << " reaches it";
        if (thumb < 100) {
            EXPECT_GT(step.ValueAt(thumb + 1).text, key);
        }
        before = thumb;
    }
    // The Latin names use the top of the scale, the Greek, Cyrillic and Japanese ones the rest.
    EXPECT_LT(step.ThumbOf(text(root->Key("Zimmer"))), 60);
    EXPECT_GT(step.ThumbOf(text(root->Key("Ωμέγα"))), step.ThumbOf(text(root->Key("Zimmer"))));
}

}  // namespace
