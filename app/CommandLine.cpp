/*
 * Turns the program's arguments into a CommandLine value: an action with the files, lookup name or
 * problem text that belongs to it. The argc/argv overload only decodes the arguments and hands
 * them to the list overload, which does the parsing. Nothing is printed or run here; a mistake
 * comes back as a Misuse result, and the usage and version texts are returned as strings.
 */
#include "app/CommandLine.h"

#include "qm/Version.h"

namespace
{

// Qt's own options with a value, and without one; QApplication reads and removes them.
const QStringList qtOptionsWithValue = {
    QStringLiteral("-platform"),        QStringLiteral("-platformpluginpath"),
    QStringLiteral("-platformtheme"),   QStringLiteral("-plugin"),
    QStringLiteral("-qwindowgeometry"), QStringLiteral("-qwindowicon"),
    QStringLiteral("-qwindowtitle"),    QStringLiteral("-display"),
    QStringLiteral("-geometry"),        QStringLiteral("-style"),
    QStringLiteral("-stylesheet"),      QStringLiteral("-session"),
};
// Spelled with one dash, like the names above, because the parser drops a second dash before it
// searches either list.
const QStringList qtOptionsAlone = {QStringLiteral("-reverse"), QStringLiteral("-widgetcount")};

CommandLine misuse(const QString &problem)
{
    CommandLine line;
    line.action = CommandLine::Action::Misuse;
    line.problem = problem;
    return line;
}

} // namespace

CommandLine parseCommandLine(const QStringList &arguments)
{
    // The service forms are whole command lines of their own.
    if (!arguments.isEmpty() && arguments.first() == QLatin1String("--new-entry")) {
        if (arguments.size() != 1)
            return misuse(QStringLiteral("--new-entry takes no arguments"));
        CommandLine line;
        line.action = CommandLine::Action::NewEntry;
        return line;
    }
    if (!arguments.isEmpty() && arguments.first() == QLatin1String("--lookup")) {
        // The count includes the option itself. NAME is taken as it stands, so "--lookup --help"
        // looks up "--help".
        if (arguments.size() != 2)
            return misuse(QStringLiteral("--lookup takes one NAME"));
        CommandLine line;
        line.action = CommandLine::Action::Lookup;
        line.lookupName = arguments.at(1);
        return line;
    }

    CommandLine line;
    bool optionsEnded = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        // After "--" even a dashed argument is a file: "a -- -b --" yields a, -b and --.
        if (optionsEnded || !argument.startsWith(u'-')) {
            line.files.append(argument);
            continue;
        }
        // Qt reads its options with one dash or two.
        const QString qtForm = argument.startsWith(QLatin1String("--")) ? argument.mid(1) : argument;
        if (argument == QLatin1String("--")) {
            optionsEnded = true;
        } else if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            // The first deciding argument wins: "a.txt --help --bogus" gives Help and drops the
            // file, while "--bogus --help" is a misuse.
            return CommandLine{CommandLine::Action::Help, {}, {}, {}};
        } else if (argument == QLatin1String("--version")) {
            return CommandLine{CommandLine::Action::Version, {}, {}, {}};
        } else if (argument == QLatin1String("--new-entry") || argument == QLatin1String("--lookup")) {
            // Reached only when the option is not the first argument, as in "a.txt --lookup x".
            return misuse(QStringLiteral("%1 is a command line of its own").arg(argument));
        } else if (qtOptionsAlone.contains(qtForm) || qtForm.startsWith(QLatin1String("-style="))) {
            continue;
        } else if (qtOptionsWithValue.contains(qtForm)) {
            // Steps over the value so that it is not taken for a file: "-platform xcb a.txt"
            // leaves only a.txt. The value itself is not checked, even if it begins with a dash.
            if (++i == arguments.size())
                return misuse(QStringLiteral("%1 needs a value").arg(argument));
        } else {
            return misuse(QStringLiteral("unknown option %1").arg(argument));
        }
    }
    return line;
}

CommandLine parseCommandLine(int argc, char **argv)
{
    QStringList arguments;
    // Starts at 1 to leave out the program's name.
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return parseCommandLine(arguments);
}

QString commandLineUsage()
{
    return QStringLiteral(
        "usage: quillmarigold [FILE...]\n"
        "       quillmarigold -- FILE...     (file names that begin with \"-\")\n"
        "       quillmarigold --new-entry    a new entry in the open document from standard\n"
        "                                    input, or from the clipboard\n"
        "       quillmarigold --lookup NAME  the text of the first entry whose name contains NAME\n"
        "       quillmarigold --help | --version\n"
        "\n"
        "A program already running in this session opens the files itself.\n");
}

QString versionText()
{
    // QM_VERSION has to be a string literal, since it is joined to its neighbours at compile time.
    return QStringLiteral("QuillMarigold " QM_VERSION "\n");
}
