#pragma once
// Key codes: a key's code plus 0x200 for Ctrl and 0x100 for Shift (Ctrl+H = 584, Ctrl+R = 594).

namespace disp {

constexpr int kShift = 0x100;
constexpr int kCtrl = 0x200;

constexpr int kKeyTab = 9;
constexpr int kKeyEnter = 13;
constexpr int kKeyEscape = 27;
constexpr int kKeyPageUp = 33;
constexpr int kKeyPageDown = 34;
constexpr int kKeyEnd = 35;
constexpr int kKeyHome = 36;
constexpr int kKeyUp = 38;
constexpr int kKeyDown = 40;
constexpr int kKeyInsert = 45;
constexpr int kKeyDelete = 46;
constexpr int kKeyAppsMenu = 93;  // the context-menu key

constexpr int CtrlKey(char letter) {
    return kCtrl + (letter & ~0x20);
}

constexpr int kCtrlEnter = kCtrl + kKeyEnter;    // 525
constexpr int kShiftEnter = kShift + kKeyEnter;  // 269
constexpr int kCtrlH = CtrlKey('H');             // 584
constexpr int kCtrlR = CtrlKey('R');             // 594

}  // namespace disp
