// Message boxes, popups and the windows of several threads: a box or a later window holds only
// its own thread's earlier windows, and the activation comes back without a new gain of focus.
#include <gtest/gtest.h>

#include <QCursor>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTextBoundaryFinder>
#include <QWindow>
#include <atomic>
#include <string>

#include "platform/display/qt/qt_title.h"
#include "platform/display/qt/testing/qt_display_fixture.h"
#include "platform/runtime/busy.h"
#include "platform/runtime/message_box.h"

namespace {

using disp::Event;
using disp::EventKind;
using qtdisp::QtWindow;
using namespace qtdisp::testing;

// The busy cursor of a waiting thread, over every window, while any on/off pair is open.
TEST_F(QtDisplayTest, BusyCallsFromThreadsSetTheOverrideCursorWhileAnyIsOpen) {
    const auto on = OnThread([] { rt::ShowBusy(true); });
    ASSERT_TRUE(WaitFor([] { return QGuiApplication::overrideCursor() != nullptr; }));
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    rt::ShowBusy(true);  // a second waiter, here on the GUI thread
    auto off = OnThread([] { rt::ShowBusy(false); });
    ASSERT_TRUE(WaitFor([&] { return off->load(); }));
    Pump();
    EXPECT_NE(QGuiApplication::overrideCursor(), nullptr) << "one waiter is left";
    rt::ShowBusy(false);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(QtDisplayTest, AMessageBoxIsAnsweredWhileItsThreadWaits) {
    disp::EventQueue queue;
    std::atomic<disp::WindowId> id = 0;
    std::atomic<int> answer = -1;
    auto done = OnThread([&] {
        id = display->Create(Form(), queue);
        display->Open(id);
        rt::MessageRequest request;
        request.text = "Delete this person?";
        request.caption = "Delete";
        request.icon = rt::Icon::Question;
        request.buttons = rt::ButtonYes | rt::ButtonNo;
        request.defaultButton = rt::ButtonNo;
        answer = rt::ShowMessage(request);
    });
    ASSERT_TRUE(WaitFor([] { return VisibleBox() != nullptr; }));
    QMessageBox* box = VisibleBox();
    QtWindow* w = display->Window(id);
    EXPECT_EQ(box->text(), QStringLiteral("Delete this person?"));
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Delete"));
    EXPECT_EQ(box->windowModality(), Qt::WindowModal);
    EXPECT_EQ(box->parentWidget(), w);
    EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::No));
    EXPECT_FALSE(*done);

    ASSERT_TRUE(WaitFor([box] { return box->isActiveWindow(); }));
    box->button(QMessageBox::Yes)->click();
    ASSERT_TRUE(WaitFor([&] { return done->load(); }));
    EXPECT_EQ(answer, rt::ButtonYes);

    // The activation handed back by the box is no new gain of focus.
    ASSERT_TRUE(WaitFor([w] { return w->isActiveWindow(); }));
    Pump();
    EXPECT_EQ(Only(Drain(queue, id), EventKind::GainFocus).size(), 1u);

    // Coming back from another window is a gain of focus again.
    disp::EventQueue other;
    QtWindow* second = Show(Calculator(), other);
    w->activateWindow();
    ASSERT_TRUE(WaitFor([w] { return w->isActiveWindow(); }));
    EXPECT_EQ(Only(Drain(queue, id), EventKind::GainFocus).size(), 1u);

    // Help is a box of its own that waits for nobody.
    display->StandardActionOf(id, disp::StandardAction::Help);
    ASSERT_NE(VisibleBox(), nullptr);
    EXPECT_EQ(VisibleBox()->text(), QStringLiteral("No help is installed."));
    VisibleBox()->button(QMessageBox::Ok)->click();
    Pump();
    // A manual whose page is missing says which, and opens nothing.
    display->SetHelpBook({"rostera.html", {{"Updatepeople", "no-such-page.html"}}});
    display->StandardActionOf(id, disp::StandardAction::Help);
    ASSERT_NE(VisibleBox(), nullptr);
    EXPECT_TRUE(VisibleBox()->text().startsWith(QStringLiteral("The manual is not installed: ")));
    EXPECT_TRUE(VisibleBox()->text().endsWith(QStringLiteral("/no-such-page.html is missing.")));
    VisibleBox()->button(QMessageBox::Ok)->click();
    display->SetHelpBook({});
    Pump();
    EXPECT_TRUE(Only(Drain(queue, id), EventKind::GainFocus).empty());
    display->Destroy(second->Id());
    display->Destroy(id);
}

