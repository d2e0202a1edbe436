#pragma once
// What the fuzz targets share: one game set up once per process (types registered, content from
// the source tree, settings in memory) and a data folder of their own.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/game_setup.h"

namespace fuzz {

app::GameSetup& Game();  // made on first use, kept for the process

inline std::string_view Text(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

}  // namespace fuzz
