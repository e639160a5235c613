#pragma once
// The browse manager: a list control showing one page of a file in the order of a key, with
// sort orders, scroll-bar steps, step locators, action buttons, keys and a popup menu.
//
// It never holds more than the page on screen: every move reads the next page through its
// BrowseView (keyset reads from a row's position), so a file of a million records costs what a
// file of thirty costs. The list control shows exactly the rows it is given; the scroll bar is
// the manager's own: 100 thumb positions mapped to key values by the current order's step.
// A browse manager is used by its window's thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/classes/error_manager.h"
#include "platform/classes/file_result.h"
#include "platform/classes/window_manager.h"

namespace classes {

// A key value as the steps and locators see it.
struct KeyValue {
    bool numeric = false;
    std::int64_t number = 0;
    std::string text;  // for text keys the key's bytes, whose byte order is the order's
};

// The view over a file that the browse reads through. Reads fill `rows` in key order; their
// results are the file manager's.
class BrowseView {
public:
    virtual ~BrowseView() = default;
    virtual void SetOrder(int key) = 0;  // the file's key number, 1-based
    virtual KeyValue KeyOf(const std::string& record) = 0;
    virtual std::string PositionOf(const std::string& record) = 0;  // under the current order

    // n rows as the store reads a page (First, Last; After, Before and From a row's
    // `position`). Done also when no row is there: only a failed read is not.
    [[nodiscard]] virtual FileResult Read(store::PageFrom from, const std::string& position, int n,
                                          std::vector<store::Row>& rows) = 0;
    [[nodiscard]] virtual FileResult ReadAtKey(const KeyValue& key, int n,
                                               std::vector<store::Row>& rows) = 0;
    // The key values of the current text order whose text begins with `typed`, compared as
    // the order compares letters: from.text <= value < to.text.
    virtual void TypedRange(const std::string& typed, KeyValue& from, KeyValue& to) = 0;
    // Whether `letter` (one typed letter) carries an accent of its own, and whether the text of
    // `record` under the current order begins with that very letter, case aside. A view whose
    // order tells no accents apart answers false to both.
    virtual bool AccentedLetter(const std::string& /*letter*/) { return false; }
    virtual bool BeginsWithLetter(const std::string& /*record*/, const std::string& /*letter*/) {
        return false;
    }
    // The lowest and highest key values of the current order; NotFound when the file is empty.
    [[nodiscard]] virtual FileResult Bounds(KeyValue& low, KeyValue& high) = 0;
    // About `count` key values of the current text order, sorted, spread over the file as its
    // records are (every key when the file holds fewer); empty when it has none to give.
    virtual std::vector<std::string> SampleKeys(int /*count*/) { return {}; }

    // Reads the record at `position` into the file's record buffer and watches it, so a later
    // write detects a change made meanwhile by another process. NotFound when it is gone; the
    // driver's error text is left in the error manager's status.
    [[nodiscard]] virtual FileResult Reget(const std::string& position) = 0;
    // After a Reget: Done when the record read again is `shown`, every field; Changed when
    // another station changed it since it was listed (the error manager's status says so).
    [[nodiscard]] virtual FileResult SameAsShown(const std::string& shown) {
        return Buffer() == shown ? FileResult::Done : FileResult::Changed;
    }
    // Whether another station committed to the file since the last look; reads no record.
    virtual bool Changed() { return false; }
    // The stored record of the same identity (primary key) as `record`, into `now`; NotFound
    // when it is gone. Leaves the file's record buffer and its watch alone.
    [[nodiscard]] virtual FileResult Current(const std::string& /*record*/, std::string& /*now*/) {
        return FileResult::NotFound;
    }
    // Auto-numbers a new record into the buffer (Failed: abandoned).
    [[nodiscard]] virtual FileResult Prime() = 0;
    virtual std::string Buffer() = 0;

    // Whether the file's open was refused; Reopen tries it again (`report`: the refusal is
    // shown; otherwise only a new kind of refusal is). Done once the file is open.
    virtual bool OpenFailed() { return false; }
    [[nodiscard]] virtual FileResult Reopen(bool /*report*/) { return FileResult::Done; }
    // Why the file takes no writes here (a read-only file, folder or role); empty when it does.
    virtual std::string WriteRefusal() { return {}; }
    // Whether that refusal may pass (a full disk); RetryWrite tries once, quietly, to take
    // writes again (Done once they are taken).
    virtual bool WriteMayReturn() { return false; }
    [[nodiscard]] virtual FileResult RetryWrite() { return FileResult::Failed; }
};

// Maps the 100 thumb positions to key values and back.
class Step {
public:
    virtual ~Step() = default;
    virtual void Init(const KeyValue& low, const KeyValue& high) = 0;
    // Sorted key values spread over the file as its records are, when the view has them.
    virtual void Sample(const std::vector<std::string>& /*sorted*/) {}
    virtual KeyValue ValueAt(int thumb) const = 0;  // 0..100
    virtual int ThumbOf(const KeyValue& value) const = 0;
};

// Proportional to a number between the lowest and the highest key.
class LongStep : public Step {
public:
    void Init(const KeyValue& low, const KeyValue& high) override;
    KeyValue ValueAt(int thumb) const override;
    int ThumbOf(const KeyValue& value) const override;

private:
    std::int64_t m_low = 0, m_high = 0;
};

// Letters only, case ignored: 100 sample values spread evenly between the first and the last key
// of the file after their common leading bytes, computed when the browse resets. The keys are
// the order's own bytes (a collation's sort key ranks every alphabet's letters), so every name
// falls between the two ends and the thumb never goes back as the list goes on.
//
// Given a sample of the file's keys, the thumb goes by rank instead: thumb t stands at the
// sample's t-th percentile, so a drag to x % lands near x % of the list in every script.
class StringStep : public Step {
public:
    void Init(const KeyValue& low, const KeyValue& high) override;
    void Sample(const std::vector<std::string>& sorted) override;
    KeyValue ValueAt(int thumb) const override;
    int ThumbOf(const KeyValue& value) const override;
    const std::vector<std::string>& Samples() const { return m_samples; }

private:
    std::vector<std::string> m_samples;  // 101 values, thumb 0..100
};

class BrowseManager : public WindowComponent {
public:
    BrowseManager();
    ~BrowseManager() override;

