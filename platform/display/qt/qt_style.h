#pragma once
// The style the programs draw with: the platform's own, except for what first windows ask of it
// that it reads from image files (the menu bar's arrow for menus that do not fit, the icons of a
// message box's buttons, a group's frame), since the first such read loads every image reader
// there is. The buttons' icons are drawn from compiled-in pixels, the group's frame is drawn,
// and the arrow is read only when it is first drawn. GUI thread only.

class QGroupBox;
class QRect;

namespace qtdisp {

// Where a group's frame line runs (from the group's top) and the part of the group its caption
// takes: the caption is set into the line, as the frames of the window descriptions are drawn,
// so the members below it stand clear of the line in any face.
int GroupFrameTop(const QGroupBox& group);
QRect GroupCaption(const QGroupBox& group);

// Puts the style over the application's; once, after the application is made and before any
// window.
void InstallStyle();

}  // namespace qtdisp
