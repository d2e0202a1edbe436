#pragma once
// A benchmark main that runs every registered benchmark as usual, then prints each pair of
// (ours, peer) side by side: both times per iteration and peer / ours (above 1: we are faster).
// Both run in the same binary and the same run, so the ratio is measured, not compared across
// machines.
#include <string>
#include <vector>

namespace bench {

struct Comparison {
  std::string ours;  // benchmark names as registered (with any /arg suffix)
  std::string peer;
};

// Runs the benchmarks (the usual --benchmark_* flags apply) and the comparisons of the pairs
// that ran. Returns the process exit code.
int RunWithComparisons(int argc, char** argv, const std::vector<Comparison>& pairs);

}  // namespace bench
