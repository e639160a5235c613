#pragma once
// A control of a window as the window sees it, whatever its kind: built from its description,
// named for assistive tools, given and asked its text, switched between its states, and
// reporting its events as its own number. One adapter a kind (qt_adapters.cpp); the window
// keeps them by number. GUI thread only.

#include <QFont>
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/display/description.h"
#include "platform/display/display.h"
#include "platform/display/qt/qt_field.h"
#include "platform/display/qt/qt_units.h"

class QAction;
class QTabWidget;
class QWidget;

namespace qtdisp {

class ListControl;

class ControlAdapter {
public:
    virtual ~ControlAdapter() = default;
    // Its own widget; null for a tab or a menu entry, which their sheet or menu draws.
    virtual QWidget* Widget() const { return nullptr; }
    // A menu entry's action; null for a control of the client area.
    virtual QAction* Action() const { return nullptr; }
    virtual void SetText(const QString& text) = 0;
    virtual QString Text() const = 0;
    virtual void SetState(disp::State state, bool on) = 0;
    virtual void SetRules(const disp::FieldRules&) {}
    // What a field says while refused in place of its hint (empty: the hint).
    virtual void SetRefusal(const QString&) {}
    // The hint of a field the program refused; empty otherwise.
    virtual QString RefusedHint() const { return {}; }
    // The name assistive tools read for it.
    virtual void SetAccessibleName(const QString& name);
    // A prompt: the control its access key hands the focus to (null: it has none).
    virtual void SetBuddy(QWidget*) {}
    // A control described under this one (those of a tab).
    virtual void Adopt(ControlAdapter&) {}
    // For a control on a tab: whether its tab is the one chosen.
    virtual void ShowTab(bool) {}
};

// What a control is built with.
struct ControlSite {
    QWidget* client;  // the window's client area, parent of the control's widget
    const QFont& font;
    const Units& units;
    Poster post;                           // reports as this control
    std::function<void()> refusedChanged;  // a field turned refused or back
    ControlAdapter* parent;                // the control it is described under, or null
};

// The adapter of a control of the client area; null for a kind drawn elsewhere (menus) or a tab
// outside a sheet.
std::unique_ptr<ControlAdapter> MakeAdapter(const disp::Control& control, const ControlSite& site);
// A menu entry, separator or menu, drawn as `action`.
std::unique_ptr<ControlAdapter> MakeMenuAdapter(QAction* action);

// A control drawn as a widget of its own: it shows unless the program hides it or it lies on a
// tab not chosen.
class WidgetAdapter : public ControlAdapter {
public:
    explicit WidgetAdapter(QWidget* widget) : m_widget(widget) {}
    QWidget* Widget() const override { return m_widget; }
    void SetText(const QString&) override {}
    QString Text() const override { return {}; }
    void SetState(disp::State state, bool on) override;
    void ShowTab(bool chosen) override;

private:
    void applyVisible();

    QWidget* m_widget;
    bool m_hidden = false;
    bool m_offTab = false;
};

class ListAdapter : public WidgetAdapter {
public:
    ListAdapter(const disp::Control& control, const ControlSite& site);
    void SetAccessibleName(const QString& name) override;
    ListControl& List() const { return *m_list; }

private:
    explicit ListAdapter(ListControl* list);
    ListControl* m_list;
};

class SheetAdapter : public WidgetAdapter {
public:
    explicit SheetAdapter(const ControlSite& site);
    int Tab() const;
    // Chosen by the program: reported to no one.
    void SetTab(int tab);
    QTabWidget& Tabs() const { return *m_sheet; }
    int AddTab(const QString& text);
    void AddMember(ControlAdapter& member, int tab);

private:
    explicit SheetAdapter(QTabWidget* sheet, Poster post);
    void showChosen();

    QTabWidget* m_sheet;
    Poster m_post;
    std::vector<std::pair<ControlAdapter*, int>> m_members;  // a control and its tab
    bool m_setting = false;
};

}  // namespace qtdisp
