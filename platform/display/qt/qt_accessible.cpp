#include "platform/display/qt/qt_accessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>
#include <QVariant>

namespace qtdisp {
namespace {

constexpr char kDisplayValue[] = "displayValue";
constexpr char kRefused[] = "refusedEntry";

class DisplayValueAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit DisplayValueAccessible(QLabel* label)
        : QAccessibleWidget(label, QAccessible::StaticText) {}

    QString text(QAccessible::Text t) const override {
        switch (t) {
            case QAccessible::Name: {
                const QString name = widget()->accessibleName();
                return name.isEmpty() ? shown() : name;
            }
            case QAccessible::Value:
                return shown();
            default:
                return QAccessibleWidget::text(t);
        }
    }
    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::TextInterface) {
            return static_cast<QAccessibleTextInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(t);
    }

    // The text interface over the shown text; nothing in it can be selected or moved.
    void selection(int, int* start, int* end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int start, int end) const override { return shown().mid(start, end - start); }
    int characterCount() const override { return static_cast<int>(shown().size()); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int* start, int* end) const override {
        *start = *end = offset;
        return {};
    }

private:
    QString shown() const { return static_cast<const QLabel*>(widget())->text(); }
};

QAccessibleInterface* displayValueFactory(const QString&, QObject* object) {
    auto* label = qobject_cast<QLabel*>(object);
    if (label != nullptr && label->property(kDisplayValue).toBool()) {
        return new DisplayValueAccessible(label);
    }
    return nullptr;
}

}  // namespace

void MarkDisplayValue(QLabel* label) {
    static const bool installed = [] {
        QAccessible::installFactory(displayValueFactory);
        return true;
    }();
    (void)installed;
    label->setProperty(kDisplayValue, true);
}

void RefusedForAssistiveTools(QWidget* field, bool refused) {
    field->setProperty(kRefused, refused);
    if (QAccessible::isActive()) {
        QAccessible::State changed;
        changed.invalid = true;
        QAccessibleStateChangeEvent event(field, changed);
        QAccessible::updateAccessibility(&event);
    }
}

void DisplayValueChanged(QLabel* label, const QString& before) {
    if (QAccessible::isActive() && before != label->text()) {
        QAccessibleTextUpdateEvent event(label, 0, before, label->text());
        QAccessible::updateAccessibility(&event);
    }
}

}  // namespace qtdisp
