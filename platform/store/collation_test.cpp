#include "platform/store/collation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace store {
namespace {

std::unique_ptr<Collation> Open(const char* name) {
    std::string error;
    auto c = Collation::Open(name, error);
    EXPECT_NE(c, nullptr) << error;
    return c;
}

std::vector<std::string> Sorted(const Collation& c, std::vector<std::string> names) {
    std::stable_sort(names.begin(), names.end(), [&](const std::string& a, const std::string& b) {
        return c.Key(a) < c.Key(b);
    });
    return names;
}

// The order a reader expects: accented letters among their base letters, case ignored, and an
// accent only telling apart names whose letters are the same.
TEST(Collation, RootSortsEveryAlphabetAmongItsLetters) {
    const auto root = Open("root");
    EXPECT_EQ(
        Sorted(*root, {"Zander", "Öberg",   "Straße", "Łukasz", "Ørsted",  "Álvarez", "Oberg",
                       "Lukas",  "Strasse", "Muller", "Müller", "Mullers", "İnce",    "Ince",
                       "Işık",   "ılgaz",   "Jansen", "Ñandú",  "Nuñez",   "Çelik",   "Cohen"}),
        (std::vector<std::string>{"Álvarez", "Çelik",  "Cohen", "Ince",   "İnce",   "Işık",
                                  "ılgaz",   "Jansen", "Lukas", "Łukasz", "Muller", "Müller",
                                  "Mullers", "Ñandú",  "Nuñez", "Oberg",  "Öberg",  "Ørsted",
                                  "Strasse", "Straße", "Zander"}));
    struct Same {
        const char* a;
        const char* b;
        bool equal;
    };
    const Same cases[] = {
        {"müller", "MÜLLER", true},  // case is ignored
        {"straße", "STRAßE", true},
        {"Straße", "Strasse", false},  // ß sorts as ss, and only then after it
        {"Müller", "Muller", false},   // an accent is not
        {"Ince", "İnce", false},       // nor the dot of a capital İ
        {"Ince", "ınce", false},       // a dotless ı is a letter of its own
        {"Ole", "O\xcc\x88le", false},
        {"\xc3\x96le", "O\xcc\x88le", true},  // precomposed Ö and O with a combining diaeresis
    };
    for (const Same& c : cases) {
        EXPECT_EQ(root->Key(c.a) == root->Key(c.b), c.equal) << c.a << " / " << c.b;
    }
    // Keys are never empty, and bytes that are not UTF-8 still key.
    EXPECT_FALSE(root->Key("").empty());
    EXPECT_LT(root->Key(""), root->Key("A"));
    EXPECT_FALSE(root->Key("\xff\xfe").empty());
    // A 30-byte field of the longest expansion there is still keys well within a position's
    // 1,024 characters.
    std::string longest;
    for (int i = 0; i < 10; ++i) {
        longest += "\xEF\xB7\xBA";
    }
    EXPECT_LT(root->Key(longest).size(), 1000u);
}

// The collation of the language named when the file is made: Swedish puts Ö after Z.
TEST(Collation, LanguageIsTheOneNamed) {
    const auto sv = Open("sv");
    EXPECT_EQ(Sorted(*sv, {"Öberg", "Zander", "Oberg", "Åberg", "Aberg"}),
              (std::vector<std::string>{"Aberg", "Oberg", "Zander", "Åberg", "Öberg"}));
    EXPECT_EQ(sv->Name(), "sv");
    EXPECT_NE(sv->Version(), Open("root")->Version());
    std::string error;
    EXPECT_EQ(Collation::Open("xx-nosuch", error), nullptr);
    EXPECT_NE(error.find("xx-nosuch"), std::string::npos);
    EXPECT_EQ(Collation::Open("", error), nullptr);
}

// A name begins with what was typed when its letters do, accents and case aside.
TEST(Collation, PrefixRangeHoldsTheNamesThatBeginWithTheTypedText) {
    const auto root = Open("root");
    struct Case {
        const char* typed;
        const char* name;
        bool begins;
    };
    const Case cases[] = {
        {"o", "Öberg", true},   {"ö", "Oberg", true},      {"Ö", "Ørsted", true},
        {"ø", "Oakley", true},  {"l", "Łukasz", true},     {"ł", "lukas", true},
        {"s", "Straße", true},  {"stras", "Straße", true}, {"strasse", "Straße", true},
        {"a", "Álvarez", true}, {"á", "Bauer", false},     {"o", "Nuñez", false},
        {"o", "Pérez", false},  {"i", "İnce", true},       {"İ", "Işık", true},
        {"ı", "Işık", false},   {"ı", "ılgaz", true},      {"i", "ılgaz", false},
        {"mü", "Muller", true}, {"mü", "Mxyz", false},     {"", "Anything", true},
        {"ω", "Ωμέγα", true},   {"ж", "Жуков", true},      {"z", "Ωμέγα", false},
    };
    for (const Case& c : cases) {
        std::string from, to;
        root->PrefixRange(c.typed, from, to);
        const std::string key = root->Key(c.name);
        EXPECT_EQ(from <= key && key < to, c.begins) << c.typed << " / " << c.name;
    }
}

}  // namespace
}  // namespace store