    // Set-up with the list control, the view and the window manager that runs the form.
    void Init(int listControl, BrowseView& view, WindowManager& manager);
    void SetSelectButton(int control, bool hide);
    void SetViewButton(int control) { m_buttons[kView] = control; }
    void SetInsertButton(int control) { m_buttons[kInsert] = control; }
    void SetChangeButton(int control) { m_buttons[kChange] = control; }
    void SetDeleteButton(int control) { m_buttons[kDelete] = control; }
    void SetUpdateProcedure(int procedure) { m_updateProcedure = procedure; }
    void SetPopup(bool on) { m_popup = on; }
    void SetActionKeys(bool on) { m_actionKeys = on; }
    // Follows other stations: at every tick of the window's timer (given this period in
    // hundredths of a second when it has none, or a longer one) the list is read again when the
    // file changed. 0: only a later gain of focus reads it again.
    void SetFollow(int hundredths) { m_follow = hundredths; }
    // Each column's cell text, from the row's record (the row fields bound to the file's).
    void AddColumn(std::function<std::string(const std::string& record)> cell);

    // Sort orders, numbered 1, 2, ... in the order added; `key` is the file's key number.
    // A locator (a step locator without an entry control) is part of every order.
    int AddSortOrder(int key, std::unique_ptr<Step> step);

    // Picks the order for the current state of the window; the platform's keeps the current one.
    // Both give 1 when they switched the order, 0 when it stays.
    [[nodiscard]] virtual int ChooseOrder(bool force);
    [[nodiscard]] int SetSort(int order,
                              bool force);  // switch and re-read around the highlighted row
    int CurrentOrder() const { return m_order; }

    // WindowComponent.
    Flow TakeEvent(WindowManager& manager, const disp::Event& event) override;
    void Reset(bool force) override;
    // A later gain of focus: the list is read again, whatever the file says.
    void Refresh() override;
    void SetAlerts(WindowManager& manager) override;
    void Kill() override;

    // State, for the window's procedure and tests.
    const std::vector<store::Row>& Rows() const { return m_rows; }
    int Selected() const { return m_selected; }
    int Thumb() const { return m_thumb; }

    // Reads the first page of the current order (opening, and when nothing else is known).
    void ResetFromTop();
    // Reads the page again around the highlighted person, wherever the person now stands; when
    // the person is gone, around the nearest row. The focus stays where it is.
    void Follow();
    // The actions of the buttons: the form runs on the highlighted record, read again.
    void Ask(int request);

private:
    enum Action { kSelect, kView, kInsert, kChange, kDelete, kActions };

    int pageRows();
    void rescale();
    void show();
    void showLast();
    void showAround(const std::string& position, int index);
    void showFrom(std::vector<store::Row> rows);
    void refreshFromCurrent();
    // The highlighted person read again for an action on it; false (said) when the list no
    // longer shows what the file holds.
    bool regetHighlighted(int request);
    // After a refused open: the file opened again, and the list filled, before anything acts
    // on it; false when it is still refused (said when `report`).
    bool fileReady(bool report);
    void retryTimer(bool on);
    void fitPage();
    void scrollDown(int n);
    void scrollUp(int n);
    void locate(const std::string& typed);
    void locateText(const std::string& typed, bool stepFirst);
    bool locateAccented(const std::string& typed, const KeyValue& from, const KeyValue& to);
    std::int64_t nowHundredths() const;
    void drag(int thumb);
    void updateButtons();
    bool actionEnabled(Action a) const;
    void popup(int row);
    Flow pressAction(Action a);
    Action actionOfButton(int control) const;

    int m_list = 0;
    BrowseView* m_view = nullptr;
    WindowManager* m_manager = nullptr;
    int m_buttons[kActions] = {0, 0, 0, 0, 0};
    bool m_hideSelect = false;
    int m_updateProcedure = 1;
    bool m_popup = false;
    bool m_actionKeys = false;
    int m_follow = 0;
    std::vector<std::function<std::string(const std::string&)>> m_columns;

    struct Order {
        int key;
        std::unique_ptr<Step> step;
    };
    std::vector<Order> m_orders;
    int m_order = 0;  // 1-based; 0 before the first reset

    std::vector<store::Row> m_rows;
    int m_selected = -1;
    int m_thumb = 0;
    bool m_started = false;
    std::string m_writeRefusal;  // shown in the write buttons' tips while they are greyed
    bool m_retrying = false;     // the window's timer tries a refused open or write again
    int m_timerBefore = 0;       // the window's timer period before
    // The search typed so far, and when its last key came (hundredths of a second).
    std::string m_typed;
    std::int64_t m_typedAt = 0;
};

}  // namespace classes
