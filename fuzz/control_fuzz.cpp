// Control lines: parsed and checked against the vocabulary (verb and fields) without running,
// so no input can ask for hours of frames.
#include <stdexcept>

#include "app/control/control_session.h"
#include "fuzz_game.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    (void)app::control::ControlSession::ParseCommand(fuzz::Text(data, size), true);
  } catch (const std::runtime_error&) {
    // A refused line: the message is the product.
  }
  return 0;
}
