#include "bench/soak/live_heap.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>

// Every C and C++ allocation of the process (the game, Bullet, the JSON parser, libc itself, on
// every thread) ends in these, since definitions in the executable take precedence over libc's.
// Each block carries its requested size in a header in front of it, so the count is what the
// program asked for: the allocator's own rounding, and chunks it hands out whole rather than
// split, are not growth (they made a usable-size count rise by ~260 KiB a loop while the bytes
// asked for stayed flat).
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);
}

namespace {

struct alignas(16) Header {
  size_t size;  // bytes requested
  void* base;   // what libc returned; not just before the header for over-aligned blocks
};
static_assert(sizeof(Header) == 16);

std::atomic<int64_t> g_live{0};

Header* HeaderOf(void* p) { return static_cast<Header*>(p) - 1; }

void* Finish(void* base, void* user, size_t size) {
  Header* h = HeaderOf(user);
  h->size = size;
  h->base = base;
  g_live.fetch_add(static_cast<int64_t>(size), std::memory_order_relaxed);
  return user;
}

void* Aligned(size_t alignment, size_t size) {
  if (alignment <= alignof(Header)) return malloc(size);
  if (size > SIZE_MAX - alignment) return nullptr;
  // The header sits in the padding in front of the aligned block.
  void* base = __libc_memalign(alignment, size + alignment);
  if (!base) return nullptr;
  return Finish(base, static_cast<char*>(base) + alignment, size);
}

}  // namespace

int64_t bench::LiveHeapBytes() { return g_live.load(std::memory_order_relaxed); }

extern "C" {

void* malloc(size_t size) {
  if (size > SIZE_MAX - sizeof(Header)) return nullptr;
  void* base = __libc_malloc(size + sizeof(Header));
  if (!base) return nullptr;
  return Finish(base, static_cast<Header*>(base) + 1, size);
}

void* calloc(size_t count, size_t size) {
  if (size != 0 && count > (SIZE_MAX - sizeof(Header)) / size) {
    errno = ENOMEM;
    return nullptr;
  }
  void* base = __libc_calloc(1, count * size + sizeof(Header));
  if (!base) return nullptr;
  return Finish(base, static_cast<Header*>(base) + 1, count * size);
}

void free(void* p) {
  if (!p) return;
  Header* h = HeaderOf(p);
  g_live.fetch_sub(static_cast<int64_t>(h->size), std::memory_order_relaxed);
  __libc_free(h->base);
}

void* realloc(void* p, size_t size) {
  if (!p) return malloc(size);
  if (size == 0) {
    free(p);
    return nullptr;
  }
  Header* h = HeaderOf(p);
  const size_t old = h->size;
  if (h->base != h) {  // over-aligned: moved by hand, keeping no alignment promise
    void* q = malloc(size);
    if (!q) return nullptr;
    std::memcpy(q, p, old < size ? old : size);
    free(p);
    return q;
  }
  if (size > SIZE_MAX - sizeof(Header)) return nullptr;
  void* base = __libc_realloc(h, size + sizeof(Header));
  if (!base) return nullptr;
  g_live.fetch_sub(static_cast<int64_t>(old), std::memory_order_relaxed);
  return Finish(base, static_cast<Header*>(base) + 1, size);
}

size_t malloc_usable_size(void* p) { return p ? HeaderOf(p)->size : 0; }

void* memalign(size_t alignment, size_t size) { return Aligned(alignment, size); }

void* aligned_alloc(size_t alignment, size_t size) { return Aligned(alignment, size); }

int posix_memalign(void** out, size_t alignment, size_t size) {
  if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
  void* p = Aligned(alignment, size);
  if (!p) return ENOMEM;
  *out = p;
  return 0;
}

void* valloc(size_t size) { return Aligned(static_cast<size_t>(sysconf(_SC_PAGESIZE)), size); }

void* pvalloc(size_t size) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return Aligned(page, (size + page - 1) / page * page);
}

}  // extern "C"
