// main() for the benchmarks: runs them as BENCHMARK_MAIN() does, then exits with 1 when any
// benchmark stopped with State::SkipWithError, so that a benchmark whose result is wrong (a
// warm query that allocated, a reachable pair without a path) fails `ctest -L bench`.
// A benchmark file ends with HF_BENCHMARK_MAIN() and links hf_bench_main.
#pragma once

namespace hf::bench {
// Runs the benchmarks selected by the command line; 0 when all of them ran without an
// error, 1 otherwise (each failed benchmark is named on stderr), 2 for bad arguments.
int RunBenchmarks(int argc, char** argv);
}  // namespace hf::bench

#define HF_BENCHMARK_MAIN()                          \
    int main(int argc, char** argv) {                \
        return hf::bench::RunBenchmarks(argc, argv); \
    }
