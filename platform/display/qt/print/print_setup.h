#pragma once
// The entry of the printer set-up module: a printer dialog over a printer of its own, not yet
// shown; the printer goes with the dialog. Called on the GUI thread.

class QDialog;
class QWidget;

// The module's file name and the name of its entry.
inline constexpr const char* kPrintSetupModule = "libsuite_qt_print.so";
inline constexpr const char* kPrintSetupEntry = "suite_print_setup_dialog";

extern "C" {
using PrintSetupDialogFn = QDialog* (*)(QWidget* parent);
QDialog* suite_print_setup_dialog(QWidget* parent);
}
