#pragma once
// What assistive tools read of a display-only value: a label that its prompt names (the form's
// identifier) gives its shown text as its value and through the text interface, as a field
// does, not only the prompt's name; and of an entry: its characters where they are drawn, and
// whether its text was refused. GUI thread only.

#include <QString>

class QAbstractSpinBox;
class QLabel;
class QLineEdit;
class QRect;
class QWidget;

namespace qtdisp {

// Makes `label` a display-only value for assistive tools (installs the interface on first use).
void MarkDisplayValue(QLabel* label);
// Tells assistive tools that the value shown changed from `before`.
void DisplayValueChanged(QLabel* label, const QString& before);
// Makes `edit` read by assistive tools with its characters where they are drawn and its
// refusal as an invalid entry.
void MarkEntry(QLineEdit* edit);
// The same for a spin box, whose text its line edit `edit` holds.
void MarkSpinBox(QAbstractSpinBox* spin, QLineEdit* edit);
// Where, on the screen, `edit` draws the character at `offset` (null beyond its text).
QRect EntryCharacterRect(const QLineEdit& edit, int offset);
// Tells assistive tools that the text of the field `field` is refused (its text marked invalid,
// `saying` why in its description), or no longer.
void RefusedForAssistiveTools(QWidget* field, const QString& saying, bool refused);

}  // namespace qtdisp
