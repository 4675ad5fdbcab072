// The end of every benchmark program: after Google Benchmark's table, one line per figure for
// scripts, the word "ratio" first and the ratio as the last number on the line:
//   ratio write/mandatory 10000 0.27
// Figures compare two benchmarks of the same run, so that a loaded machine slows both alike.
#pragma once

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace bench
{

class RatioReporter : public benchmark::ConsoleReporter
{
  public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.error_occurred || run.run_type != Run::RT_Iteration || run.iterations == 0)
                continue;
            // With --benchmark_repetitions the best run counts: interference only slows a run.
            const double seconds = run.real_accumulated_time / double(run.iterations);
            const std::string name = shortName(run);
            const auto [it, added] = m_seconds.try_emplace(name, seconds);
            if (!added && seconds < it->second)
                it->second = seconds;
            for (const auto &[counterName, counter] : run.counters)
                m_counters[name + "/" + counterName] = counter.value;
        }
    }

    // Wall-clock seconds per iteration of the named benchmark: its function or registered name and
    // its arguments ("BM_ReadDocument/10000"), without the run options; NaN when it did not run.
    double seconds(const std::string &benchmark) const
    {
        const auto it = m_seconds.find(benchmark);
        return it == m_seconds.end() ? NAN : it->second;
    }

    // A counter of the named benchmark; NaN when it did not run.
    double counter(const std::string &benchmark, const std::string &name) const
    {
        const auto it = m_counters.find(benchmark + "/" + name);
        return it == m_counters.end() ? NAN : it->second;
    }

    // Time of one benchmark over another's: below 1 is faster.
    double timeRatio(const std::string &benchmark, const std::string &reference) const
    {
        return seconds(benchmark) / seconds(reference);
    }

  private:
    static std::string shortName(const Run &run)
    {
        const auto &name = run.run_name;
        return name.args.empty() ? name.function_name : name.function_name + "/" + name.args;
    }

    std::map<std::string, double> m_seconds;
    std::map<std::string, double> m_counters;
};

// Prints one figure; nothing when a benchmark of it did not run (filtered out or failed).
inline void printRatio(const std::string &label, double ratio)
{
    if (std::isfinite(ratio))
        std::printf("ratio %s %.3f\n", label.c_str(), ratio);
}

// Runs the registered benchmarks, then lets `figures` print the ratio lines.
inline int runWithRatios(int argc, char **argv, const std::function<void(const RatioReporter &)> &figures)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    figures(reporter);
    std::fflush(stdout);
    benchmark::Shutdown();
    return 0;
}

} // namespace bench
