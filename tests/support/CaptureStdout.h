// What a piece of code writes to standard output or standard error, taken at the file descriptor so
// that writes of the C library and of the program's logging are caught alike.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <unistd.h>

inline std::string captureOutput(FILE *stream, const std::function<void()> &body)
{
    const int descriptor = ::fileno(stream);
    std::fflush(stream);
    FILE *sink = std::tmpfile();
    const int saved = ::dup(descriptor);
    ::dup2(::fileno(sink), descriptor);
    body();
    std::fflush(stream);
    ::dup2(saved, descriptor);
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

inline std::string captureStdout(const std::function<void()> &body)
{
    return captureOutput(stdout, body);
}

inline std::string captureStderr(const std::function<void()> &body)
{
    return captureOutput(stderr, body);
}
