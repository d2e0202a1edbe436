#pragma once
// EmoteCanvas: a pooled speech bubble. While active it sits on its person at the end of every
// frame (after the person moved) and faces the way the camera rig faces, not the way the person
// faces.
//
// Authored fields (content type "EmoteCanvas"):
//   emoteImage  "#id"  Image: the bubble, tinted with the picture's background
//   emoteGlyph  "#id"  Text: the picture's glyph
#include "engine/core/core.h"
#include "engine/ui/ui.h"
#include "game/core/mono_pooled.h"
#include "game/kitchen/emote_type.h"

namespace MonoObjects {

class Person;

class EmoteCanvas : public Core::MonoPooled {
 public:
  static constexpr const char* INITIALIZE_ROUTINE = "Initialize";

  engine::Ref<engine::Image> emoteImage;
  engine::Ref<engine::Text> emoteGlyph;

  void Activate(Person& person, const EmotePicture& emote);
  void ReturnToPool() override;  // stops following first
  Person* PersonToFollow() const { return _personToFollow.Get(); }

 private:
  engine::Routine Initialize();
  void Follow();

  engine::Ref<Person> _personToFollow;
};

}  // namespace MonoObjects
