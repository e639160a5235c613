/*
 * Words the room left in a byte-limited field and joins it, one line each, to the control's own
 * tip and hint.
 */
#include "platform/display/field_room.h"

#include <algorithm>

#include "platform/runtime/translation.h"

namespace disp {

std::string RoomLeftText(std::string_view text, int maxBytes) {
    // Held at 0 when the text is over the limit: 12 bytes in a field of 10 leave 0, not -2.
    const int left = std::max(0, maxBytes - static_cast<int>(text.size()));
    return rt::FillIn(
        rt::Translate(rt::kPlatformTexts, SUITE_TEXT("Platform", "Room left: %1 of %2 bytes")),
        {std::to_string(left), std::to_string(maxBytes)});
}

std::string TipWithRoom(const std::string& ownTip, const std::string& hint, std::string_view text,
                        int maxBytes) {
    std::string tip = ownTip;
    for (const std::string& line : {hint, maxBytes > 0 ? RoomLeftText(text, maxBytes) : ""}) {
        if (!line.empty()) {
            tip += (tip.empty() ? "" : "\n") + line;
        }
    }
    return tip;
}

}  // namespace disp
