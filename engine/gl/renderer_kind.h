#pragma once
// What kind of GPU a context runs on, from its GL_RENDERER text.
#include <string_view>

namespace engine {

// True for renderers that draw on the CPU: Mesa's llvmpipe and softpipe, SwiftShader (the
// software WebGL of Chromium), Microsoft's basic renderer. They pay for every sample and pass.
bool IsSoftwareRenderer(std::string_view glRenderer);

}  // namespace engine
