// Printer set-up, in a module of its own that the Qt display loads when Print Setup is first
// chosen: print support costs a program's start-up a library and its threads, and most runs
// never print.

#include <QDialog>
#include <QObject>
#include <QPrintDialog>
#include <QPrinter>
#include <QWidget>

#include "platform/display/qt/print/print_setup.h"

extern "C" __attribute__((visibility("default"))) QDialog* suite_print_setup_dialog(
    QWidget* parent) {
    auto* printer = new QPrinter;
    auto* dialog = new QPrintDialog(printer, parent);
    // The printer lives as long as the dialog that shows it.
    QObject::connect(dialog, &QObject::destroyed, [printer] { delete printer; });
    return dialog;
}
