#pragma once
// Fitting a window description to the font it is drawn with. The designed dialog units hold the
// designed face's texts; a stand-in face, and pictures whose widest text never fitted, need
// more room. The layout opens up where a field is short of it instead of cutting the value:
//
// - Each field too narrow for its widest text (an output field) or for its content (a field of
//   automatic width, against the next control on its line) asks for the shortfall at its right
//   edge. Fields whose right edges meet make one column, which widens by the largest shortfall,
//   so right-aligned numbers stay lined up.
// - Every control right of such an edge moves right by what the edges left of it ask for; a
//   prompt moves with the field it names, a frame keeps its margins round its members (and
//   stretches across an edge that falls in its margin, so frames stacked over each other keep
//   one width), and the window widens by the most any control moved.
// - A prompt whose text still reaches its field moves left, clear of it, but no further than
//   the window's edge lets it and the frames round it (which keep their margins); what it still
//   lacks opens up before its field, as a short field's shortfall does.
//
// Nothing moves when everything fits, so a face with the designed widths keeps the designed
// layout. Pure: any thread, though the Qt display calls it on the GUI thread.

#include <functional>

#include "platform/display/description.h"

namespace qtdisp {

struct FitMeasures {
    // Dialog units a field needs to show its widest text or content whole, 0 for none.
    std::function<int(const disp::Control&)> fieldNeed;
    // Dialog units of a prompt's text.
    std::function<int(const disp::Control&)> promptWidth;
};

disp::WindowDescription FitLayout(const disp::WindowDescription& window,
                                  const FitMeasures& measures);

}  // namespace qtdisp
