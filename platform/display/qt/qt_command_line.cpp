#include "platform/display/qt/qt_command_line.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/display/qt/qt_translation.h"
#include "platform/runtime/translation.h"

namespace qtdisp {
namespace {

// Writes in the locale's encoding and counts bytes after the conversion, since a character may
// take several.
void Print(std::FILE* to, const QString& text) {
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), to);
    std::fflush(to);
}

QStringList Arguments(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
    }
    return arguments;
}

// A help line of the program's; %1 names the program.
QString OptionHelp(const disp::CommandOption& option, const QString& name) {
    const QString text = ShownPlatform(option.help);
    return text.contains(QStringLiteral("%1")) ? text.arg(name) : text;
}

// The program's own options, and no others: Qt's are Qt's to take.
struct Options {
    Options(const disp::CommandLineUsage& program, const QString& name)
        : help({"h", "help"},
               ShownPlatform(SUITE_TEXT("Platform", "Displays help on commandline options."))),
          version({"v", "version"},
                  ShownPlatform(SUITE_TEXT("Platform", "Displays version information."))),
          usage(program) {
        // Qt's options are single-dash words; "-platform" is not -p -l -a ...
        parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
        parser.setApplicationDescription(ShownPlatform(usage.description));
        parser.addOption(help);
        parser.addOption(version);
        for (const disp::CommandOption& o : usage.options) {
            own.emplace_back(QString::fromStdString(o.name), OptionHelp(o, name),
                             QString::fromStdString(o.valueName));
            parser.addOption(own.back());
        }
    }

    // The program's options the line gives, as the parser has read them.
    disp::CommandLine Read() const {
        disp::CommandLine line;
        for (std::size_t i = 0; i < own.size(); ++i) {
            if (parser.isSet(own[i])) {
                line.Set(usage.options[i].name, usage.options[i].valueName.empty()
                                                    ? std::string()
                                                    : parser.value(own[i]).toStdString());
            }
        }
        return line;
    }

    // The mistakes of a line the parser has read without an error of its own.
    QString Mistake() const {
        if (!parser.positionalArguments().isEmpty()) {
            return ShownPlatform(SUITE_TEXT("Platform", "Unexpected argument '%1'."))
                .arg(parser.positionalArguments().constFirst());
        }
        if (usage.mistake) {
            if (const char* mistake = usage.mistake(Read())) {
                return ShownPlatform(mistake);
            }
        }
        return {};
    }

    QCommandLineParser parser;
    const QCommandLineOption help, version;
    std::vector<QCommandLineOption> own;
    const disp::CommandLineUsage& usage;
};

// Whether the environment or the line names a window system for Qt to open.
bool WindowSystemNamed(const QStringList& arguments) {
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        if (!qEnvironmentVariableIsEmpty(variable)) {
            return true;
        }
    }
    for (const QString& argument : arguments) {
        for (const char* option : {"platform", "display"}) {
            const QString word = QString::fromLatin1(option);
            for (const QString& dashes : {QStringLiteral("-"), QStringLiteral("--")}) {
                if (argument == dashes + word || argument.startsWith(dashes + word + u'=')) {
                    return true;
                }
            }
        }
    }
    return false;
}

int Refuse(const QString& name, const QString& error) {
    Print(stderr, name + ": " + error + "\n" +
                      ShownPlatform(SUITE_TEXT("Platform", "Try '%1 --help' for more information."))
                          .arg(name) +
                      "\n");
    return 2;
}

}  // namespace

std::optional<int> ReadCommandLine(int argc, char** argv, const disp::CommandLineUsage& usage,
                                   disp::CommandLine& line) {
    const QStringList arguments = Arguments(argc, argv);
    const QString name = QString::fromStdString(usage.name);
    InstallTranslations();
    // The parser's own texts ("Usage:", "Unknown option") come in the user's language through
    // Qt's catalogue, which needs an application object: one of no window system, for the time
    // of the reading, and only where such a text is shown (a start with a sound line makes none).
    bool qtTexts = false;
    {
        Options quick(usage, name);
        const bool sound = quick.parser.parse(arguments);
        qtTexts = quick.parser.isSet(quick.help) ||
                  (!sound && !quick.parser.isSet(quick.version) &&
                   (quick.parser.unknownOptionNames().isEmpty() || !WindowSystemNamed(arguments)));
    }
    // Named as the help's usage line names it.
    QByteArray readingName = name.toLocal8Bit();
    int readingArgc = 1;
    char* readingArgv[] = {readingName.data(), nullptr};
    std::unique_ptr<QCoreApplication> reading;
    if (qtTexts && !QCoreApplication::instance()) {
        reading = std::make_unique<QCoreApplication>(readingArgc, readingArgv);
        InstallQtTranslations(*reading);
    }

    Options options(usage, name);
    const bool read = options.parser.parse(arguments);
    // Asked for help or the version, the user gets it, whatever else the line holds.
    if (options.parser.isSet(options.help)) {
        QString text = options.parser.helpText();
        // Without the program's application object the parser cannot know its name.
        text.replace("<executable_name>", name);
        Print(stdout, text);
        return 0;
    }
    if (options.parser.isSet(options.version)) {
        Print(stdout, name + " " + QString::fromStdString(usage.version) + "\n");
        return 0;
    }
    if (!read && options.parser.unknownOptionNames().isEmpty()) {
        return Refuse(name, options.parser.errorText());
    }
    // An option of no name of the program's may be Qt's, and an argument after it its value:
    // the application object takes what is Qt's, and CheckCommandLine reads what is left. With
    // no window system named, no platform plug-in can start to take one: refused at once.
    if (!read && !WindowSystemNamed(arguments)) {
        return Refuse(name, options.parser.errorText());
    }
    if (read) {
        if (const QString mistake = options.Mistake(); !mistake.isEmpty()) {
            return Refuse(name, mistake);
        }
    }
    line = options.Read();
    line.leftForQt = !read;
    return std::nullopt;
}

std::optional<int> CheckCommandLine(int argc, char** argv, const disp::CommandLineUsage& usage) {
    const QStringList arguments = Arguments(argc, argv);
    const QString name = QString::fromStdString(usage.name);
    Options options(usage, name);
    if (!options.parser.parse(arguments)) {
        return Refuse(name, options.parser.errorText());
    }
    if (const QString mistake = options.Mistake(); !mistake.isEmpty()) {
        return Refuse(name, mistake);
    }
    return std::nullopt;
}

}  // namespace qtdisp
