// What the program was asked to do on its command line, read before any Qt object exists (so that
// --help and --version work without a display). Qt's own window-system options are left for
// QApplication, which takes them out of argv itself.
#pragma once

#include <QString>
#include <QStringList>

struct CommandLine {
    enum class Action {
        Open,     // the program itself, with the files (possibly none)
        Help,     // usage on standard output, status 0
        Version,  // the version on standard output, status 0
        NewEntry, // the service form --new-entry
        Lookup,   // the service form --lookup NAME
        Misuse,   // usage on standard error, status 2
    };
    Action action = Action::Open;
    QStringList files;  // for Open: as given, after "--" too
    QString lookupName; // for Lookup
    QString problem;    // for Misuse: what was wrong, one line
};

// Reads the arguments after the program's name. "--" ends the options: everything after it is a
// file name, also one that begins with "-".
CommandLine parseCommandLine(const QStringList &arguments);
CommandLine parseCommandLine(int argc, char **argv);

// The usage text, ending in a newline.
QString commandLineUsage();
// "QuillMarigold <version>", ending in a newline.
QString versionText();
