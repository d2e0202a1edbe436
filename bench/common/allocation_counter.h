#pragma once
// Counts every heap allocation of the benchmark binary that links allocation_counter.cpp (it
// replaces the global operator new), so a benchmark can prove a path allocates nothing.
#include <cstddef>

namespace bench {

// Allocations made by the calling thread since it started: a frame's count leaves out what
// other threads (the settings writer) allocate meanwhile.
size_t Allocations();

}  // namespace bench
