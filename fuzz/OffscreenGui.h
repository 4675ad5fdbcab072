// For a fuzz target that builds documents: the offscreen GUI application they need, made once
// before the first input. Include it in the target's one source file.
#pragma once

#include <QGuiApplication>

#include <cstdlib>

// Qt's font database keeps fontconfig's patterns for the life of the process.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QGuiApplication app(*argc, *argv);
    return 0;
}
