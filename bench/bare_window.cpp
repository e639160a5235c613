// The baseline of the start-up benchmark and the first end-to-end test: a Qt Widgets program
// that opens one empty window and does nothing else, so that its start-up is what Qt and the
// window system cost alone.
//
// When SUITE_REPORT_SHOWN names a file, the program appends one line to it when its first
// window is first exposed: "shown <monotonic clock in nanoseconds>".
//
// With --with-text the window shows one line of text: a second reference, since the first text
// a Qt program lays out loads the font configuration, which an empty window never does.
// With --browse it shows as many controls as the people browse (a list of four columns, seven
// buttons, a sheet of two tabs); with --frame, a frame with five menus and a status bar of four
// sections, as the calculator's frame; with --compare, the controls of the comparison window (two
// dates and two times to type, three groups of figures read only, a close button and a status
// bar): the references for the programs' first windows.

#include <QApplication>
#include <QDateEdit>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QObject>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTreeWidget>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

class ShownReporter : public QObject {
public:
    explicit ShownReporter(const char* path) : m_path(path) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!m_done && event->type() == QEvent::Expose && watched->isWindowType()) {
            m_done = true;
            timespec now{};
            ::clock_gettime(CLOCK_MONOTONIC, &now);
            if (std::FILE* file = std::fopen(m_path, "a")) {
                std::fprintf(file, "shown %lld\n",
                             static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec);
                std::fclose(file);
            }
        }
        return false;
    }

private:
    const char* m_path;
    bool m_done = false;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ShownReporter* reporter = nullptr;
    if (const char* path = std::getenv("SUITE_REPORT_SHOWN"); path && *path) {
        reporter = new ShownReporter(path);
        app.installEventFilter(reporter);
    }
    const char* mode = argc > 1 ? argv[1] : "";
    QMainWindow frame;
    QWidget window;
    QWidget* shown = &window;
    QSize size(400, 300);
    if (std::strcmp(mode, "--frame") == 0) {
        for (const char* menu : {"&File", "&Tests", "&Edit", "&Window", "&Help"}) {
            frame.menuBar()->addMenu(QString::fromLatin1(menu))->addAction(QStringLiteral("Item"));
        }
        for (int i = 0; i < 4; ++i) {
            frame.statusBar()->addWidget(new QLabel(QStringLiteral("Section")), i == 0 ? 1 : 0);
        }
        frame.setCentralWidget(new QWidget);
        shown = &frame;
    } else if (std::strcmp(mode, "--browse") == 0) {
        auto* tabs = new QTabWidget(&window);
        tabs->addTab(new QWidget, QStringLiteral("1) KeyId"));
        tabs->addTab(new QWidget, QStringLiteral("2) KeyLastName"));
        tabs->setGeometry(5, 5, 390, 250);
        auto* list = new QTreeWidget(&window);
        list->setHeaderLabels({QStringLiteral("Id"), QStringLiteral("First Name"),
                               QStringLiteral("Last Name"), QStringLiteral("Gender")});
        list->setGeometry(12, 40, 376, 170);
        int x = 12;
        for (const char* text :
             {"&Select", "&View", "&Insert", "&Change", "&Delete", "&Close", "&Help"}) {
            auto* button = new QPushButton(QString::fromLatin1(text), &window);
            button->setGeometry(x % 380, x < 380 ? 215 : 265, 50, 24);
            x += 76;
        }
    } else if (std::strcmp(mode, "--compare") == 0) {
        auto* central = new QWidget;
        auto field = [](QWidget* parent, const char* label, int x, int y, int width) {
            (new QLabel(QString::fromLatin1(label), parent))->setGeometry(x, y, 180, 20);
            auto* edit = new QLineEdit(QStringLiteral("0"), parent);
            edit->setReadOnly(true);
            edit->setAlignment(Qt::AlignRight);
            edit->setGeometry(x + 190, y, width, 20);
        };
        for (int row = 0; row < 2; ++row) {
            const int y = 20 + row * 30;
            (new QLabel(QString::fromLatin1(row ? "End Date:" : "Beginning Date:"), central))
                ->setGeometry(20, y, 100, 20);
            (new QDateEdit(central))->setGeometry(125, y, 105, 20);
            (new QLabel(QStringLiteral("Time:"), central))->setGeometry(235, y, 40, 20);
            (new QLineEdit(central))->setGeometry(280, y, 70, 20);
        }
        for (int side = 0; side < 2; ++side) {
            auto* group = new QGroupBox(QString::fromLatin1(side ? "Ending Date Computations"
                                                                 : "Beginning Date Computations"),
                                        central);
            group->setGeometry(12 + side * 478, 90, 392, 90);
            field(group, side ? "Ending Star Date:" : "Beginning Star Date:", 10, 25, 180);
            field(group, side ? "Really Big Number from End:" : "Real Big Number from Begin:", 10,
                  52, 180);
        }
        field(central, "Difference:", 210, 192, 180);
        auto* split = new QGroupBox(QStringLiteral("Time Split"), central);
        split->setGeometry(225, 218, 385, 115);
        int y = 25;
        for (const char* part :
             {"Day Component:", "Hour Component:", "Minute Component:", "Seconds Component:"}) {
            field(split, part, 20, y, 120);
            y += 20;
        }
        (new QPushButton(QStringLiteral("&Close"), central))->setGeometry(386, 340, 80, 24);
        frame.setCentralWidget(central);
        frame.statusBar()->addWidget(new QLabel(QStringLiteral("Section")), 1);
        size = QSize(890, 390);
        shown = &frame;
    } else if (std::strcmp(mode, "--with-text") == 0) {
        new QLabel(QStringLiteral("One line of text"), &window);
    }
    shown->setWindowTitle(QStringLiteral("Bare Window"));
    shown->resize(size);
    shown->show();
    const int code = QApplication::exec();
    delete reporter;
    return code;
}
