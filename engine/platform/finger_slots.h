#pragma once
// FingerSlots: turns the platform's finger identifiers (any 64-bit value) into the small touch
// pointer ids the engine tracks, 0 up, the lowest free one first, so a lone finger is always 0.
#include <cstdint>

namespace engine {

class FingerSlots {
 public:
  static constexpr int MAX_FINGERS = 16;

  // The pointer id of `finger`; a new one when `allocate` (a finger going down). -1 when the
  // finger is unknown, or when more fingers are down than the engine tracks.
  int IdFor(int64_t finger, bool allocate) {
    for (int i = 0; i < MAX_FINGERS; ++i)
      if (_used[i] && _fingers[i] == finger) return i;
    if (!allocate) return -1;
    for (int i = 0; i < MAX_FINGERS; ++i)
      if (!_used[i]) {
        _used[i] = true;
        _fingers[i] = finger;
        return i;
      }
    return -1;
  }
  void Release(int64_t finger) {
    int i = IdFor(finger, false);
    if (i >= 0) _used[i] = false;
  }
  void ReleaseAll() {
    for (bool& used : _used) used = false;
  }

 private:
  int64_t _fingers[MAX_FINGERS] = {};
  bool _used[MAX_FINGERS] = {};
};

}  // namespace engine
