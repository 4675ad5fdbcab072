// The program's two command-line forms that a user can bind to a desktop shortcut; both ask the
// running program over the session bus (which starts it when it is not running) and never open a
// document file themselves:
//   quillmarigold --new-entry       a new entry from standard input or, without input, the clipboard
//   quillmarigold --lookup NAME     the text of the first entry whose name contains NAME, to stdout
#pragma once

#include "app/CommandLine.h"

// Runs the form the command line holds (NewEntry or Lookup) and answers the exit status (0 done, 1
// refused with the reason on standard error). argc and argv make the Qt application object.
int runServiceCommand(const CommandLine &line, int argc, char **argv);
