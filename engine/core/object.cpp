#include "engine/core/object.h"

namespace engine {

namespace object_detail {
constinit Generations g_generations;
}

namespace {

// Generations change when a slot is freed, so a handle to a freed slot never matches again.
struct Registry {
  std::vector<uint32_t> generations{0};  // slot 0 reserved
  std::vector<uint32_t> freeSlots;
  size_t live = 0;
  int nextInstanceId = 1;
};

Registry& Reg() {
  static Registry r;
  return r;
}

}  // namespace

Object::Object() {
  Registry& r = Reg();
  uint32_t slot;
  if (!r.freeSlots.empty()) {
    slot = r.freeSlots.back();
    r.freeSlots.pop_back();
  } else {
    slot = static_cast<uint32_t>(r.generations.size());
    r.generations.push_back(1);
    object_detail::g_generations = {r.generations.data(), r.generations.size()};
  }
  _handle = {slot, r.generations[slot]};
  _instanceId = r.nextInstanceId++;
  ++r.live;
}

Object::~Object() {
  Registry& r = Reg();
  ++r.generations[_handle.slot];
  r.freeSlots.push_back(_handle.slot);
  --r.live;
}

size_t Object::LiveCount() { return Reg().live; }

}  // namespace engine
