#include "engine/physics/bullet_memory.h"

#include <LinearMath/btAlignedAllocator.h>

#include <array>
#include <cstdint>
#include <mutex>
#include <new>

namespace engine::physics_detail {

namespace {

// Each block starts with a header that names its list; what follows stays 16-byte aligned.
constexpr size_t HEADER = 16;
constexpr size_t MIN_SHIFT = 5;  // 32-byte blocks, header included
constexpr size_t CLASSES = 12;   // up to 64 KiB
constexpr uint32_t LARGE = UINT32_MAX;

struct Header {
  uint32_t sizeClass;
};
static_assert(sizeof(Header) <= HEADER);

struct Pool {
  std::mutex mutex;  // Bullet runs on the frame thread, but nothing forbids a second thread
  std::array<void*, CLASSES> heads{};
};

// Never destroyed: Bullet objects of static lifetime may be freed after any destructor ran.
Pool& ThePool() {
  static Pool* pool = new Pool;
  return *pool;
}

uint32_t ClassOf(size_t total) {
  uint32_t c = 0;
  while (c < CLASSES && (size_t{1} << (MIN_SHIFT + c)) < total) ++c;
  return c < CLASSES ? c : LARGE;
}

void* Allocate(size_t size) {
  const size_t total = size + HEADER;
  const uint32_t c = ClassOf(total);
  void* block = nullptr;
  if (c != LARGE) {
    Pool& pool = ThePool();
    std::lock_guard lock(pool.mutex);
    if (void* head = pool.heads[c]) {
      pool.heads[c] = *static_cast<void**>(head);
      block = head;
    }
  }
  if (!block) block = ::operator new (c == LARGE ? total : size_t{1} << (MIN_SHIFT + c));
  static_cast<Header*>(block)->sizeClass = c;
  return static_cast<char*>(block) + HEADER;
}

void Free(void* p) {
  if (!p) return;
  void* block = static_cast<char*>(p) - HEADER;
  const uint32_t c = static_cast<Header*>(block)->sizeClass;
  if (c == LARGE) {
    ::operator delete(block);
    return;
  }
  Pool& pool = ThePool();
  std::lock_guard lock(pool.mutex);
  *static_cast<void**>(block) = pool.heads[c];
  pool.heads[c] = block;
}

}  // namespace

// Under the address sanitizer Bullet keeps its own allocator: blocks reused from free lists would
// hide a use after free inside Bullet's memory from it.
#if defined(__SANITIZE_ADDRESS__)
#define CC_BULLET_POOL 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CC_BULLET_POOL 0
#endif
#endif
#ifndef CC_BULLET_POOL
#define CC_BULLET_POOL 1
#endif

void UseBulletMemoryPool() {
  if constexpr (!CC_BULLET_POOL) return;
  static const bool installed = [] {
    ThePool();
    btAlignedAllocSetCustom(&Allocate, &Free);
    return true;
  }();
  (void)installed;
}

}  // namespace engine::physics_detail
