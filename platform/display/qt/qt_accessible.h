#pragma once
// What assistive tools read of a display-only value: a label that its prompt names (the form's
// identifier) gives its shown text as its value and through the text interface, as a field
// does, not only the prompt's name. GUI thread only.

#include <QString>

class QLabel;
class QWidget;

namespace qtdisp {

// Makes `label` a display-only value for assistive tools (installs the interface on first use).
void MarkDisplayValue(QLabel* label);
// Tells assistive tools that the value shown changed from `before`.
void DisplayValueChanged(QLabel* label, const QString& before);
// Tells assistive tools that the text of the field `field` is refused (an invalid entry), or no
// longer.
void RefusedForAssistiveTools(QWidget* field, bool refused);

}  // namespace qtdisp
