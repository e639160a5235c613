#include "platform/classes/browse_manager.h"

#include <algorithm>
#include <string>

#include "platform/display/keys.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/letters.h"
#include "platform/runtime/translation.h"

namespace classes {
namespace {

constexpr int kThumbMax = 100;
// Keys sampled for a text order's thumb: enough for a percentile each, few enough to read in
// milliseconds.
constexpr int kThumbSample = 400;

// How often the window's timer tries a refused open again, in hundredths of a second.
constexpr int kRetryPeriod = 200;

// The scale reads this many bytes of a key after the prefix that the first and the last key
// share, as the digits of a number in base 256: byte order is the key order, so the number
// never falls as the key grows.
constexpr int kScaleDigits = 6;

std::int64_t scaleValue(const std::string& key, std::size_t from) {
    std::int64_t v = 0;
    for (int i = 0; i < kScaleDigits; ++i) {
        const std::size_t at = from + static_cast<std::size_t>(i);
        v = v * 256 + (at < key.size() ? static_cast<unsigned char>(key[at]) : 0);
    }
    return v;
}

std::string scaleText(std::int64_t v) {
    std::string out(kScaleDigits, '\0');
    for (int i = kScaleDigits - 1; i >= 0; --i) {
        out[static_cast<std::size_t>(i)] = static_cast<char>(v % 256);
        v /= 256;
    }
    while (!out.empty() && out.back() == '\0') {
        out.pop_back();
    }
    return out;
}

}  // namespace

void LongStep::Init(const KeyValue& low, const KeyValue& high) {
    m_low = low.number;
    m_high = std::max(high.number, low.number);
}

KeyValue LongStep::ValueAt(int thumb) const {
    KeyValue v;
    v.numeric = true;
    v.number = m_low + (m_high - m_low) * std::clamp(thumb, 0, kThumbMax) / kThumbMax;
    return v;
}

int LongStep::ThumbOf(const KeyValue& value) const {
    if (m_high <= m_low) {
        return 0;
    }
    std::int64_t n = std::clamp(value.number, m_low, m_high);
    return static_cast<int>((n - m_low) * kThumbMax / (m_high - m_low));
}

void StringStep::Init(const KeyValue& low, const KeyValue& high) {
    // Spread the samples over what tells the first and the last text apart.
    std::size_t common = 0;
    while (common < low.text.size() && common < high.text.size() &&
           low.text[common] == high.text[common]) {
        ++common;
    }
    const std::string prefix = low.text.substr(0, common);
    const std::int64_t a = scaleValue(low.text, common);
    const std::int64_t b = std::max(a, scaleValue(high.text, common));
    m_samples.clear();
    // Rounded up: a key at or after sample t is placed at t or later, one before it earlier,
    // so dragging to t goes to the first name that the thumb shows at t.
    for (int i = 0; i <= kThumbMax; ++i) {
        m_samples.push_back(prefix + scaleText(a + ((b - a) * i + kThumbMax - 1) / kThumbMax));
    }
    m_samples.front() = low.text;
    if (b == a) {
        m_samples.assign(kThumbMax + 1, low.text);
    }
}

void StringStep::Sample(const std::vector<std::string>& sorted) {
    // Too few to tell ranks apart: the spread between the ends serves.
    if (sorted.size() < 2 || m_samples.size() != kThumbMax + 1) {
        return;
    }
    const std::size_t last = sorted.size() - 1;
    for (int t = 1; t < kThumbMax; ++t) {
        const std::size_t at = static_cast<std::size_t>(t) * last / kThumbMax;
        m_samples[static_cast<std::size_t>(t)] = sorted[at];
    }
    // The ends stay the file's own; the order of the samples never falls.
    for (int t = 1; t <= kThumbMax; ++t) {
        auto& v = m_samples[static_cast<std::size_t>(t)];
        v = std::max(v, m_samples[static_cast<std::size_t>(t - 1)]);
    }
}

KeyValue StringStep::ValueAt(int thumb) const {
    KeyValue v;
    if (!m_samples.empty()) {
        v.text = m_samples[static_cast<std::size_t>(std::clamp(thumb, 0, kThumbMax))];
    }
    return v;
}

int StringStep::ThumbOf(const KeyValue& value) const {
    if (m_samples.empty()) {
        return 0;
    }
    if (value.text >= m_samples.back()) {
        return kThumbMax;
    }
    // The first thumb position of the last sample at or before the value: where a drag to it
    // lands again.
    auto it = std::upper_bound(m_samples.begin(), m_samples.end(), value.text);
    if (it != m_samples.begin()) {
        it = std::lower_bound(m_samples.begin(), it, *(it - 1));
    }
    return std::clamp(static_cast<int>(it - m_samples.begin()), 0, kThumbMax);
}

BrowseManager::BrowseManager() = default;
BrowseManager::~BrowseManager() = default;

void BrowseManager::Init(int listControl, BrowseView& view, WindowManager& manager) {
    m_list = listControl;
    m_view = &view;
    m_manager = &manager;
}

void BrowseManager::SetSelectButton(int control, bool hide) {
    m_buttons[kSelect] = control;
    m_hideSelect = hide;
}

void BrowseManager::AddColumn(std::function<std::string(const std::string&)> cell) {
    m_columns.push_back(std::move(cell));
}

int BrowseManager::AddSortOrder(int key, std::unique_ptr<Step> step) {
    m_orders.push_back({key, std::move(step)});
    return static_cast<int>(m_orders.size());
}

int BrowseManager::ChooseOrder(bool force) {
    return SetSort(m_order == 0 ? 1 : m_order, force);
}

int BrowseManager::SetSort(int order, bool force) {
    if (order < 1 || order > static_cast<int>(m_orders.size())) {
        return 0;
    }
    if (order == m_order && !force && m_started) {
        return 0;
    }
    std::string highlighted;
    if (m_selected >= 0 && m_selected < static_cast<int>(m_rows.size())) {
        highlighted = m_rows[static_cast<std::size_t>(m_selected)].record;
    }
    m_order = order;
    m_view->SetOrder(m_orders[static_cast<std::size_t>(order - 1)].key);
    rescale();
    m_started = true;
    if (highlighted.empty()) {
        ResetFromTop();
    } else {
        showAround(m_view->PositionOf(highlighted), std::max(m_selected, 0));
    }
    return 1;
}

// The scale spans the first and the last key of the current order; an empty file, or one that
// cannot be read now, keeps the scale it had.
void BrowseManager::rescale() {
    KeyValue low, high;
    if (m_order > 0 && m_view->Bounds(low, high) == FileResult::Done) {
        Step& step = *m_orders[static_cast<std::size_t>(m_order - 1)].step;
        step.Init(low, high);
        if (!low.numeric) {
            step.Sample(m_view->SampleKeys(kThumbSample));
        }
    }
}

void BrowseManager::Reset(bool force) {
    // Whether the order changed is of no interest here: either way the list shows it.
    (void)ChooseOrder(force);
    if (m_follow > 0) {
        disp::Window& w = m_manager->window();
        const int period = w.Get(disp::Property::TimerPeriod);
        if (period <= 0 || period > m_follow) {
            w.Set(disp::Property::TimerPeriod, m_follow);
        }
    }
    if (m_view->OpenFailed()) {
        retryTimer(true);
    }
}

bool BrowseManager::fileReady(bool report) {
    if (!m_view->OpenFailed()) {
        return true;
    }
    if (m_view->Reopen(report) != FileResult::Done) {
        retryTimer(true);
        return false;
    }
    retryTimer(false);
    rescale();
    ResetFromTop();
    return true;
}

void BrowseManager::retryTimer(bool on) {
    if (on == m_retrying) {
        return;
    }
    disp::Window& w = m_manager->window();
    if (on) {
        m_timerBefore = w.Get(disp::Property::TimerPeriod);
        w.Set(disp::Property::TimerPeriod,
              m_timerBefore > 0 ? std::min(m_timerBefore, kRetryPeriod) : kRetryPeriod);
    } else {
        w.Set(disp::Property::TimerPeriod, m_timerBefore);
    }
    m_retrying = on;
}

void BrowseManager::Refresh() {
    Follow();
}

void BrowseManager::Follow() {
    if (m_order == 0) {
        return;
    }
    rescale();
    if (m_selected < 0 || m_selected >= static_cast<int>(m_rows.size())) {
        ResetFromTop();
        return;
    }
    const store::Row& row = m_rows[static_cast<std::size_t>(m_selected)];
    std::string now;
    const FileResult found = m_view->Current(row.record, now);
    if (found == FileResult::Done) {
        showAround(m_view->PositionOf(now), m_selected);
    } else if (found == FileResult::NotFound) {
        // Where the person stood: the row at or after that place is the nearest.
        const std::string position = row.position;
        showAround(position, m_selected);
    }
}

int BrowseManager::pageRows() {
    disp::Window& w = m_manager->window();
    return std::max(1, w.display().ListPageRows(w.Id(), m_list));
}

void BrowseManager::show() {
    if (m_rows.empty()) {
        m_selected = -1;
    } else {
        m_selected = std::clamp(m_selected, 0, static_cast<int>(m_rows.size()) - 1);
    }
    std::vector<std::vector<std::string>> cells;
    cells.reserve(m_rows.size());
    for (const store::Row& row : m_rows) {
        std::vector<std::string> line;
        line.reserve(m_columns.size());
        for (const auto& cell : m_columns) {
            line.push_back(cell(row.record));
        }
        cells.push_back(std::move(line));
    }
    disp::Window& w = m_manager->window();
    w.display().SetListRows(w.Id(), m_list, cells, m_selected);
    if (m_order > 0 && m_selected >= 0) {
        const Step& step = *m_orders[static_cast<std::size_t>(m_order - 1)].step;
        m_thumb = step.ThumbOf(m_view->KeyOf(m_rows[static_cast<std::size_t>(m_selected)].record));
    } else {
        m_thumb = 0;
    }
    w.display().SetScrollThumb(w.Id(), m_list, m_thumb);
    updateButtons();
}

// A read that fails leaves the list as it was (the file manager has said what there is to say):
// an error is not an empty file, nor the end of one.
void BrowseManager::ResetFromTop() {
    std::vector<store::Row> rows;
    if (m_view->Read(store::PageFrom::First, {}, pageRows(), rows) == FileResult::Done) {
        m_rows = std::move(rows);
        m_selected = 0;
    }
    show();
}

// Shows the row at `position` (or where it would be) at about `index` on the page.
void BrowseManager::showAround(const std::string& position, int index) {
    const int page = pageRows();
    index = std::clamp(index, 0, page - 1);
    std::vector<store::Row> before, after;
    if (m_view->Read(store::PageFrom::Before, position, index, before) != FileResult::Done ||
        m_view->Read(store::PageFrom::From, position, page - static_cast<int>(before.size()),
                     after) != FileResult::Done) {
        show();
        return;
    }
    // Short of a page: rows before the first one fill it, when the file has them.
    const int missing = page - static_cast<int>(before.size() + after.size());
    const std::vector<store::Row>& first = before.empty() ? after : before;
    if (missing > 0 && !first.empty()) {
        std::vector<store::Row> more;
        if (m_view->Read(store::PageFrom::Before, first.front().position, missing, more) !=
            FileResult::Done) {
            show();
            return;
        }
        before.insert(before.begin(), more.begin(), more.end());
    }
    m_selected = static_cast<int>(before.size());
    m_rows = std::move(before);
    m_rows.insert(m_rows.end(), after.begin(), after.end());
    if (m_rows.empty()) {
        ResetFromTop();
        return;
    }
    if (m_selected >= static_cast<int>(m_rows.size())) {
        m_selected = static_cast<int>(m_rows.size()) - 1;
    }
    show();
}

void BrowseManager::refreshFromCurrent() {
    if (m_rows.empty()) {
        ResetFromTop();
        return;
    }
    const int keep = m_selected;
    const std::string first = m_rows.front().position;
    std::vector<store::Row> rows;
    if (m_view->Read(store::PageFrom::From, first, pageRows(), rows) != FileResult::Done) {
        show();
        return;
    }
    if (static_cast<int>(rows.size()) < pageRows()) {
        std::vector<store::Row> more;
        const std::string from = rows.empty() ? first : rows.front().position;
        if (m_view->Read(store::PageFrom::Before, from, pageRows() - static_cast<int>(rows.size()),
                         more) != FileResult::Done) {
            show();
            return;
        }
        rows.insert(rows.begin(), more.begin(), more.end());
    }
    m_rows = std::move(rows);
    m_selected = keep;
    show();
}

// After a resize: as many rows as the list's new height shows, the highlighted one kept.
void BrowseManager::fitPage() {
    if (m_order == 0 || m_rows.empty()) {
        return;
    }
    const auto page = static_cast<std::size_t>(pageRows());
    if (m_rows.size() > page) {
        const auto drop =
            static_cast<std::size_t>(std::max(0, m_selected - static_cast<int>(page) + 1));
        m_rows.erase(m_rows.begin(), m_rows.begin() + static_cast<std::ptrdiff_t>(drop));
        m_rows.resize(page);
        m_selected -= static_cast<int>(drop);
    } else if (m_rows.size() < page) {
        // A read that fails adds nothing: the list keeps the rows it has until the next move.
        const std::size_t had = m_rows.size();
        std::vector<store::Row> more;
        if (m_view->Read(store::PageFrom::After, m_rows.back().position,
                         static_cast<int>(page - m_rows.size()), more) == FileResult::Done) {
            m_rows.insert(m_rows.end(), more.begin(), more.end());
        }
        more.clear();
        if (m_rows.size() < page &&
            m_view->Read(store::PageFrom::Before, m_rows.front().position,
                         static_cast<int>(page - m_rows.size()), more) == FileResult::Done) {
            m_rows.insert(m_rows.begin(), more.begin(), more.end());
            m_selected += static_cast<int>(more.size());
        }
        if (m_rows.size() == had) {
            return;  // the file has no more rows to show
        }
    } else {
        return;
    }
    show();
}

void BrowseManager::scrollDown(int n) {
    if (m_rows.empty()) {
        return;
    }
    std::vector<store::Row> more;
    if (m_view->Read(store::PageFrom::After, m_rows.back().position, n, more) != FileResult::Done) {
        return;  // the highlight stays: nothing says the file ends here
    }
    if (more.empty()) {
        m_selected = static_cast<int>(m_rows.size()) - 1;
        show();
        return;
    }
    const int page = pageRows();
    m_rows.insert(m_rows.end(), more.begin(), more.end());
    const int drop = std::max(0, static_cast<int>(m_rows.size()) - page);
    m_rows.erase(m_rows.begin(), m_rows.begin() + drop);
    // A line step highlights the new last row; a page step keeps the place on the page.
    m_selected = n == 1 ? static_cast<int>(m_rows.size()) - 1 : m_selected;
    show();
}

void BrowseManager::scrollUp(int n) {
    if (m_rows.empty()) {
        return;
    }
    std::vector<store::Row> more;
    if (m_view->Read(store::PageFrom::Before, m_rows.front().position, n, more) !=
        FileResult::Done) {
        return;  // the highlight stays: nothing says the file begins here
    }
    if (more.empty()) {
        m_selected = 0;
        show();
        return;
    }
    const int page = pageRows();
    m_rows.insert(m_rows.begin(), more.begin(), more.end());
    if (static_cast<int>(m_rows.size()) > page) {
        m_rows.resize(static_cast<std::size_t>(page));
    }
    m_selected = n == 1 ? 0 : m_selected;
    show();
}

// Letters typed within this long of each other (hundredths of a second) search together.
constexpr std::int64_t kTypingPause = 100;
// Rows read at most, past the start of a typed range, for a name that begins with the very
// accented letter typed: the letter's names lie among those of its base letter.
constexpr int kAccentScanRows = 2000;

std::int64_t BrowseManager::nowHundredths() const {
    const rt::LocalNow now = m_manager->window().environment().clock.Now();
    return static_cast<std::int64_t>(now.date) * 8'640'000 + now.time;
}

// `typed` is all that one key press gave: a whole character, or several (an input method
// hands a word over at once), or a backspace ("\b"). Keys that follow within a second make
// one search; a pause starts a new one.
void BrowseManager::locate(const std::string& typed) {
    if (m_order == 0 || m_rows.empty() || typed.empty()) {
        return;
    }
    const std::int64_t now = nowHundredths();
    const bool goesOn = !m_typed.empty() && now - m_typedAt <= kTypingPause && now >= m_typedAt;
    m_typedAt = now;
    if (typed == "\b") {
        if (!goesOn) {
            m_typed.clear();
            return;
        }
        m_typed = std::string(rt::letters::WithoutLast(m_typed));
        if (m_typed.empty()) {
            return;
        }
    } else {
        m_typed = goesOn ? m_typed + typed : typed;
    }
    const bool numeric = m_view->KeyOf(m_rows.front().record).numeric;
    if (numeric) {
        // The digits typed so far as a number; anything else seeks to 0.
        KeyValue from;
        from.numeric = true;
        std::size_t digits = 0;
        while (digits < m_typed.size() && digits < 18 && m_typed[digits] >= '0' &&
               m_typed[digits] <= '9') {
            ++digits;
        }
        from.number = digits == 0 ? 0 : std::stoll(m_typed.substr(0, digits));
        std::vector<store::Row> rows;
        if (m_view->ReadAtKey(from, pageRows(), rows) != FileResult::Done) {
            return;
        }
        if (rows.empty()) {
            showLast();
        } else {
            showAround(rows.front().position, 0);
        }
        return;
    }
    // One letter, or the same letter again and again: step through the names it begins.
    // The same letter as the order compares letters: "s" and "S", "o" and "ö".
    const std::string_view first = rt::letters::First(m_typed);
    KeyValue firstFrom, firstTo, from, to;
    m_view->TypedRange(std::string(first), firstFrom, firstTo);
    bool repeated = true;
    for (std::string_view rest = m_typed; !rest.empty() && repeated;) {
        const std::string_view letter = rt::letters::First(rest);
        m_view->TypedRange(std::string(letter), from, to);
        repeated = from.text == firstFrom.text && to.text == firstTo.text;
        rest.remove_prefix(std::max<std::size_t>(letter.size(), 1));
    }
    if (repeated) {
        locateText(std::string(first),
                   rt::letters::Count(m_typed) > 1 || !m_view->AccentedLetter(std::string(first)));
    } else {
        locateText(m_typed, false);
    }
}

// Under a text order. `stepFirst`: one row down first, so that the same letter again goes to
// the next name it begins; otherwise the highlighted name stays when it begins with `typed`.
void BrowseManager::locateText(const std::string& typed, bool stepFirst) {
    KeyValue from, to;
    m_view->TypedRange(typed, from, to);
    auto beginsWithTyped = [&](const KeyValue& key) {
        return from.text <= key.text && key.text < to.text;
    };
    const std::string letter(rt::letters::First(typed));
    const bool accented = m_view->AccentedLetter(letter);
    if (stepFirst) {
        if (m_selected + 1 < static_cast<int>(m_rows.size())) {
            ++m_selected;
            show();
        } else {
            scrollDown(1);
        }
    }
    const std::string& current = m_rows[static_cast<std::size_t>(m_selected)].record;
    if (beginsWithTyped(m_view->KeyOf(current)) &&
        (stepFirst || !accented || m_view->BeginsWithLetter(current, letter))) {
        return;
    }
    if (!stepFirst && accented && locateAccented(letter, from, to)) {
        return;
    }
    std::vector<store::Row> rows;
    if (m_view->ReadAtKey(from, pageRows(), rows) != FileResult::Done) {
        return;
    }
    showFrom(std::move(rows));
}

// The rows read from a key value on: a whole page is shown as it is, its first row highlighted
// (no second read); a short one, near the end, is filled with the rows before it.
void BrowseManager::showFrom(std::vector<store::Row> rows) {
    if (rows.empty()) {
        showLast();
        return;
    }
    if (static_cast<int>(rows.size()) >= pageRows()) {
        m_rows = std::move(rows);
        m_selected = 0;
        show();
        return;
    }
    showAround(rows.front().position, 0);
}

// The first name in [from, to) that begins with the very accented `letter`, when the first
// rows of the range hold one.
bool BrowseManager::locateAccented(const std::string& letter, const KeyValue& from,
                                   const KeyValue& to) {
    const int page = std::max(pageRows(), 50);
    std::vector<store::Row> rows;
    if (m_view->ReadAtKey(from, page, rows) != FileResult::Done) {
        return false;
    }
    for (int read = 0; !rows.empty() && read < kAccentScanRows;) {
        for (const store::Row& row : rows) {
            if (!(m_view->KeyOf(row.record).text < to.text)) {
                return false;
            }
            if (m_view->BeginsWithLetter(row.record, letter)) {
                showAround(row.position, 0);
                return true;
            }
        }
        read += static_cast<int>(rows.size());
        const std::string last = rows.back().position;
        if (m_view->Read(store::PageFrom::After, last, page, rows) != FileResult::Done) {
            return false;
        }
    }
    return false;
}

// The last page, its last row highlighted.
void BrowseManager::showLast() {
    std::vector<store::Row> rows;
    if (m_view->Read(store::PageFrom::Last, {}, pageRows(), rows) == FileResult::Done) {
        m_rows = std::move(rows);
        m_selected = static_cast<int>(m_rows.size()) - 1;
    }
    show();
}

void BrowseManager::drag(int thumb) {
    if (m_order == 0) {
        return;
    }
    if (thumb <= 0) {
        ResetFromTop();
        return;
    }
    if (thumb >= kThumbMax) {
        showLast();
        return;
    }
    const KeyValue key = m_orders[static_cast<std::size_t>(m_order - 1)].step->ValueAt(thumb);
    std::vector<store::Row> rows;
    if (m_view->ReadAtKey(key, pageRows(), rows) != FileResult::Done) {
        return;
    }
    const bool found = !rows.empty();
    showFrom(std::move(rows));
    // The thumb stays where it was let go, as long as what it shows is what the list shows.
    if (found && !m_rows.empty() && m_thumb != thumb) {
        m_thumb = thumb;
        disp::Window& w = m_manager->window();
        w.display().SetScrollThumb(w.Id(), m_list, m_thumb);
    }
}

bool BrowseManager::actionEnabled(Action a) const {
    if (m_buttons[a] == 0) {
        return false;
    }
    switch (a) {
        case kInsert:
            return m_writeRefusal.empty();
        case kChange:
        case kDelete:
            return m_writeRefusal.empty() && !m_rows.empty();
        case kSelect:
            return !m_hideSelect && !m_rows.empty();
        default:
            return !m_rows.empty();
    }
}

void BrowseManager::updateButtons() {
    disp::Window& w = m_manager->window();
    if (std::string refusal = m_view->WriteRefusal(); refusal != m_writeRefusal) {
        // The greyed buttons say why in their tips.
        m_writeRefusal = std::move(refusal);
        const std::string tip =
            m_writeRefusal.empty()
                ? std::string()
                : rt::FillIn(rt::Translate(rt::kPlatformTexts,
                                           SUITE_TEXT("Platform", "Read-only here: %1")),
                             {m_writeRefusal});
        for (Action a : {kInsert, kChange, kDelete}) {
            if (m_buttons[a] != 0) {
                w.display().SetFieldRules(w.Id(), m_buttons[a], {0, tip});
            }
        }
    }
    if (!m_writeRefusal.empty() && m_view->WriteMayReturn()) {
        retryTimer(true);  // the buttons come back once there is room
    }
    for (int a = 0; a < kActions; ++a) {
        if (m_buttons[a] != 0) {
            w.SetEnabled(m_buttons[a], actionEnabled(static_cast<Action>(a)));
        }
    }
    if (m_buttons[kSelect] != 0 && m_hideSelect) {
        w.SetHidden(m_buttons[kSelect], true);
    }
}

BrowseManager::Action BrowseManager::actionOfButton(int control) const {
    for (int a = 0; a < kActions; ++a) {
        if (m_buttons[a] != 0 && m_buttons[a] == control) {
            return static_cast<Action>(a);
        }
    }
    return kActions;
}

Flow BrowseManager::pressAction(Action a) {
    if (a == kActions || !actionEnabled(a)) {
        return Flow::Cycle;
    }
    switch (a) {
        case kInsert:
            Ask(InsertRecord);
            break;
        case kChange:
            Ask(ChangeRecord);
            break;
        case kDelete:
            Ask(DeleteRecord);
            break;
        case kView:
            Ask(ViewRecord);
            break;
        case kSelect:
            break;
        default:
            break;
    }
    return Flow::Cycle;
}

bool BrowseManager::regetHighlighted(int request) {
    const store::Row& row = m_rows[static_cast<std::size_t>(m_selected)];
    FileResult got = m_view->Reget(row.position);
    // The person acted on must be the one shown: a number freed and given again, or a record
    // changed meanwhile, is not. An insert acts on no one listed.
    if (got == FileResult::Done && request != InsertRecord) {
        got = m_view->SameAsShown(row.record);
    }
    if (got == FileResult::Done) {
        return true;
    }
    ErrorManager& errors = m_manager->errors ? *m_manager->errors : GlobalErrors();
    // Gone or changed is another station's work; anything else (a server down, a lock held
    // past its wait) is the file's, and says so.
    errors.Throw(got == FileResult::NotFound || got == FileResult::Changed
                     ? Msg::RecordRetrievalError
                     : Msg::FileAccessError);
    return false;
}

void BrowseManager::Ask(int request) {
    if (!fileReady(true)) {
        return;
    }
    m_typed.clear();  // what was typed before the form is no part of a search after it
    const bool hasRow = m_selected >= 0 && m_selected < static_cast<int>(m_rows.size());
    if (!hasRow && request != InsertRecord) {
        return;
    }
    // Read the highlighted person again and watch it: the form works on what the file holds
    // now, and a later save notices a change made meanwhile by another process.
    m_manager->UpdateWindow();
    if (hasRow && !regetHighlighted(request)) {
        refreshFromCurrent();
        return;
    }
    if (request == InsertRecord && m_view->Prime() != FileResult::Done) {
        return;
    }
    int response;
    do {
        if (m_manager->navigationRequest) {
            *m_manager->navigationRequest = 0;
        }
        response = m_manager->RunUpdate(m_updateProcedure, request);
    } while (m_manager->navigationRequest && *m_manager->navigationRequest != 0);

    // The file may have grown or shrunk: the scale follows it.
    rescale();
    Reset(false);
    if (response == RequestCompleted && (request == InsertRecord || request == ChangeRecord)) {
        showAround(m_view->PositionOf(m_view->Buffer()), std::max(m_selected, 0));
    } else if (response == RequestCompleted && request == DeleteRecord && hasRow) {
        const int at = m_selected;
        m_rows.erase(m_rows.begin() + at);
        m_selected = at;
        refreshFromCurrent();
    } else {
        refreshFromCurrent();
    }
    m_manager->window().SetFocus(m_list);
}

void BrowseManager::popup(int row) {
    if (row >= 0 && row < static_cast<int>(m_rows.size())) {
        m_selected = row;
        show();
    }
    disp::Window& w = m_manager->window();
    const Action order[] = {kInsert, kChange, kDelete, kView};
    std::vector<disp::PopupItem> items;
    std::vector<Action> actions;
    for (Action a : order) {
        if (m_buttons[a] == 0) {
            continue;
        }
        const disp::Control* c = disp::ControlByNumber(w.Description(), m_buttons[a]);
        items.push_back(
            {c ? c->text : std::string(), c ? c->icon : std::string(), actionEnabled(a)});
        actions.push_back(a);
    }
    const int chosen = w.display().Popup(w.Id(), items);
    if (chosen >= 0 && chosen < static_cast<int>(actions.size())) {
        pressAction(actions[static_cast<std::size_t>(chosen)]);
    }
}

Flow BrowseManager::TakeEvent(WindowManager&, const disp::Event& event) {
    using disp::EventKind;
    if (event.kind == EventKind::Accepted) {
        const Action a = actionOfButton(event.control);
        return a == kActions ? Flow::Continue : pressAction(a);
    }
    if (event.kind == EventKind::Timer) {
        // A refused open, or writes refused for want of room, are tried again; an open list
        // follows what other stations committed.
        if (m_retrying && m_view->OpenFailed()) {
            (void)fileReady(false);
        } else if (m_retrying && m_view->RetryWrite() == FileResult::Done) {
            updateButtons();
        }
        if (m_retrying && !m_view->OpenFailed() && !m_view->WriteMayReturn()) {
            retryTimer(false);
        }
        if (!m_view->OpenFailed() && m_follow > 0 && m_started && m_view->Changed()) {
            Follow();
        }
        return Flow::Continue;
    }
    if (event.kind == EventKind::TabChanged) {
        m_typed.clear();
        if (fileReady(true)) {
            Reset(false);
        }
        return Flow::Continue;
    }
    if (event.kind == EventKind::Resized) {
        fitPage();
        return Flow::Continue;
    }
    if (event.kind == EventKind::AlertKey && m_actionKeys) {
        switch (event.value) {
            case disp::kKeyInsert:
                return pressAction(kInsert);
            case disp::kKeyDelete:
                return pressAction(kDelete);
            case disp::kCtrlEnter:
            case disp::kKeyEnter:
                return pressAction(kChange);
            case disp::kShiftEnter:
                return pressAction(kView);
            default:
                return Flow::Continue;
        }
    }
    if (event.control != m_list) {
        return Flow::Continue;
    }
    if (event.kind != EventKind::Locate) {
        m_typed.clear();  // a move of another kind ends the search being typed
    }
    switch (event.kind) {
        case EventKind::ScrollDown:
        case EventKind::ScrollUp:
        case EventKind::PageDown:
        case EventKind::PageUp:
        case EventKind::ScrollTop:
        case EventKind::ScrollBottom:
        case EventKind::ScrollDrag:
        case EventKind::Locate:
            // A move in a list that a refused open left empty tries the open again first.
            if (!fileReady(true)) {
                return Flow::Cycle;
            }
            break;
        default:
            break;
    }
    switch (event.kind) {
        case EventKind::NewSelection:
            if (event.value >= 0 && event.value < static_cast<int>(m_rows.size()) &&
                event.value != m_selected) {
                m_selected = event.value;
                show();
            }
            return Flow::Cycle;
        case EventKind::ScrollDown:
            scrollDown(1);
            return Flow::Cycle;
        case EventKind::ScrollUp:
            scrollUp(1);
            return Flow::Cycle;
        case EventKind::PageDown:
            scrollDown(pageRows());
            return Flow::Cycle;
        case EventKind::PageUp:
            scrollUp(pageRows());
            return Flow::Cycle;
        case EventKind::ScrollTop:
            ResetFromTop();
            return Flow::Cycle;
        case EventKind::ScrollBottom:
            drag(kThumbMax);
            return Flow::Cycle;
        case EventKind::ScrollDrag:
            drag(event.value);
            return Flow::Cycle;
        case EventKind::Locate:
            locate(event.text);
            return Flow::Cycle;
        case EventKind::DoubleClick:
            if (event.value >= 0 && event.value < static_cast<int>(m_rows.size())) {
                m_selected = event.value;
            }
            return pressAction(kChange);
        case EventKind::ContextMenu:
            if (m_popup) {
                popup(event.value);
            }
            return Flow::Cycle;
        default:
            return Flow::Continue;
    }
}

void BrowseManager::SetAlerts(WindowManager& manager) {
    if (!m_actionKeys) {
        return;
    }
    for (int key : {disp::kKeyInsert, disp::kKeyDelete, disp::kCtrlEnter, disp::kShiftEnter,
                    disp::kKeyEnter}) {
        manager.AddAlertKey(key);
    }
}

void BrowseManager::Kill() {
    m_rows.clear();
    m_selected = -1;
    m_started = false;
}

}  // namespace classes
