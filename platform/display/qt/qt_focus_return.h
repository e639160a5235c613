#pragma once
// Whether a window's next activation is a gain of focus that its procedure hears of, or only
// the activation it lent to a box shown for it, or to an earlier window of its thread, coming
// back. GUI thread only.

#include <QPointer>
#include <QWidget>
#include <vector>

class QWindow;

namespace qtdisp {

class FocusReturn {
public:
    void BoxOpened(QWidget* box);
    // `box` closed (null: only forget boxes gone). True when the window should take the
    // activation back now, as nothing else took it meanwhile.
    bool BoxClosed(QWidget* box);
    bool BoxShown() const;
    // The window system activated `active`; `window` is the window this follows.
    void ActiveWindowChanged(const QWidget& window, QWindow* active);
    // The window was activated, `blocked` by a box or a later window standing over it: true
    // when that is a gain of focus.
    bool Activated(bool blocked);
    void Deactivated();

private:
    enum class Mode {
        Unseen,     // never active yet
        Seen,       // its next activation is a gain of focus
        Returning,  // its next activation comes back from a box or an earlier window
    };
    bool isBox(const QWindow* window) const;

    std::vector<QPointer<QWidget>> m_boxes;
    Mode m_mode = Mode::Unseen;
};

}  // namespace qtdisp
