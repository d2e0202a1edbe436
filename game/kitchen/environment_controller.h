#pragma once
// EnvironmentController: directs the story around every level in the kitchen room. On the tap to
// play the door swings and the kitchen person walks in with the shopping; on arrival the level
// starts. When the last section is done the kitchen person walks into the kitchen, guests run to
// the fridge and eat, run out again, the kitchen person runs out crying, and when the door has
// closed behind the last guest the level is completed and the next one prepared, back to back.
//
// Guests are drawn out of `persons` (so none is sent down two paths of one ending) and put back
// when they are out again; the kitchen person is never drawn. With fewer guests than paths the
// extra paths stay empty; with none the meal and the end follow at once. A level start that was
// raised by someone else during the walk in (a control script) is not raised a second time, so
// a level never sets its first section up twice.
//
// Authored fields (content type "EnvironmentController"): see the field list below; paths are
// {"points": ["#node", ...]}, pictures {"background": colour, "glyph": "...", "glyphColor":
// colour}.
#include <array>
#include <glm/vec3.hpp>
#include <vector>

#include "engine/core/core.h"
#include "game/core/path.h"
#include "game/kitchen/bag.h"
#include "game/kitchen/emote_type.h"
#include "game/kitchen/person.h"

namespace Controllers {

class EnvironmentController : public engine::Component {
 public:
  using PersonList = std::vector<engine::Ref<MonoObjects::Person>>;
  using PictureList = std::vector<MonoObjects::EmotePicture>;

  PersonList persons;
  engine::Ref<MonoObjects::Person> _currentKitchenPerson;
  std::vector<engine::Ref<MonoObjects::Bag>> bags;
  PictureList sadEmotes, happyEmotes, calmEmotes;

  float cameraToRoomViewDuration = 1.f;
  float personsToFridgeDuration = 2.f;
  float doorToFridgeDuration = 3.f;
  float fridgeToKitchenDuration = 1.5f;
  float kitchenToDoorDuration = 2.f;
  float personEatDuration = 2.f;
  float doorOpenDuration = 0.5f;
  float doorCloseDelayForLevelStart = 1.f;
  float doorCloseDelayForLevelEnd = 1.f;
  float doorCloseDuration = 0.5f;

  engine::Ref<engine::Node> cameraDoorView;
  engine::Ref<engine::Node> cameraRoomView;
  Utils::Path doorToFridgePath, fridgeToKitchenPath, kitchenToDoorPath;
  std::vector<Utils::Path> otherFridgePaths;
  engine::Ref<engine::Node> doorTransform;
  glm::vec3 doorOpenAngle{0.f, 90.f, 0.f};

  const PersonList& PersonsInUse() const { return _personsInUse; }
  const glm::vec3& DoorCloseAngle() const { return _doorCloseAngle; }
  const PictureList& Pictures(MonoObjects::EmoteType type) const;

  static constexpr float KITCHEN_PERSON_LOOK_WAIT = 0.2f;
  static constexpr float DOOR_VIEW_SECONDS = 0.2f;
  static constexpr float FIRST_VIEW_SECONDS = 0.001f;  // at once (0 would mean the rig's own time)

 protected:
  void Awake() override;
  void Start() override;  // the rig starts at the door view, as it is after every level

 private:
  void OnTapToPlay();
  void OnEndingStarted();
  void OnLevelStarted() { _levelStartedSinceTap = true; }
  void OnLevelCompleted() {}
  void OnPrepareLevel() {}
  const MonoObjects::EmotePicture* GetRandomEmote(MonoObjects::EmoteType type) const;
  static void CompleteLevel();
  engine::Routine DoorSwing(float closeDelay, bool completesLevel);
  engine::Routine WalkIn(MonoObjects::Person& kitchenPerson);
  engine::Routine Ending();
  void StartLevel();
  engine::TweenHandle BringPeopleIn();
  void LetPeopleEat();
  void TakePersonBack(MonoObjects::Person& person);
  MonoObjects::Person* DrawGuest();
  void Subscribe();

  struct GuestWalk {
    engine::Ref<MonoObjects::Person> guest;
    engine::TweenHandle walk;
  };

  PersonList _personsInUse;
  std::array<const PictureList*, 3> _emotes{};
  glm::vec3 _doorCloseAngle{0.f};
  std::vector<MonoObjects::Bag*> _bagPointers;
  bool _levelStartedSinceTap = false;
};

}  // namespace Controllers
