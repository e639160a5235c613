// Printer set-up, in a module of its own that the Qt display loads when Print Setup is first
// chosen: print support costs a program's start-up a library and its threads, and most runs
// never print.

#include <QAbstractButton>
#include <QDialog>
#include <QDialogButtonBox>
#include <QObject>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QWidget>

#include "platform/display/qt/print/print_setup.h"

namespace {

// The printer dialog as a set-up: nothing is printed from it, so the button that takes its
// choices says OK, not Print.
class SetupDialog : public QPrintDialog {
public:
    SetupDialog(QPrinter* printer, QWidget* parent) : QPrintDialog(printer, parent) {}

    void setVisible(bool visible) override {
        QPrintDialog::setVisible(visible);
        if (visible) {
            // The standard OK button's own text, in the language of Qt's catalogues.
            const QDialogButtonBox standard(QDialogButtonBox::Ok);
            for (QDialogButtonBox* box : findChildren<QDialogButtonBox*>()) {
                if (QPushButton* ok = box->button(QDialogButtonBox::Ok)) {
                    ok->setText(standard.button(QDialogButtonBox::Ok)->text());
                }
            }
        }
    }
};

}  // namespace

extern "C" __attribute__((visibility("default"))) QDialog* suite_print_setup_dialog(
    QWidget* parent) {
    auto* printer = new QPrinter;
    auto* dialog = new SetupDialog(printer, parent);
    // The printer lives as long as the dialog that shows it.
    QObject::connect(dialog, &QObject::destroyed, [printer] { delete printer; });
    return dialog;
}
