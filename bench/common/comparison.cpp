#include "bench/common/comparison.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>

namespace bench {

namespace {

// The console output as usual, plus the time per iteration of every run kept by name.
class KeepingReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> nanoseconds;

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred || run.iterations == 0) continue;
      // With repetitions the median aggregate wins over the plain runs.
      const std::string name = run.run_name.str();
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (median) {
        nanoseconds[name] = PerIteration(run);
        fromMedian[name] = true;
      } else if (run.run_type != Run::RT_Aggregate && !fromMedian[name]) {
        nanoseconds[name] = PerIteration(run);
      }
    }
  }

 private:
  std::map<std::string, bool> fromMedian;

  static double PerIteration(const Run& run) {
    // GetAdjustedRealTime is in the run's display unit; bring it back to nanoseconds.
    return run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e9;
  }
};

}  // namespace

int RunWithComparisons(int argc, char** argv, const std::vector<Comparison>& pairs) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  KeepingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  bool header = false;
  for (const Comparison& pair : pairs) {
    auto ours = reporter.nanoseconds.find(pair.ours);
    auto peer = reporter.nanoseconds.find(pair.peer);
    if (ours == reporter.nanoseconds.end() || peer == reporter.nanoseconds.end()) continue;
    if (!header) {
      std::printf("\n%-44s %12s %12s %8s\n", "ours vs peer (time per iteration)", "ours ns",
                  "peer ns", "peer/ours");
      header = true;
    }
    std::printf("%-44s %12.1f %12.1f %7.2fx   (%s)\n", pair.ours.c_str(), ours->second,
                peer->second, peer->second / ours->second, pair.peer.c_str());
  }
  benchmark::Shutdown();
  return 0;
}

}  // namespace bench
