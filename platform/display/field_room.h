#pragma once
// What a field with a byte limit tells its user about the room left in it: both displays show
// the same words in the field's tool tip and status text, so the field never just stops.

#include <string>
#include <string_view>

namespace disp {

// "Room left: N of M bytes" (translated) for `text` in a field of `maxBytes` bytes.
std::string RoomLeftText(std::string_view text, int maxBytes);
// A tool tip with the room-left line after the control's own tip and its hint.
std::string TipWithRoom(const std::string& ownTip, const std::string& hint, std::string_view text,
                        int maxBytes);

}  // namespace disp
