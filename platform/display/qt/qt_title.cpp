#include "platform/display/qt/qt_title.h"

#include <QCoreApplication>

namespace qtdisp {
namespace {

// Set on the main thread before the display is made; read on the GUI thread, which is the same.
QString& programTitle() {
    static QString title;
    return title;
}

}  // namespace

void SetProgramTitle(const QString& name) {
    programTitle() = name;
}

QString ProgramTitle() {
    return programTitle().isEmpty() ? QCoreApplication::applicationName() : programTitle();
}

QString TitleShown(const QString& title) {
    return title.isEmpty() ? ProgramTitle() : title;
}

}  // namespace qtdisp
