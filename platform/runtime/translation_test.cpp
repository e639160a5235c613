/*
 * Checks that Translate falls back to the source text and that FillIn replaces numbered places.
 * The translator belongs to the whole process, so the first test keeps the one it displaces and
 * puts it back at its end.
 */
#include "platform/runtime/translation.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Translation, ATextWithNoTranslationIsShownAsWritten) {
    const rt::Translator kept = rt::SetTranslator([](const char* context, const std::string& s) {
        return std::string(context) == "Window" && s == "&Close" ? std::string("&Schließen")
                                                                 : std::string();
    });
    EXPECT_EQ(rt::Translate(rt::kWindowTexts, "&Close"), "&Schließen");
    EXPECT_EQ(rt::Translate(rt::kMessageTexts, "&Close"), "&Close") << "another context";
    EXPECT_EQ(rt::Translate(rt::kWindowTexts, "&Help"), "&Help");
    // A null function makes an empty Translator, which takes the path without a translator rather
    // than the one with an empty result.
    rt::SetTranslator(nullptr);
    EXPECT_EQ(rt::Translate(rt::kWindowTexts, "&Close"), "&Close");
    rt::SetTranslator(kept);
}

TEST(Translation, FillInPutsEachValueWhereTheTranslationWantsIt) {
    struct Case {
        const char* text;
        const char* filled;
    };
    // With three values, %4 has index 3, which is not below the count, so both its characters are
    // copied as they are.
    const Case cases[] = {
        {"Expected: %1 (%2, %3)", "Expected: a (b, c)"},
        {"%3 %1 %2", "c a b"},              // a translation's own order
        {"100% sure, %1", "100% sure, a"},  // a lone percent sign stays
        {"%4 and %", "%4 and %"},           // no such value, and a sign at the end
        {"%1%1", "aa"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rt::FillIn(c.text, {"a", "b", "c"}), c.filled) << c.text;
    }
    EXPECT_EQ(rt::FillIn("%1 of %2", {"%2", "x"}), "%2 of x") << "a value is not filled in again";
}

}  // namespace
