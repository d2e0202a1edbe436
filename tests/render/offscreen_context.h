#pragma once
// The hidden offscreen GL context the render tests draw into. A test program opens one for all
// its tests (SDL's video starts once per process); where none can be made, the tests skip with
// the reason.
#include <memory>
#include <string>

#include "engine/platform/desktop_platform.h"

namespace render_test {

inline void OpenOffscreenContext(int width, int height,
                                 std::unique_ptr<engine::DesktopPlatform>& platform,
                                 std::string& skipReason) {
  auto opened = engine::DesktopPlatform::Open(engine::WindowOptions::Offscreen(width, height));
  if (!opened)
    skipReason = "no OpenGL ES 3 context can be made here: " + opened.Error();
  else
    platform = std::move(*opened);
}

}  // namespace render_test
