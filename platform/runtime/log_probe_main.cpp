// Writes one line of each level under two categories, for the test that runs it under
// different logging rules and reads what reached stderr.

#include <string>

#include "platform/runtime/log.h"

int main() {
    using rt::log::Category;
    using rt::log::Level;
    for (const Category c : {Category::Store, Category::Classes}) {
        for (const auto& [level, name] :
             {std::pair{Level::Debug, "debug"}, std::pair{Level::Info, "info"},
              std::pair{Level::Warning, "warning"}}) {
            rt::log::Write(c, level, std::string(name) + " line");
        }
    }
    return 0;
}
