// What a piece of code writes to standard output, taken at the file descriptor so that writes of
// the C library and of the program's logging are caught alike.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <unistd.h>

inline std::string captureStdout(const std::function<void()> &body)
{
    std::fflush(stdout);
    FILE *sink = std::tmpfile();
    const int saved = ::dup(STDOUT_FILENO);
    ::dup2(::fileno(sink), STDOUT_FILENO);
    body();
    std::fflush(stdout);
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    std::string out;
    std::rewind(sink);
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, sink)) > 0)
        out.append(buffer, n);
    std::fclose(sink);
    return out;
}
