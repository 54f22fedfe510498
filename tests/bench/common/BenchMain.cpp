/*
 * Runs the registered benchmarks through a reporter that hands each call on to the library's
 * display reporter and, on the way, keeps a line for each run that ended in an error. When all
 * runs are over, the kept lines decide the exit code and are printed.
 */
#include "bench/common/BenchMain.h"

#include <iostream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace hf::bench {

namespace {

// Passes everything to the console reporter and notes the runs that ended in an error.
class FailureCountingReporter : public benchmark::BenchmarkReporter {
public:
    explicit FailureCountingReporter(benchmark::BenchmarkReporter& display) : display_(display) {}

    // The answer must be passed on: false tells the library not to run the benchmarks.
    bool ReportContext(const Context& context) override { return display_.ReportContext(context); }
    // Called again for later benchmarks, so failures_ grows over the whole session.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred)
                failures_.push_back(run.benchmark_name() + ": " + run.error_message);
        }
        display_.ReportRuns(runs);
    }
    void Finalize() override { display_.Finalize(); }

    const std::vector<std::string>& Failures() const { return failures_; }

private:
    benchmark::BenchmarkReporter& display_;
    std::vector<std::string> failures_;
};

}  // namespace

int RunBenchmarks(int argc, char** argv) {
    // Initialize takes the flags it knows out of argv, so whatever remains can be reported as
    // unrecognized.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 2;
    // The default display reporter is owned by the library.
    FailureCountingReporter reporter(*benchmark::CreateDefaultDisplayReporter());
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (reporter.Failures().empty())
        return 0;
    std::cerr << reporter.Failures().size() << " benchmark(s) failed:\n";
    for (const std::string& failure : reporter.Failures())
        std::cerr << "  " << failure << "\n";
    return 1;
}

}  // namespace hf::bench
