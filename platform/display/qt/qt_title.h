#pragma once
// The title of a window or box the program leaves untitled. The window system would show the
// program's file name ("rostera") there; it shows the program's name as its desktop entry gives
// it ("Rostera") instead, in every language. Qt's application display name is not used for it:
// Qt adds that name to every title it shows, the designed captions too.

#include <QString>

namespace qtdisp {

// The program's name; until it is given, the application's name stands in for it.
void SetProgramTitle(const QString& name);
QString ProgramTitle();
// The title as the window system is given it: `title`, or the program's name when it is empty.
QString TitleShown(const QString& title);

}  // namespace qtdisp
