/*
 * Fills a bubble with a picture and keeps it on a person through a routine that runs until
 * ReturnToPool stops it.
 */
#include "game/kitchen/emote_canvas.h"

#include "engine/core/transform_math.h"
#include "game/core/wait.h"
#include "game/kitchen/person.h"
#include "game/presentation/player_camera_controller.h"

namespace MonoObjects {

void EmoteCanvas::Activate(Person& person, const EmotePicture& emote) {
  _personToFollow = engine::Ref<Person>(&person);
  if (engine::Image* image = emoteImage.Get()) image->color = emote.background;
  if (engine::Text* glyph = emoteGlyph.Get()) {
    glyph->text = emote.glyph;
    glyph->color = emote.glyphColor;
  }
  StartRoutine(Initialize(), INITIALIZE_ROUTINE);
}

// Once the person is gone the bubble stays where it was; the routine keeps running.
void EmoteCanvas::Follow() {
  Person* person = _personToFollow.Get();
  if (!person) return;
  engine::Node& node = GetNode();
  node.SetPosition(person->Position());
  if (auto* rig = Controllers::PlayerCameraController::Instance())
    node.SetRotation(engine::LookRotation(rig->Forward()));
}

engine::Routine EmoteCanvas::Initialize() {
  for (;;) {
    // Placed once before the first wait, then again after each end of frame.
    Follow();
    co_await Utils::Wait::EndOfFrame();
  }
}

void EmoteCanvas::ReturnToPool() {
  // Following ends before the base class takes the bubble back, so a pooled one is not moved.
  StopRoutine(INITIALIZE_ROUTINE);
  _personToFollow = {};
  Core::MonoPooled::ReturnToPool();
}

}  // namespace MonoObjects
