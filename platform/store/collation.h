#pragma once
// The sort key of a key that ignores letter case: an alphabetical collation of the language
// named when the file was made ("root", the default, sorts every alphabet the same whatever
// the user's locale), as bytes whose memcmp order is the collation's order. A file stores
// these bytes in a plain indexed column, so its pages stay keyed seeks.
//
// Strength: secondary. Letter case is ignored (it is the third level), accents are not:
// "Müller" sorts beside "Muller" by its letters first, and only then after it, so a reader
// finds both among the M's and the order between them is always the same. Text is normalised
// first, so a name typed with a combining accent keys as the same name typed precomposed.
//
// Threads: a Collation is used by one thread at a time (the keyed file that owns it).

#include <memory>
#include <string>
#include <string_view>

struct UCollator;

namespace store {

class Collation {
public:
    static constexpr const char* kRoot = "root";

    // The collation of `name` ("root", or a language such as "sv", "de", "tr"); null with
    // `error` set for a name the collation library does not know.
    static std::unique_ptr<Collation> Open(std::string_view name, std::string& error);
    // The collation a file made for a user of `language` ("pl", "sv") sorts by: the language's
    // own order where it has one, root where it has none or is unknown.
    static std::string ForLanguage(std::string_view language);
    ~Collation();
    Collation(const Collation&) = delete;
    Collation& operator=(const Collation&) = delete;

    const std::string& Name() const { return m_name; }
    // Changes whenever the keys it makes change (a new version of the collation data, or of
    // the way the keys are made): keys stored under another version are made again.
    const std::string& Version() const { return m_version; }

    // The sort key of UTF-8 text (bytes that are not UTF-8 count as a replacement character).
    std::string Key(std::string_view text) const;
    // The keys of every text that begins with `typed`, letters compared as the order compares
    // them but accents and case aside: from <= key < to.
    void PrefixRange(std::string_view typed, std::string& from, std::string& to) const;
    // Whether `letter` (one whole letter) carries an accent that the order tells apart from its
    // base letter ("é", "ö"; not "e", nor "ł" where the order counts it a letter of its own).
    bool Accented(std::string_view letter) const;
    // Whether `text` begins with `letter` itself, accents told apart, case aside.
    bool BeginsWithLetter(std::string_view text, std::string_view letter) const;

private:
    Collation(UCollator* collator, std::string name);

    UCollator* m_collator;
    std::string m_name;
    std::string m_version;
};

}  // namespace store