// What the program leaves untitled, a box or a window, is titled with the program's name rather
// than its file name; the window's caption still reads as set.
TEST_F(QtDisplayTest, WhatTheProgramLeavesUntitledShowsTheProgramsName) {
    struct Titled {
        Titled() { qtdisp::SetProgramTitle(QStringLiteral("Rostera")); }
        ~Titled() { qtdisp::SetProgramTitle({}); }
    } titled;
    disp::EventQueue queue;
    disp::WindowDescription untitled = Form();
    untitled.caption.clear();
    std::atomic<disp::WindowId> id = 0;
    auto done = OnThread([&] {
        id = display->Create(untitled, queue);
        display->Open(id);
        rt::MessageRequest request;
        request.text = "Event:GainFocus";
        rt::ShowMessage(request);
    });
    ASSERT_TRUE(WaitFor([] { return VisibleBox() != nullptr; }));
    EXPECT_EQ(VisibleBox()->windowTitle(), QStringLiteral("Rostera"));
    VisibleBox()->button(QMessageBox::Ok)->click();
    ASSERT_TRUE(WaitFor([&] { return done->load(); }));

    QtWindow* w = display->Window(id);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Rostera"));
    EXPECT_EQ(w->Text(0), "");
    w->SetText(0, "Record Will Be Added");
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Record Will Be Added"));
    EXPECT_EQ(w->Text(0), "Record Will Be Added");
    w->SetText(0, "");
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Rostera"));
    EXPECT_EQ(w->Text(0), "");
    display->Destroy(id);
}

// A box is a dialog transient for its window, with no minimise or maximise button; it is wide
// enough for its title; a path in its text breaks lines only after the path's separators.
TEST_F(QtDisplayTest, BoxesBelongToTheirWindowShowTheirTitleAndKeepPathPartsWhole) {
    disp::EventQueue queue;
    std::atomic<disp::WindowId> id = 0;
    const std::string path = "/var/lib/some-club/member lists/people-2026.db";
    auto done = OnThread([&] {
        id = display->Create(Form(), queue);
        display->Open(id);
        rt::MessageRequest request;
        request.text = "Could not open\n" + path + "\nError: Disk full.";
        request.caption = "An Error Was Experienced While Opening The File";
        request.paths = {path};
        rt::ShowMessage(request);
    });
    ASSERT_TRUE(WaitFor([] { return VisibleBox() != nullptr; }));
    QMessageBox* box = VisibleBox();
    QtWindow* w = display->Window(id);
    auto belongs = [w](QMessageBox* b) {
        EXPECT_EQ(b->windowType(), Qt::Dialog);
        EXPECT_EQ(b->windowHandle()->transientParent(), w->windowHandle());
        EXPECT_FALSE(b->windowFlags() & Qt::WindowMinimizeButtonHint);
        EXPECT_FALSE(b->windowFlags() & Qt::WindowMaximizeButtonHint);
        EXPECT_TRUE(b->windowFlags() & Qt::WindowCloseButtonHint);
    };
    belongs(box);
    QFont bold = box->font();
    bold.setBold(true);
    EXPECT_GT(box->width(), QFontMetrics(bold).horizontalAdvance(box->windowTitle()));

    // The text reads as given; lines may break inside the path only after a '/'.
    const QString text = box->text();
    QString shown = text;
    shown.remove(QChar(0x2060)).remove(QChar(0x200B));
    EXPECT_EQ(shown, QString::fromStdString("Could not open\n" + path + "\nError: Disk full."));
    const qsizetype from = text.indexOf(QLatin1Char('/'));
    const qsizetype to = text.indexOf(QStringLiteral("\nError"));
    ASSERT_GT(from, 0);
    QTextBoundaryFinder lines(QTextBoundaryFinder::Line, text);
    int breaks = 0;
    for (qsizetype at = lines.toNextBoundary(); at != -1; at = lines.toNextBoundary()) {
        if (at > from && at < to) {
            ++breaks;
            EXPECT_TRUE(text[at - 1] == QChar(0x200B) && text[at - 2] == QLatin1Char('/'))
                << "a break before " << text.mid(at, 8).toStdString();
        }
    }
    EXPECT_EQ(breaks, 5);  // after each of its separators
    box->button(QMessageBox::Ok)->click();
    ASSERT_TRUE(WaitFor([&] { return done->load(); }));

    display->StandardActionOf(id, disp::StandardAction::Help);
    ASSERT_NE(VisibleBox(), nullptr);
    belongs(VisibleBox());
    VisibleBox()->button(QMessageBox::Ok)->click();
    Pump();
    display->Destroy(id);
}

TEST_F(QtDisplayTest, ClosingALaterWindowHandsTheActivationBackToTheEarlierOne) {
    disp::EventQueue queue;
    QtWindow* browse = Show(Browse(), queue);
    const disp::WindowId form = display->Create(Form(), queue);
    display->Open(form);
    ASSERT_TRUE(WaitFor([&] { return display->Window(form)->isActiveWindow(); }));
    Drain(queue, browse->Id());
    // Activating the earlier window while the later one stands over it gains neither of them.
    EXPECT_EQ(Only(Drain(queue, form), EventKind::GainFocus).size(), 1u);
    browse->activateWindow();
    Pump();
    // (The window system hands it back to the later window.)
    display->Window(form)->activateWindow();
    ASSERT_TRUE(WaitFor([&] { return display->Window(form)->isActiveWindow(); }));
    Pump();
    EXPECT_TRUE(Only(Drain(queue, browse->Id()), EventKind::GainFocus).empty());
    EXPECT_TRUE(Only(Drain(queue, form), EventKind::GainFocus).empty());
    display->Destroy(form);
    ASSERT_TRUE(WaitFor([browse] { return browse->isActiveWindow(); }));
    EXPECT_EQ(Only(Drain(queue, browse->Id()), EventKind::GainFocus).size(), 1u);
}

