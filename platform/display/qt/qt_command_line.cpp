/*
 * Turns argv into the folder choice of a CommandLine, or prints a text and gives an exit code when
 * the program is to end at once. The whole line is parsed against one set of options first; then
 * help, mistakes and version are looked at in that order, and the first that applies decides. The
 * caller's CommandLine is written only when none of them does, so after an exit code it is as it
 * was passed in.
 */
#include "platform/display/qt/qt_command_line.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <cstdio>

#include "platform/display/qt/qt_translation.h"
#include "platform/runtime/translation.h"

namespace qtdisp {
namespace {

// The options the application object takes for itself; accepted here, never shown in the help.
constexpr const char* kQtValueOptions[] = {
    "platform",      "platformpluginpath",
    "platformtheme", "plugin",
    "qmljsdebugger", "qwindowgeometry",
    "qwindowicon",   "qwindowtitle",
    "session",       "display",
    "geometry",      "title",
    "icon",          "name",
    "style",         "stylesheet",
};
constexpr const char* kQtFlagOptions[] = {
    "reverse", "nograb", "dograb", "sync", "widgetcount", "testability",
};

// Writes in the locale's encoding and counts bytes after the conversion, since a character may
// take several.
void Print(std::FILE* to, const QString& text) {
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), to);
    std::fflush(to);
}

}  // namespace

std::optional<int> ReadCommandLine(int argc, char** argv, const CommandLineUsage& usage,
                                   CommandLine& line) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
    }
    // "/usr/bin/app" gives "app"; an empty argv gives an empty name.
    const QString name =
        arguments.isEmpty() ? QString() : QFileInfo(arguments.constFirst()).fileName();

    QCommandLineParser parser;
    // Qt's options are single-dash words; "-platform" is not -p -l -a ...
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // Comes before the first ShownPlatform, because the option texts below are fixed as strings
    // when the options are built.
    InstallTranslations();
    parser.setApplicationDescription(ShownPlatform(usage.description.c_str()));
    const QCommandLineOption help(
        {"h", "help"},
        ShownPlatform(SUITE_TEXT("Platform", "Displays help on commandline options.")));
    const QCommandLineOption version(
        {"v", "version"}, ShownPlatform(SUITE_TEXT("Platform", "Displays version information.")));
    const QCommandLineOption folder(
        "folder",
        ShownPlatform(
            SUITE_TEXT("Platform", "Keeps the people file and the settings file in <folder>.")),
        "folder");
    const QCommandLineOption dataFolder(
        "data-folder",
        ShownPlatform(
            SUITE_TEXT(
                "Platform",
                "Keeps them in the user's data folder ($XDG_DATA_HOME/%1), made if missing."))
            .arg(name));
    parser.addOption(help);
    parser.addOption(version);
    // Without folderOptions the parser does not know these two, so --folder is then a parse error.
    if (usage.folderOptions) {
        parser.addOption(folder);
        parser.addOption(dataFolder);
    }
    for (const char* qt : kQtValueOptions) {
        // The value name makes the option take the next word: in "-platform xcb" the xcb would
        // otherwise count as a positional argument, which is refused below.
        QCommandLineOption option(QString::fromLatin1(qt), {}, "value");
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    for (const char* qt : kQtFlagOptions) {
        QCommandLineOption option(QString::fromLatin1(qt));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }

    QString error;
    // Unlike process(), parse() neither prints nor exits, which leaves the order of the answers
    // and the exit code to this function. The chain stops at the first mistake, so one is
    // reported.
    if (!parser.parse(arguments)) {
        error = parser.errorText();
    } else if (!parser.positionalArguments().isEmpty()) {
        error = ShownPlatform(SUITE_TEXT("Platform", "Unexpected argument '%1'."))
                    .arg(parser.positionalArguments().constFirst());
    } else if (usage.folderOptions && parser.isSet(folder) && parser.isSet(dataFolder)) {
        error = ShownPlatform(
            SUITE_TEXT("Platform", "--folder and --data-folder name two folders; give one."));
    } else if (usage.folderOptions && parser.isSet(folder) && parser.value(folder).isEmpty()) {
        error = ShownPlatform(SUITE_TEXT("Platform", "--folder names no folder."));
    }
    // Asked for help, the user gets it even with a mistake elsewhere on the line.
    if (parser.isSet(help)) {
        QString text = parser.helpText();
        // Without an application object the parser cannot know the program's name.
        text.replace("<executable_name>", name);
        Print(stdout, text);
        return 0;
    }
    if (!error.isEmpty()) {
        Print(stderr,
              name + ": " + error + "\n" +
                  ShownPlatform(SUITE_TEXT("Platform", "Try '%1 --help' for more information."))
                      .arg(name) +
                  "\n");
        return 2;
    }
    // Comes after the mistakes, so --version beside an unknown option gives 2 and no version.
    if (parser.isSet(version)) {
        Print(stdout, name + " " + SUITE_VERSION + "\n");
        return 0;
    }
    if (usage.folderOptions) {
        // Stored as UTF-8, whatever encoding argv came in. Empty can only mean not given, as an
        // empty name was turned away above.
        line.folder = parser.value(folder).toStdString();
        line.dataFolder = parser.isSet(dataFolder);
    }
    return std::nullopt;
}

}  // namespace qtdisp
