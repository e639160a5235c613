#pragma once
// A window of a procedure: created from its description on its environment's display, with
// its fields bound to the procedure's variables through their pictures.
//
// Redisplay formats every bound variable and shows it. An Accepted event of an entry carries
// the typed text; Accept reads it back through the picture into the variable. Text that the
// picture refuses leaves the variable as it was, keeps the focus in the field and shows it as
// refused, with the picture's hint; the event then does not reach the procedure.
//
// A pressed button or menu item and a close request come after what the focused field holds:
// text typed there and not yet accepted is accepted first (its Accepted event comes before the
// press), so OK pressed straight after typing, or a close by the title bar, loses nothing. A
// press behind a refused text is dropped; a close request or a button that closes goes on. A
// Window is used by its own thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>

#include "platform/display/display.h"
#include "platform/display/environment.h"
#include "platform/runtime/decimal.h"
#include "platform/runtime/picture.h"

namespace disp {

// A procedure's variable as a field sees it.
class Binding {
public:
    static Binding Of(std::int32_t& value);
    // Fixed-width text: UTF-8 padded with spaces, never longer than its bytes.
    static Binding OfText(std::span<char> bytes);
    // A name: as OfText, and what is entered is made one line without blanks at its ends.
    static Binding OfName(std::span<char> bytes);
    template <int D, int P>
    static Binding Of(rt::FixedDecimal<D, P>& value) {
        Binding b;
        b.m_getNumber = [&value] { return value.Value(); };
        b.m_setNumber = [&value](const rt::Decimal& v) { value = v; };
        return b;
    }

    bool IsText() const { return static_cast<bool>(m_getText); }
    std::size_t Bytes() const { return m_bytes; }  // of a text; 0 for a number
    rt::Decimal GetNumber() const { return m_getNumber(); }
    void SetNumber(const rt::Decimal& v) const { m_setNumber(v); }
    std::string GetText() const { return m_getText(); }
    void SetText(const std::string& v) const { m_setText(v); }

private:
    std::function<rt::Decimal()> m_getNumber;
    std::function<void(const rt::Decimal&)> m_setNumber;
    std::function<std::string()> m_getText;
    std::function<void(const std::string&)> m_setText;
    std::size_t m_bytes = 0;
};

class Window {
public:
    Window(const Environment& environment, const WindowDescription& description);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    const WindowDescription& Description() const { return m_description; }
    WindowId Id() const { return m_id; }

    // Binds the field `control` (an entry, spin box, string or list cell picture) to a variable.
    // A label or number the description lacks stops the process (see RequireControl).
    void Bind(int control, Binding binding);
    void Bind(const std::string& label, Binding binding);
    int Control(const std::string& label) const;  // RequireControl on the description

    void Open();
    bool IsOpen() const { return m_opened; }
    void Close();  // destroys the window-system window

    // Shows every bound variable (or one control's).
    void Redisplay();
    void Redisplay(int control);

    // Next event of this window (blocks). Accepted texts are already read back; an event that
    // is consumed here (a refused text) is not returned. A spin step changes the bound value by
    // one (a blank date becomes today), redisplays it and comes back as the spin box's Accepted
    // event; a step to a value the picture cannot show, or to the date 0, is dropped, and so is
    // a step while the field holds text it refused.
    Event Take();
    void Post(Event event);  // queue an event of this window for this thread

    // Reads an Accepted entry's text into its variable; false when refused (see above).
    bool Accept(const Event& event);

    // Properties.
    void SetCaption(const std::string& caption);
    std::string Caption();
    void SetText(int control, const std::string& text);
    void SetStatusText(int section, const std::string& text);
    void SetEnabled(int control, bool on);
    void SetHidden(int control, bool on);
    void SetReadOnly(int control, bool on);
    void SetFocus(int control);
    void SetBusy(bool on);
    int Focus();
    int Get(Property property);
    void Set(Property property, int value);
    Placement GetPlacement();
    void SetPlacement(const Placement& placement);

    Display& display() { return m_env.display; }
    // What the window was made in: procedures hand it on to the windows and threads they start.
    const Environment& environment() const { return m_env; }

private:
    struct Field {
        Binding binding;
        std::optional<rt::Picture> picture;
        std::string shown;
    };
    std::string format(const Field& field) const;
    void refuse(int control, const std::string& why);
    // The value a spin step gives the field, or nullopt where the arrows stop.
    std::optional<rt::Decimal> stepped(const Field& field, EventKind kind) const;
    bool completesTyping(const Event& event) const;
    std::optional<Event> pendingTyping();

    WindowDescription m_description;
    Environment m_env;
    EventQueue& m_queue;
    WindowId m_id = 0;
    bool m_opened = false;
    std::map<int, Field> m_fields;
    std::optional<Event> m_held;  // a press or close waiting behind the typing it completes
};

}  // namespace disp
