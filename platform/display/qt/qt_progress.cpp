/*
 * Follows a job's shared rt::Progress in a dialog by polling: a 50 ms timer copies the permille
 * into the bar and, once the job reports done, closes any open question and deletes the dialog.
 * Cancel, Escape and the window's close button all lead to askStop(), which opens one question at
 * a time and marks the progress as asking meanwhile. A Yes sets the shared stop flag, requests the
 * program's end and calls closeForEnd, but the dialog stays until a poll sees done.
 */
#include "platform/display/qt/qt_progress.h"

#include <QCloseEvent>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <limits>

#include "platform/display/qt/qt_boxes.h"
#include "platform/display/qt/qt_title.h"
#include "platform/display/qt/qt_translation.h"
#include "platform/runtime/program.h"
#include "platform/runtime/translation.h"

namespace qtdisp {
namespace {

constexpr int kShowAfterMs = 250;  // within half a second of the start, with time to be drawn
constexpr int kPollMs = 50;

class ProgressWindow : public QProgressDialog {
public:
    ProgressWindow(std::shared_ptr<rt::Progress> progress, std::function<void()> closeForEnd)
        : QProgressDialog(nullptr, kDialogFlags),
          m_progress(std::move(progress)),
          m_closeForEnd(std::move(closeForEnd)) {
        setAttribute(Qt::WA_DeleteOnClose);
        setWindowTitle(TitleShown(QString()));
        setLabelText(QString::fromStdString(m_progress->text));
        setCancelButtonText(ShownPlatform(SUITE_TEXT("Platform", "Cancel")));
        setRange(0, 1000);
        // With both on, setValue(1000) would reset and hide the dialog even though done is not yet
        // set; poll() alone decides the end.
        setAutoClose(false);
        setAutoReset(false);
        // Shown by the timer below alone: the dialog's own estimate would show it at its first
        // value, also for work done in a moment.
        setMinimumDuration(std::numeric_limits<int>::max());
        setMinimumWidth(420);
        // Cancel asks first; the dialog's own cancel would hide it at once.
        // Qt connects them by name.
        disconnect(this, SIGNAL(canceled()), this, SLOT(cancel()));
        connect(this, &QProgressDialog::canceled, this, [this] { askStop(); });
        connect(&m_poll, &QTimer::timeout, this, [this] { poll(); });
        m_poll.start(kPollMs);
        hide();
        QTimer::singleShot(kShowAfterMs, this, [this] {
            if (!m_progress->done) {
                show();
            }
        });
    }

    void reject() override { askStop(); }

protected:
    void closeEvent(QCloseEvent* event) override {
        // An accepted close would hide and, through WA_DeleteOnClose, delete the dialog while the
        // work still runs.
        event->ignore();
        askStop();
    }

private:
    void poll() {
        if (m_progress->done) {
            m_poll.stop();
            // The question's finished handler runs inside this call and needs m_progress to clear
            // asking, so the reset comes after it.
            if (m_ask) {
                m_ask->done(QMessageBox::No);
            }
            m_progress.reset();
            deleteLater();
            return;
        }
        // On the 0 to 1000 range, a permille of 250 fills a quarter of the bar.
        setValue(m_progress->permille);
    }

    void askStop() {
        // Null means the work is done and deletion is pending.
        if (m_progress == nullptr || m_progress->stop || m_ask) {
            return;
        }
        if (rt::EndRequested()) {
            m_progress->stop = true;
            return;
        }
        auto* box = new QMessageBox(
            QMessageBox::Question, TitleShown(QString()),
            ShownPlatform(SUITE_TEXT("Platform",
                                     "Stop now? The file stays as it was and the program "
                                     "ends; its next start does this again.")),
            QMessageBox::Yes | QMessageBox::No, this, kDialogFlags);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setDefaultButton(QMessageBox::No);
        box->setWindowModality(Qt::WindowModal);
        // The box deletes itself on closing, which nulls this QPointer, so a later Cancel can ask
        // again after a No.
        m_ask = box;
        m_progress->asking = true;
        connect(box, &QMessageBox::finished, this, [this](int answer) {
            // The work may finish while the question is open; a Yes then comes too late and does
            // not end the program.
            if (answer == QMessageBox::Yes && m_progress != nullptr && !m_progress->done) {
                m_progress->stop = true;
                rt::RequestEnd();
                setLabelText(ShownPlatform(SUITE_TEXT("Platform", "Stopping...")));
                if (QPushButton* cancel = findChild<QPushButton*>()) {
                    cancel->setEnabled(false);
                }
                m_closeForEnd();
            }
            if (m_progress != nullptr) {
                m_progress->asking = false;
            }
        });
        box->open();
    }

    std::shared_ptr<rt::Progress> m_progress;
    std::function<void()> m_closeForEnd;
    QTimer m_poll;
    QPointer<QMessageBox> m_ask;
};

}  // namespace

void ShowProgressWindow(std::shared_ptr<rt::Progress> progress, std::function<void()> closeForEnd) {
    // No parent owns the dialog; it is freed by the deleteLater() in poll().
    new ProgressWindow(std::move(progress), std::move(closeForEnd));
}

}  // namespace qtdisp
