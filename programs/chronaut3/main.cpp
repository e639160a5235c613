// Chronaut3: the Compare Dates calculator alone, on thread 1, centred, keeping no placement.

#include "calculator/windows/calculator_programs.h"
#include "platform/display/qt/qt_host.h"
#include "platform/runtime/clock.h"

int main(int argc, char** argv) {
    qtdisp::QtHost host(argc, argv);
    const disp::Environment environment{host.Display(), rt::SystemClock()};
    return shell::Enter(calc::Chronaut3Program(), environment, host.Host());
}
