// Message boxes, popup menus and the help box: shown without a nested event loop, answered to
// the thread that waits for them.
#include "platform/display/qt/qt_boxes.h"

#include <QApplication>
#include <QCursor>
#include <QGridLayout>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSpacerItem>
#include <QStyle>
#include <QTimer>
#include <algorithm>
#include <utility>

#include "platform/display/qt/qt_controls.h"
#include "platform/display/qt/qt_gui_calls.h"
#include "platform/display/qt/qt_list.h"
#include "platform/display/qt/qt_title.h"
#include "platform/display/qt/qt_translation.h"
#include "platform/display/qt/qt_units.h"
#include "platform/display/qt/qt_window.h"
#include "platform/runtime/program.h"
#include "platform/runtime/translation.h"

namespace qtdisp {
namespace {

// In the order a box adds them.
constexpr std::pair<rt::Button, QMessageBox::StandardButton> kButtons[] = {
    {rt::ButtonOk, QMessageBox::Ok},
    {rt::ButtonYes, QMessageBox::Yes},
    {rt::ButtonNo, QMessageBox::No},
    {rt::ButtonCancel, QMessageBox::Cancel},
};

rt::Button toButton(QMessageBox::StandardButton b) {
    const auto* it = std::find_if(std::begin(kButtons), std::end(kButtons),
                                  [b](const auto& pair) { return pair.second == b; });
    // A button outside the table comes back as ButtonNone, which ShowMessage replaces with its
    // fallback.
    return it == std::end(kButtons) ? rt::ButtonNone : it->first;
}

QMessageBox::StandardButton fromButton(rt::Button b) {
    const auto* it = std::find_if(std::begin(kButtons), std::end(kButtons),
                                  [b](const auto& pair) { return pair.first == b; });
    return it == std::end(kButtons) ? QMessageBox::NoButton : it->second;
}

QMessageBox::Icon toIcon(rt::Icon icon) {
    constexpr std::pair<rt::Icon, QMessageBox::Icon> kIcons[] = {
        {rt::Icon::Information, QMessageBox::Information},
        {rt::Icon::Question, QMessageBox::Question},
        {rt::Icon::Exclamation, QMessageBox::Warning},
        {rt::Icon::Hand, QMessageBox::Critical},
    };
    for (const auto& [ours, qt] : kIcons) {
        if (ours == icon) {
            return qt;
        }
    }
    return QMessageBox::NoIcon;
}

// A file path in a message breaks only after its separators: a word joiner binds every other
// pair of its characters (no line break at a hyphen or blank of a name), a zero-width space
// after each '/' offers the breaks.
QString withPathsWhole(const QString& text, const std::vector<std::string>& paths) {
    QString out = text;
    for (const std::string& path : paths) {
        const QString p = ToQ(path);
        // An empty path would match between all characters of the text, and a single character has
        // no pair to bind.
        if (p.size() < 2) {
            continue;
        }
        QString bound;
        for (qsizetype i = 0; i < p.size(); ++i) {
            // For "/a-b" this gives '/', zero-width space, 'a', joiner, '-', joiner, 'b'. The last
            // character gets nothing after it, so the text that follows the path breaks as usual.
            bound += p[i];
            if (i + 1 == p.size()) {
                break;
            }
            if (p[i] == QLatin1Char('/')) {
                bound += QChar(0x200B);
            } else if (!p[i].isHighSurrogate() && p[i + 1] != QLatin1Char('/')) {
                // Nothing goes after a high surrogate, which would tear one character apart, nor
                // in front of a '/'.
                bound += QChar(0x2060);
            }
        }
        out.replace(p, bound);
    }
    return out;
}

}  // namespace

// The title bar's font is the window system's, so the measure is generous: the box's font in
// bold, and room for the icon and three buttons a title bar may carry.
void FitTitle(QMessageBox* box) {
    // The title must be set by now, since it is what gets measured. Without a title, or with a
    // layout that is not a grid, the box keeps its own width.
    auto* grid = qobject_cast<QGridLayout*>(box->layout());
    if (grid == nullptr || box->windowTitle().isEmpty()) {
        return;
    }
    QFont font = box->font();
    font.setBold(true);
    const int bar = box->style()->pixelMetric(QStyle::PM_TitleBarHeight);
    // A title 200 pixels wide under a bar 24 high needs 200 + 4 * 24 + 16 = 312 pixels.
    const int need = QFontMetrics(font).horizontalAdvance(box->windowTitle()) + 4 * bar + 16;
    // An empty row of no height below the others, across all columns: it widens the box without
    // making it taller.
    grid->addItem(new QSpacerItem(need, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                  grid->rowCount(), 0, 1, grid->columnCount());
}

// Pairs the owner's BoxOpened with a BoxClosed when the box finishes, so it is called once for a
// box and before the box opens. A box without an owner needs neither.
void BelongTo(QtWindow* owner, QDialog* box, QObject* context) {
    if (!owner) {
        return;
    }
    // The owner may be gone by the time the box finishes; the guarded pointer is then null and
    // nobody is told.
    QPointer<QtWindow> ownerRef(owner);
    QObject::connect(box, &QDialog::finished, context, [ownerRef, box](int) {
        if (ownerRef) {
            ownerRef->BoxClosed(box);
        }
    });
    owner->BoxOpened(box);
}

int QtDisplay::Popup(disp::WindowId id, const std::vector<disp::PopupItem>& items) {
    if (OnGuiThread()) {
        return -1;  // the GUI thread cannot wait for its own answer
    }
    auto answer = std::make_shared<Answer<int>>();
    onGui([&] {
        QtWindow* w = Window(id);
        if (!w || items.empty()) {
            answer->Give(-1);
            return;
        }
        auto* menu = new QMenu(w);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        for (std::size_t i = 0; i < items.size(); ++i) {
            QAction* a = menu->addAction(StockIcon(items[i].icon), Shown(items[i].text));
            a->setEnabled(items[i].enabled);
            const int index = static_cast<int>(i);
            QObject::connect(a, &QAction::triggered, m_context.get(),
                             [answer, index] { answer->Give(index); });
        }
        QPointer<QtWindow> owner(w);
        QObject::connect(menu, &QMenu::aboutToHide, m_context.get(), [answer, owner, menu] {
            if (owner) {
                owner->BoxClosed(menu);
            }
            // The chosen item, if any, reports just after the menu hides.
            QTimer::singleShot(0, qApp, [answer] { answer->Give(-1); });
        });
        QObject::connect(menu, &QObject::destroyed, qApp,
                         [answer] { QTimer::singleShot(0, qApp, [answer] { answer->Give(-1); }); });
        QPoint at = QCursor::pos();
        if (const QVariant anchor = w->property(kPopupAnchor); anchor.isValid()) {
            at = anchor.toPoint();  // asked for from the keyboard
            w->setProperty(kPopupAnchor, QVariant());
        } else if (!w->frameGeometry().contains(at)) {
            QWidget* focus = w->focusWidget() ? w->focusWidget() : w;
            at = focus->mapToGlobal(focus->rect().center());
        }
        w->BoxOpened(menu);
        menu->popup(at);
    });
    return answer->Wait();
}

rt::Button QtDisplay::ShowMessage(const rt::MessageRequest& request) {
    if (OnGuiThread()) {
        return request.defaultButton;  // no nested event loop to wait in
    }
    const int thread = request.thread != 0 ? request.thread : rt::ThreadNumber();
    auto answer = std::make_shared<Answer<rt::Button>>();
    onGui([&] {
        QtWindow* owner = latestOpen(thread);
        auto* box = new QMessageBox(owner);
        box->setWindowFlags(kDialogFlags);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowTitle(TitleShown(ToQ(request.caption)));
        box->setTextFormat(Qt::PlainText);
        box->setText(withPathsWhole(ToQ(request.text), request.paths));
        box->setIcon(toIcon(request.icon));
        const unsigned buttons = request.buttons != 0 ? request.buttons : rt::ButtonOk;
        for (const auto& [ours, qt] : kButtons) {
            if (buttons & ours) {
                box->addButton(qt);
            }
        }
        if (QAbstractButton* d = box->button(fromButton(request.defaultButton))) {
            box->setDefaultButton(qobject_cast<QPushButton*>(d));
        }
        FitTitle(box);
        const rt::Button fallback =
            (buttons & rt::ButtonCancel) ? rt::ButtonCancel : request.defaultButton;
        BelongTo(owner, box, m_context.get());
        QObject::connect(box, &QDialog::finished, m_context.get(), [answer, box, fallback](int) {
            QAbstractButton* clicked = box->clickedButton();
            const rt::Button b = clicked ? toButton(box->standardButton(clicked)) : fallback;
            answer->Give(b != rt::ButtonNone ? b : fallback);
        });
        // A box that goes with its window still answers its thread.
        QObject::connect(box, &QObject::destroyed, m_context.get(),
                         [answer, fallback] { answer->Give(fallback); });
        box->open();
    });
    return answer->Wait();
}

}  // namespace qtdisp
