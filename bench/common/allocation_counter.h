#pragma once
// Counts every heap allocation of the benchmark binary that links allocation_counter.cpp (it
// replaces the global operator new), so a benchmark can prove a path allocates nothing.
#include <cstddef>

namespace bench {

size_t Allocations();  // allocations since the program started

}  // namespace bench