TEST_F(QtDisplayTest, ASecondThreadsWindowStaysUsableWhileTheFirstWaitsInABox) {
    disp::EventQueue queueA, queueB;
    std::atomic<disp::WindowId> idA = 0, idB = 0;
    std::atomic<int> pressed = 0;
    auto doneA = OnThread([&] {
        idA = display->Create(Form(), queueA);
        display->Open(idA);
        rt::MessageRequest request;
        request.text = "Event:GainFocus";
        rt::ShowMessage(request);
    });
    ASSERT_TRUE(WaitFor([] { return VisibleBox() != nullptr; }));
    auto doneB = OnThread([&] {
        disp::WindowDescription d = Form();
        d.centred = false;
        idB = display->Create(d, queueB);
        display->Open(idB);
        for (;;) {
            Event e = queueB.Take(idB);
            if (e.kind == EventKind::Accepted) {
                pressed = e.control;
                return;
            }
        }
    });
    ASSERT_TRUE(WaitFor(
        [&] { return idB != 0 && display->Window(idB) && display->Window(idB)->isVisible(); }));
    QtWindow* a = display->Window(idA);
    QtWindow* b = display->Window(idB);
    // The box belongs to thread A only: it is not application-modal.
    EXPECT_NE(VisibleBox()->windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(VisibleBox()->parentWidget(), a);
    EXPECT_EQ(b->parentWidget(), nullptr);

    auto click = [](QtWindow* w, int control) {
        QWidget* button = w->Widget(control);
        const QPoint at = button->mapTo(w, button->rect().center());
        QTest::mouseClick(w->windowHandle(), Qt::LeftButton, {}, at);
    };
    b->activateWindow();
    ASSERT_TRUE(WaitFor([b] { return b->isActiveWindow(); }));
    click(b, 12);
    ASSERT_TRUE(WaitFor([&] { return doneB->load(); }));
    EXPECT_EQ(pressed, 12);

    // Thread A's window takes no input while its box is open.
    click(a, 12);
    Pump();
    EXPECT_TRUE(Only(Drain(queueA, idA), EventKind::Accepted).empty());
    EXPECT_FALSE(*doneA);
    VisibleBox()->button(QMessageBox::Ok)->click();
    ASSERT_TRUE(WaitFor([&] { return doneA->load(); }));
    display->Destroy(idA);
    display->Destroy(idB);
}

TEST_F(QtDisplayTest, ALaterWindowOfAThreadHoldsItsEarlierOnesAndAPopupAnswersIt) {
    disp::EventQueue queue;
    std::atomic<disp::WindowId> first = 0, second = 0;
    std::atomic<int> chosen = -2;
    std::atomic<bool> release = false;
    auto done = OnThread([&] {
        disp::Display& d = *display;
        first = d.Create(Browse(), queue);
        d.Open(first);
        second = d.Create(Form(), queue);
        d.Open(second);
        chosen = d.Popup(second, {{"&Insert", "insert", true}, {"&Change", "change", false}});
        while (!release) {
            queue.Take(second);  // until the test is done looking
        }
        d.Destroy(second);
        d.Destroy(first);
    });
    QMenu* menu = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        menu = Visible<QMenu>();
        return menu != nullptr;
    }));
    QtWindow* later = display->Window(second);
    QtWindow* earlier = display->Window(first);
    EXPECT_EQ(later->parentWidget(), earlier);
    EXPECT_EQ(later->windowModality(), Qt::WindowModal);
    // A dialog of the window system, transient for the earlier window.
    EXPECT_EQ(later->windowType(), Qt::Dialog);
    EXPECT_EQ(later->windowHandle()->transientParent(), earlier->windowHandle());
    // The earlier window takes no input meanwhile.
    menu->hide();
    ASSERT_TRUE(WaitFor([&] { return chosen == -1; }));
    QWidget* close = earlier->Widget(2);
    QTest::mouseClick(earlier->windowHandle(), Qt::LeftButton, {},
                      close->mapTo(earlier, close->rect().center()));
    Pump();
    EXPECT_TRUE(Only(Drain(queue, first), EventKind::Accepted).empty());
    chosen = -2;
    std::atomic<int> again = -2;
    auto popup = OnThread([&] {
        again = display->Popup(second, {{"&Insert", "insert", true}, {"&Change", "change", false}});
    });
    menu = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        menu = Visible<QMenu>();
        return menu != nullptr;
    }));
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_FALSE(menu->actions()[1]->isEnabled());
    menu->actions()[0]->trigger();
    ASSERT_TRUE(WaitFor([&] { return again != -2; }));
    EXPECT_EQ(again, 0);
    release = true;
    queue.Post({second, EventKind::Timer, 0, 0, {}});
    ASSERT_TRUE(WaitFor([&] { return done->load(); }));
}

}  // namespace
