#pragma once
// The translations the Qt display serves the platform's translation hook from: the suite's own
// catalogue for the user's language, built into the library, and Qt's own for its standard
// buttons and dialogs. The language is the one Qt reads from the environment (LANGUAGE, LC_ALL,
// LC_MESSAGES, LANG); English, or a language with no catalogue, leaves every text as written.

#include <QString>
#include <string>

class QCoreApplication;

namespace qtdisp {

// Installs the suite's catalogue as the translation hook. Needs no application object, so the
// command line's help can be translated too; later calls do nothing.
void InstallTranslations();
// Qt's own catalogue for the same language, into the application.
void InstallQtTranslations(QCoreApplication& app);

// A window description's text as it is shown.
QString Shown(const std::string& text);
// One of the display's own texts as it is shown.
QString ShownPlatform(const char* text);

}  // namespace qtdisp
