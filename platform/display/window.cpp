#include "platform/display/window.h"

#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/display/keys.h"
#include "platform/runtime/letters.h"
#include "platform/runtime/log.h"
#include "platform/runtime/utf8_text.h"

namespace disp {
namespace {

// A whole number typed into a text picture lands in a 32-bit variable; anything wider would wrap.
bool fitsInt32(const rt::Decimal& v) {
    // Both ends are included: 2147483647 fits, 2147483648 does not.
    return v >= rt::Decimal::FromInt(INT32_MIN) && v <= rt::Decimal::FromInt(INT32_MAX);
}

}  // namespace

// The functions hold a reference, so the variable must outlive the binding and every window field
// made from it.
Binding Binding::Of(std::int32_t& value) {
    Binding b;
    b.m_getNumber = [&value] { return rt::Decimal::FromInt(value); };
    b.m_setNumber = [&value](const rt::Decimal& v) { value = v.TruncateToInt32(); };
    return b;
}

// The span is copied but not its bytes: reads and writes go to the caller's buffer, which must
// outlive the binding. Its size later becomes the entry's maxBytes in Bind.
Binding Binding::OfText(std::span<char> bytes) {
    Binding b;
    b.m_getText = [bytes] { return std::string(rt::ReadFixedText(bytes)); };
    b.m_setText = [bytes](const std::string& v) { rt::StoreFixedText(bytes, v); };
    b.m_bytes = bytes.size();
    return b;
}

Binding Binding::OfName(std::span<char> bytes) {
    Binding b = OfText(bytes);
    b.m_setText = [bytes](const std::string& v) {
        rt::StoreFixedText(bytes, rt::letters::Name(v));
    };
    return b;
}

// The queue is the one ThreadQueue gives on the constructing thread, so a window must be
// constructed on the thread that will call Take.
Window::Window(const Environment& environment, const WindowDescription& description)
    : m_description(description), m_env(environment), m_queue(ThreadQueue()) {
    m_id = m_env.display.Create(m_description, m_queue);
}

// Does nothing more if Close was already called, since the id is then 0.
Window::~Window() {
    Close();
}

void Window::Bind(int control, Binding binding) {
    Field field{std::move(binding), std::nullopt, {}};
    const disp::Control* c = ControlByNumber(m_description, control);
    if (c == nullptr) {
        rt::log::Warning(rt::log::Category::Display,
                         "window " + m_description.label + " has no control " +
                             std::to_string(control) + " to bind; stopping");
        std::abort();
    }
    // The picture is parsed from the control's own text. If there is none, a number is shown by
    // its plain ToString and Accept leaves typed text unread.
    field.picture = rt::Picture::Parse(c->text);
    if ((c->kind == ControlKind::Entry || c->kind == ControlKind::SpinBox) && !c->output) {
        FieldRules rules;
        rules.maxBytes = static_cast<int>(field.binding.Bytes());
        if (field.picture) {
            rules.hint = field.picture->Hint(m_env.clock);
        }
        // A number reports 0 bytes, so without a hint there is no rule to send.
        if (rules.maxBytes > 0 || !rules.hint.empty()) {
            m_env.display.SetFieldRules(m_id, control, rules);
        }
    }
    // Binding a control again replaces its earlier field, and the remembered shown text starts out
    // empty.
    m_fields[control] = std::move(field);
}

void Window::Bind(const std::string& label, Binding binding) {
    Bind(Control(label), std::move(binding));
}

int Window::Control(const std::string& label) const {
    return RequireControl(m_description, label);
}

void Window::Open() {
    // Close sets the id to 0, so a closed window cannot be opened again; a second Open of an open
    // window does nothing.
    if (m_opened || m_id == 0) {
        return;
    }
    // Runs while m_opened is still false, which makes Redisplay send every field before the window
    // opens.
    Redisplay();
    m_env.display.Open(m_id);
    m_opened = true;
}

void Window::Close() {
    if (m_id != 0) {
        m_env.display.Destroy(m_id);
        m_queue.Discard(m_id);
        // Cleared last because Destroy and Discard both need the id; the zero makes a repeated
        // Close harmless.
        m_id = 0;
    }
    m_opened = false;
}

std::string Window::format(const Field& field) const {
    if (field.binding.IsText()) {
        return field.picture ? field.picture->FormatText(field.binding.GetText())
                             : field.binding.GetText();
    }
    if (!field.picture) {
        return field.binding.GetNumber().ToString();
    }
    return field.picture->Format(field.binding.GetNumber(), m_env.clock);
}

void Window::Redisplay() {
    for (auto& [control, field] : m_fields) {
        // Unchanged values are not sent again: a field the user has begun typing into keeps
        // the typed text when another event redisplays the window.
        std::string text = format(field);
        // Before opening, even a text equal to the empty initial shown is sent.
        if (!m_opened || text != field.shown) {
            m_env.display.SetText(m_id, control, text);
            field.shown = std::move(text);
        }
    }
}

// Sends the text even when it equals shown, unlike the form for the whole window. Accept depends
// on this: if a field showing "5" is retyped as "05" and read as 5, the new text equals shown but
// the screen still holds "05".
void Window::Redisplay(int control) {
    auto it = m_fields.find(control);
    if (it == m_fields.end()) {
        return;
    }
    std::string text = format(it->second);
    m_env.display.SetText(m_id, control, text);
    it->second.shown = std::move(text);
}

void Window::refuse(int control, const std::string& why) {
    // The focus first: the hint shown beside a refused field goes when the focus moves.
    m_env.display.SetFocus(m_id, control);
    m_env.display.SetRefusal(m_id, control, why);
    m_env.display.SetState(m_id, control, State::Refused, true);
}

bool Window::Accept(const Event& event) {
    auto it = m_fields.find(event.control);
    if (event.kind != EventKind::Accepted || it == m_fields.end()) {
        return true;
    }
    Field& field = it->second;
    if (!field.picture) {
        return true;
    }
    // An untouched number accepted as the window shows it keeps the value it holds: its picture
    // may show less (a time without its seconds), and Enter must not cut it. Typed text is read
    // as typed, even when it ends as it was shown.
    if (!field.binding.IsText() && event.value != kTyped && event.text == format(field)) {
        m_env.display.SetState(m_id, event.control, State::Refused, false);
        Redisplay(event.control);
        return true;
    }
    rt::ReadResult read = field.picture->Read(event.text, m_env.clock);
    if (!read.accepted) {
        refuse(event.control, read.why);
        return false;
    }
    if (field.binding.IsText()) {
        field.binding.SetText(read.text);
    } else if (field.picture->Kind() == rt::PictureKind::Text) {
        static const rt::Picture number = *rt::Picture::Parse("n-14");
        rt::ReadResult asNumber = number.Read(read.text, m_env.clock);
        if (!asNumber.accepted || !fitsInt32(asNumber.number)) {
            refuse(event.control, {});
            return false;
        }
        field.binding.SetNumber(asNumber.number);
    } else {
        field.binding.SetNumber(read.number);
    }
    m_env.display.SetState(m_id, event.control, State::Refused, false);
    // Show the value as the picture gives it back ("4/24/11" becomes the regional form).
    Redisplay(event.control);
    return true;
}

std::optional<rt::Decimal> Window::stepped(const Field& field, EventKind kind) const {
    const rt::Decimal value = field.binding.GetNumber();
    if (field.picture && field.picture->Kind() == rt::PictureKind::Date &&
        value == rt::Decimal::FromInt(0)) {
        // A blank date steps to today, not to the first day of the calendar.
        return rt::Decimal::FromInt(m_env.clock.Now().date);
    }
    const rt::Decimal next = value + rt::Decimal::FromInt(kind == EventKind::SpinUp ? 1 : -1);
    if ((field.picture && !field.picture->Shows(next)) ||
        (field.picture && field.picture->Kind() == rt::PictureKind::Date &&
         next == rt::Decimal::FromInt(0))) {
        return std::nullopt;  // nor through day 0, which is no date
    }
    return next;
}

bool Window::completesTyping(const Event& event) const {
    // Escape, where the window takes it, leaves as closing does.
    if (event.kind == EventKind::CloseWindow ||
        (event.kind == EventKind::AlertKey && event.value == kKeyEscape)) {
        return true;
    }
    return event.kind == EventKind::Accepted && event.control != 0 &&
           m_fields.find(event.control) == m_fields.end();
}

// The focused field's text when it differs from what the window last showed there, as the
// Accepted event that leaving the field would have given.
std::optional<Event> Window::pendingTyping() {
    FocusedText focused = m_env.display.Focused(m_id);
    auto it = m_fields.find(focused.control);
    const disp::Control* c = ControlByNumber(m_description, focused.control);
    if (it == m_fields.end() || !c || c->output ||
        (c->kind != ControlKind::Entry && c->kind != ControlKind::SpinBox)) {
        return std::nullopt;
    }
    if (focused.text == it->second.shown) {
        return std::nullopt;
    }
    return Event{m_id, EventKind::Accepted, focused.control, kTyped, std::move(focused.text)};
}

Event Window::Take() {
    for (;;) {
        if (m_held) {
            Event held = std::move(*m_held);
            m_held.reset();
            return held;
        }
        Event event = m_queue.Take(m_id);
        if (completesTyping(event)) {
            if (std::optional<Event> typed = pendingTyping()) {
                if (!Accept(*typed)) {
                    // What cannot be kept is no reason to keep the window open.
                    const disp::Control* c = ControlByNumber(m_description, event.control);
                    if (event.kind == EventKind::CloseWindow ||
                        (c && c->action == StandardAction::Close)) {
                        return event;
                    }
                    continue;  // the press waits for a text the field takes
                }
                m_held = std::move(event);
                return *typed;
            }
        }
        if (event.kind == EventKind::Accepted && !Accept(event)) {
            continue;
        }
        if (event.kind == EventKind::SpinUp || event.kind == EventKind::SpinDown) {
            auto it = m_fields.find(event.control);
            if (it != m_fields.end() && !it->second.binding.IsText()) {
                if (m_env.display.Text(m_id, event.control) != it->second.shown) {
                    continue;  // the field still holds text it refused: no step from elsewhere
                }
                const std::optional<rt::Decimal> next = stepped(it->second, event.kind);
                if (!next) {
                    continue;  // the arrows stop where the picture can show no more
                }
                it->second.binding.SetNumber(*next);
                Redisplay(event.control);
            }
            event.kind = EventKind::Accepted;
        }
        return event;
    }
}

void Window::Post(Event event) {
    // Overwrites whatever window the caller set, because Take asks the queue for this id.
    event.window = m_id;
    m_queue.Post(std::move(event));
}

void Window::SetCaption(const std::string& caption) {
    // Control 0 addresses the window itself, here and in Caption and SetBusy.
    m_env.display.SetText(m_id, 0, caption);
}

std::string Window::Caption() {
    return m_env.display.Text(m_id, 0);
}

void Window::SetText(int control, const std::string& text) {
    m_env.display.SetText(m_id, control, text);
}

void Window::SetStatusText(int section, const std::string& text) {
    m_env.display.SetStatusText(m_id, section, text);
}

void Window::SetEnabled(int control, bool on) {
    m_env.display.SetState(m_id, control, State::Enabled, on);
}

void Window::SetHidden(int control, bool on) {
    m_env.display.SetState(m_id, control, State::Hidden, on);
}

void Window::SetReadOnly(int control, bool on) {
    m_env.display.SetState(m_id, control, State::ReadOnly, on);
}

void Window::SetFocus(int control) {
    // A prompt or a display-only control hands the focus on to the next control that takes it.
    const auto all = NumberControls(m_description);
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (all[i].number != control) {
            continue;
        }
        // The search starts at the control itself and ends at the first number that is not
        // positive. If 3 is a prompt and 4 an entry, SetFocus(3) focuses 4.
        for (std::size_t j = i; j < all.size() && all[j].number > 0; ++j) {
            if (TakesFocus(*all[j].control)) {
                m_env.display.SetFocus(m_id, all[j].number);
                return;
            }
        }
        break;
    }
    // Reached when the control is not in the description or no later one takes the focus; the
    // display then gets the number as given.
    m_env.display.SetFocus(m_id, control);
}

void Window::SetBusy(bool on) {
    m_env.display.SetState(m_id, 0, State::Busy, on);
}

int Window::Focus() {
    return m_env.display.GetProperty(m_id, Property::Focus);
}

int Window::Get(Property property) {
    return m_env.display.GetProperty(m_id, property);
}

void Window::Set(Property property, int value) {
    m_env.display.SetProperty(m_id, property, value);
}

Placement Window::GetPlacement() {
    return m_env.display.GetPlacement(m_id);
}

void Window::SetPlacement(const Placement& placement) {
    m_env.display.SetPlacement(m_id, placement);
}

}  // namespace disp
