// The driver's side of message boxes and popups: reading them and answering for a person.

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "platform/display/test/test_driver.h"

namespace disp {

// Copies the boxes still without an answer, in the order m_messages holds them. The result is a
// snapshot: answering a box later does not change it.
std::vector<ShownMessage> TestDriver::PendingMessages() {
    std::lock_guard guard(m_display.m_lock);
    std::vector<ShownMessage> out;
    for (const ShownMessage& box : m_display.m_messages) {
        if (!box.answered) {
            out.push_back(box);
        }
    }
    return out;
}

// Answering marks a box and does not remove it, so answered boxes come back here too, each with
// its answer.
std::vector<ShownMessage> TestDriver::Messages() {
    std::lock_guard guard(m_display.m_lock);
    return m_display.m_messages;
}

// The caller holds m_lock and passes a box that is not yet answered; a second call for the same
// box would take its thread's count down twice. The caller also notifies m_changed afterwards.
void TestDriver::answerLocked(ShownMessage& box, rt::Button button) {
    box.answered = true;
    box.answer = button;
    // Counted out here, not when the thread wakes: the screen is not settled until it waits again.
    --m_display.threadLocked(box.thread).boxes;
}

void TestDriver::Answer(rt::Button button) {
    {
        std::lock_guard guard(m_display.m_lock);
        // Pointers to the stored boxes, not copies, so that answerLocked marks the box in
        // m_messages. They are used only while the lock is held.
        std::vector<ShownMessage*> pending;
        for (ShownMessage& box : m_display.m_messages) {
            if (!box.answered) {
                pending.push_back(&box);
            }
        }
        // Only a single waiting box makes the answer unambiguous. With boxes of threads 2 and 5
        // waiting, the failure ends in "2 message boxes wait (threads 2 5); use AnswerFor" and
        // neither box is answered.
        if (pending.size() != 1) {
            std::ostringstream threads;
            for (const ShownMessage* box : pending) {
                threads << " " << box->thread;
            }
            ADD_FAILURE() << "Answer: " << pending.size() << " message boxes wait"
                          << (pending.empty() ? ""
                                              : " (threads" + threads.str() + "); use AnswerFor");
            return;
        }
        // The buttons are a bit mask. A button the box does not offer fails the test and leaves
        // the box waiting.
        if ((pending[0]->buttons & button) == 0) {
            ADD_FAILURE() << "Answer: the box \"" << pending[0]->text << "\" has no button "
                          << unsigned{button};
            return;
        }
        answerLocked(*pending[0], button);
    }
    // Done after the block has released the lock, so that a woken thread can take it at once.
    m_display.m_changed.notify_all();
    WaitIdle();
}

void TestDriver::AnswerFor(int thread, rt::Button button) {
    {
        std::lock_guard guard(m_display.m_lock);
        // Takes the thread's first unanswered box; boxes waiting on other threads do not matter
        // here, unlike in Answer.
        auto box =
            std::find_if(m_display.m_messages.begin(), m_display.m_messages.end(),
                         [&](const ShownMessage& b) { return !b.answered && b.thread == thread; });
        if (box == m_display.m_messages.end()) {
            ADD_FAILURE() << "AnswerFor: no message box of thread " << thread << " waits";
            return;
        }
        if ((box->buttons & button) == 0) {
            ADD_FAILURE() << "AnswerFor: the box \"" << box->text << "\" has no button "
                          << unsigned{button};
            return;
        }
        answerLocked(*box, button);
    }
    m_display.m_changed.notify_all();
    WaitIdle();
}

// Empty both when no popup waits and when several do, but only the second case fails the test.
std::optional<ShownPopup> TestDriver::PendingPopup() {
    std::lock_guard guard(m_display.m_lock);
    std::optional<ShownPopup> found;
    for (const auto& p : m_display.m_popups) {
        if (!p.chosen) {
            if (found) {
                ADD_FAILURE() << "PendingPopup: several popup menus wait";
                return std::nullopt;
            }
            found = p.popup;
        }
    }
    return found;
}

// Finds the one waiting popup's thread, then leaves the lock before ChoosePopupFor takes it again.
// ChoosePopupFor looks the popup up afresh and checks the index.
void TestDriver::ChoosePopup(int index) {
    int thread = 0;
    {
        std::lock_guard guard(m_display.m_lock);
        int waiting = 0;
        for (const auto& p : m_display.m_popups) {
            if (!p.chosen) {
                ++waiting;
                thread = p.popup.thread;
            }
        }
        if (waiting != 1) {
            ADD_FAILURE() << "ChoosePopup: " << waiting << " popup menus wait";
            return;
        }
    }
    ChoosePopupFor(thread, index);
}

void TestDriver::ChoosePopupFor(int thread, int index) {
    {
        std::lock_guard guard(m_display.m_lock);
        auto p = std::find_if(m_display.m_popups.begin(), m_display.m_popups.end(),
                              [&](const auto& w) { return !w.chosen && w.popup.thread == thread; });
        if (p == m_display.m_popups.end()) {
            ADD_FAILURE() << "ChoosePopup: no popup menu of thread " << thread << " waits";
            return;
        }
        const auto& items = p->popup.items;
        // The range is tested before the item is looked up. With three items, 0 to 2 pass if
        // enabled, 3 and -2 fail, and -1 passes without naming an item.
        if (index < -1 || index >= static_cast<int>(items.size()) ||
            (index >= 0 && !items[static_cast<std::size_t>(index)].enabled)) {
            ADD_FAILURE() << "ChoosePopup: item " << index << " cannot be chosen";
            return;
        }
        p->chosen = true;
        p->choice = index;
        --m_display.threadLocked(thread).popups;
    }
    m_display.m_changed.notify_all();
    WaitIdle();
}

}  // namespace disp
