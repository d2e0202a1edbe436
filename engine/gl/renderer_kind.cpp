/*
 * Spots CPU renderers by searching the driver's renderer text for known names.
 */
#include "engine/gl/renderer_kind.h"

#include <array>

namespace engine {

bool IsSoftwareRenderer(std::string_view glRenderer) {
  static constexpr std::array<std::string_view, 5> SOFTWARE = {
      "llvmpipe", "softpipe", "SwiftShader", "Software Rasterizer", "Microsoft Basic Render"};
  // Matches anywhere in the text, case-sensitively, so "llvmpipe (LLVM)" counts; empty text
  // matches nothing.
  for (std::string_view name : SOFTWARE)
    if (glRenderer.find(name) != std::string_view::npos) return true;
  return false;
}

}  // namespace engine
