#pragma once
// Bytes the program has asked for and not yet freed, counted by this binary's own malloc family
// (live_heap.cpp wraps glibc's), so the allocator's rounding and bookkeeping are not read as
// growth the way mallinfo's figures are.
#include <cstdint>

namespace bench {

int64_t LiveHeapBytes();

}  // namespace bench
