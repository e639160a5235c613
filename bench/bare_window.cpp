// The baseline of the start-up benchmark and the first end-to-end test: a Qt Widgets program
// that opens one empty window and does nothing else, so that its start-up is what Qt and the
// window system cost alone.
//
// When SUITE_REPORT_SHOWN names a file, the program appends one line to it when its first
// window is first exposed: "shown <monotonic clock in nanoseconds>".
//
// With --with-text the window shows one line of text: a second reference, since the first text
// a Qt program lays out loads the font configuration, which an empty window never does.

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QObject>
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
    QWidget window;
    window.setWindowTitle(QStringLiteral("Bare Window"));
    window.resize(400, 300);
    if (argc > 1 && std::strcmp(argv[1], "--with-text") == 0) {
        new QLabel(QStringLiteral("One line of text"), &window);
    }
    window.show();
    const int code = QApplication::exec();
    delete reporter;
    return code;
}
