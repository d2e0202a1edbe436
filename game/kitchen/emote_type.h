#pragma once
// The three moods a person's bubble can show, and what a bubble picture is made of.
#include <cstdint>
#include <string>

#include "engine/core/color.h"

namespace MonoObjects {

enum class EmoteType : int32_t {
  Sad = 0,
  Happy = 1,
  Calm = 2,
};

// A bubble picture drawn from UI primitives: the bubble's background colour and a glyph on it.
struct EmotePicture {
  engine::Color background = engine::Color::White();
  std::string glyph;
  engine::Color glyphColor{0.f, 0.f, 0.f, 1.f};
  EmoteType mood = EmoteType::Calm;  // the face the person makes while it shows
};

}  // namespace MonoObjects
