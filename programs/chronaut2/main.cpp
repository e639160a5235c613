// Chronaut2: the date-time calculator with its application frame; every calculator window runs
// on a thread of its own.

#include "calculator/windows/calculator_programs.h"
#include "platform/display/qt/qt_host.h"
#include "platform/runtime/clock.h"

int main(int argc, char** argv) {
    qtdisp::QtHost host(argc, argv);
    const disp::Environment environment{host.Display(), rt::SystemClock()};
    return shell::Enter(calc::Chronaut2Program(), environment, host.Host());
}
