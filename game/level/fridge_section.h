#pragma once
#include <cstdint>

namespace MonoObjects {

// The fridge states FridgeData::Open can show at once (the authoring tool's preview).
enum class FridgeSection : int32_t {
  Freezer = 0,
  Center = 1,
  Double = 2,
};

}  // namespace MonoObjects
