#pragma once
// A program's manual: the pages its Help menu items, Help buttons and F1 open. Every manual has
// a contents page, an index and a page on the manual itself; each program has a page of its own
// and may give a page to a help context of its windows.

#include <string>
#include <utility>
#include <vector>

namespace disp {

inline constexpr const char* kManualContentsPage = "index.html";
inline constexpr const char* kManualIndexPage = "keywords.html";
inline constexpr const char* kManualOnManualPage = "help.html";

struct HelpBook {
    std::string programPage;  // "rostera.html"; empty: the program has no manual
    std::vector<std::pair<std::string, std::string>> contextPages;  // {"Updatepeople", "..."}

    // The page of a window's help context: its own, else the program's.
    const std::string& PageOf(const std::string& context) const {
        for (const auto& [name, page] : contextPages) {
            if (name == context) {
                return page;
            }
        }
        return programPage;
    }
};

}  // namespace disp
