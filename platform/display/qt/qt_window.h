#pragma once
// One window of the Qt display: a description realised as widgets at dialog-unit geometry of
// the window's font, reporting into its owner thread's event queue. GUI thread only; the
// QtDisplay marshals every call here.

#include <QHash>
#include <QMainWindow>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/display/description.h"
#include "platform/display/display.h"
#include "platform/display/qt/qt_adapter.h"
#include "platform/display/qt/qt_focus_return.h"
#include "platform/display/qt/qt_layout.h"
#include "platform/display/qt/qt_status.h"
#include "platform/display/qt/qt_units.h"

class QAction;
class QMenuBar;
class QPushButton;
class QTimer;

namespace qtdisp {

class QtWindow : public QMainWindow {
public:
    QtWindow(disp::WindowId id, const disp::WindowDescription& description, disp::EventQueue& queue,
             int thread);
    ~QtWindow() override;

    disp::WindowId Id() const { return m_id; }
    int Thread() const { return m_thread; }
    const disp::WindowDescription& Description() const { return m_description; }
    const Units& DialogUnits() const { return m_units; }

    void Post(disp::EventKind kind, int control, int value = 0, const std::string& text = {});
    void Open();
    bool IsOpen() const { return m_opened; }
    // The window is going: it reports nothing more.
    void Retire();

    void SetText(int control, const std::string& text);
    std::string Text(int control) const;
    void SetStatusText(int section, const std::string& text);
    void SetState(int control, disp::State state, bool on);
    void SetRefusal(int control, const std::string& why);
    void SetFieldRules(int control, const disp::FieldRules& rules);
    void FocusControl(int control);
    void SetAlertKeys(const std::vector<int>& keys);
    int Get(disp::Property property) const;
    void Set(disp::Property property, int value);
    void MoveControl(int control, int x, int y, int width, int height);
    void SetListRows(int list, const std::vector<std::vector<std::string>>& rows, int selected);
    int ListPageRows(int list) const;
    void SetScrollThumb(int list, int position);
    int SheetTab(int sheet) const;
    void SetSheetTab(int sheet, int tab);

    // The widget of a control (0: the window), the action of a menu entry; null if none.
    QWidget* Widget(int control) const;
    QAction* MenuAction(int control) const;
    // The control that `widget` is or belongs to, 0 if none.
    int ControlOf(const QWidget* widget) const;

    // Boxes and popups shown for this window: the activation that comes back when one closes is
    // not a new gain of focus.
    void BoxOpened(QWidget* box);
    void BoxClosed(QWidget* box);
    void ActiveWindowChanged(QWindow* active);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The adapter of a control of kind `A`; null if the control is none or of another kind.
    template <class A>
    A* adapter(int control) const {
        const auto it = m_controls.find(control);
        return it == m_controls.end() ? nullptr : dynamic_cast<A*>(it->second.get());
    }

    // Placement (qt_window_place.cpp).
    void fitScreen(const disp::WindowDescription& description, const FitMeasures& measures);
    // The width the screen holds for the window, its frame's borders left out.
    int screenRoom() const;
    // A frame, whose status bar the screen cannot hold, one point smaller; false at the
    // smallest size.
    bool smallerFrameFace();
    // False for a property that is not the placement's.
    bool setPlacement(disp::Property property, int value);
    void setState(Qt::WindowState state, bool on);
    QRect placedGeometry() const;
    void place(const QRect& geometry);
    void windowSystemPlaced(const QEvent& event);  // the window system moved or resized it
    QRect onScreen(const QRect& client, bool whole) const;
    QRect clearOfTwins(const QRect& client) const;
    QMargins frameMarginsOrGuess() const;
    int titleBarHeight() const;
    struct Placing {
        // Asked of the window system and not yet reported back by it: what the next request of
        // a placement builds on, as the window's geometry may still be an earlier report.
        std::optional<QRect> asked;
        QRect reported;                   // where the window system last said the window stands
        bool positioned = false;          // a position was asked for
        bool broughtBack = false;         // that position was moved onto a screen
        bool minimizeWhenMapped = false;  // asked before the window system has mapped it
    } m_placing;

    // Building (qt_window_build.cpp).
    void build();
    void buildMenus();
    void create(const disp::NumberedControl& n);
    void showFirstSection();
    QString refusedHint() const;
    QRect geometryOf(const disp::Control& c, QWidget* widget) const;
    int entryWidth(const disp::Control& c) const;
    int fieldNeed(const disp::Control& c) const;  // pixels; 0 for none
    void fitStatusSection();
    void linkPrompts();

    // Right to left (qt_window_mirror.cpp): a control stands at its designed place mirrored in
    // the client area, x' = width - x - w, when the window is laid out right to left.
    void setControlGeometry(QWidget* widget, const QRect& designed);
    void mirrorControls();  // again, for the client area's width of the moment

    // Events (qt_window_events.cpp).
    void reportResize();
    bool blocked() const;  // a box or a later window of its thread stands over it

    int chrome() const;  // the menu bar's height, 0 without one
    void applyMinimum();
    void setCaption(const std::string& caption);

    disp::WindowId m_id;
    disp::WindowDescription m_description;
    disp::EventQueue& m_queue;
    int m_thread;
    QFont m_font;
    Units m_units;
    QWidget* m_client = nullptr;
    std::map<QWidget*, QRect> m_designed;  // each control's designed place, left to right
    QMenuBar* m_menuBar = nullptr;
    QString m_caption;  // as set; the title bar shows the program's name for an empty one
    StatusSections m_status;
    std::map<int, std::unique_ptr<ControlAdapter>> m_controls;  // menu entries below 0
    QHash<const QWidget*, int> m_numbers;
    std::set<int> m_alertKeys;
    std::set<int> m_extraAlertKeys;
    QPushButton* m_default = nullptr;
    QTimer* m_timer = nullptr;
    int m_period = 0;
    bool m_resizable = true;
    int m_minWidth = 0, m_minHeight = 0;
    int m_fitWidth = 0;  // pixels the layout needs, when more than designed
    bool m_opened = false;
    bool m_retired = false;
    QSize m_lastSize;
    FocusReturn m_focus;
};

}  // namespace qtdisp
