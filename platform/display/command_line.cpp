/*
 * Looks options up with find, so that asking for one never adds it.
 */
#include "platform/display/command_line.h"

namespace disp {

std::string CommandLine::Value(const std::string& option) const {
    const auto it = m_given.find(option);
    return it == m_given.end() ? std::string() : it->second;
}

}  // namespace disp
