#pragma once
// The boxes and dialogs the Qt display shows for a window; for the display's own files only.

#include <Qt>

class QDialog;
class QMessageBox;
class QObject;

namespace qtdisp {

class QtWindow;

// A dialog of the window system, transient for its owner, with a close button and no buttons to
// minimise or maximise it: a box, and a later window of a thread over its earlier one.
inline constexpr Qt::WindowFlags kDialogFlags = Qt::Dialog | Qt::CustomizeWindowHint |
                                                Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                                Qt::WindowCloseButtonHint;

// Widens `box` for its title, which the window system would cut to fit the title bar.
void FitTitle(QMessageBox* box);

// `owner` (may be null) hears of `box` now and when it closes, so that the activation the box
// hands back is no new gain of focus. Call before showing the box.
void BelongTo(QtWindow* owner, QDialog* box, QObject* context);

}  // namespace qtdisp
