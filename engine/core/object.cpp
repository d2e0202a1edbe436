#include "engine/core/object.h"

namespace engine {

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

bool Object::IsAlive(ObjectHandle h) {
  const Registry& r = Reg();
  return h.slot != 0 && h.slot < r.generations.size() && r.generations[h.slot] == h.generation;
}

size_t Object::LiveCount() { return Reg().live; }

}  // namespace engine
