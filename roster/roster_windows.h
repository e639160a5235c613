#pragma once
// The window descriptions of the roster: the browse window of Main and the people form. The
// procedures find their controls by label in them.

#include "platform/display/description.h"

namespace roster {

const disp::WindowDescription& BrowseWindow();  // P1$QUICKWINDOW
const disp::WindowDescription& FormWindow();    // P10$QUICKWINDOW

}  // namespace roster
