/*
 * Runs a table of GL renderer strings through IsSoftwareRenderer and prints the string of a row
 * that fails.
 */
#include "engine/gl/renderer_kind.h"

#include <gtest/gtest.h>

namespace engine {
namespace {

TEST(IsSoftwareRenderer, KnowsTheCpuRenderersOfDesktopAndBrowser) {
  struct Case {
    const char* renderer;
    bool software;
  };
  // ANGLE and Mesa stand in true and false rows alike, so neither word can decide; llvmpipe,
  // softpipe and SwiftShader mark the true ones.
  const Case cases[] = {
      {"llvmpipe (LLVM 15.0.6, 256 bits) (OpenGL ES 3.2 Mesa 22.3.6)", true},
      {"softpipe", true},
      {"ANGLE (Google, Vulkan 1.3.0 (SwiftShader Device (Subzero) (0x0000C0DE)), SwiftShader "
       "driver)",
       true},
      {"Google SwiftShader", true},
      {"Mali-G78 (OpenGL ES 3.2 v1.r32p1)", false},
      {"Apple GPU", false},
      {"ANGLE (Intel, Mesa Intel(R) UHD Graphics 620 (KBL GT2), OpenGL 4.6)", false},
      {"WebKit WebGL", false},  // a masked name says nothing: treated as hardware
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsSoftwareRenderer(c.renderer), c.software) << c.renderer;
}

}  // namespace
}  // namespace engine
