#include "game/kitchen/environment_controller.h"

#include <algorithm>

#include "engine/log/log.h"
#include "engine/tween/tween.h"
#include "engine/tween/tween_await.h"
#include "game/core/action_id_holder.h"
#include "game/core/action_manager.h"
#include "game/grid/container.h"
#include "game/level/level_manager.h"
#include "game/presentation/player_camera_controller.h"

namespace Controllers {

using MonoObjects::EmotePicture;
using MonoObjects::EmoteType;
using MonoObjects::Person;

void EnvironmentController::Awake() {
  _personsInUse.clear();
  _emotes = {&sadEmotes, &happyEmotes, &calmEmotes};
  if (engine::Node* door = doorTransform.Get()) _doorCloseAngle = door->EulerAngles();
  Subscribe();
}

void EnvironmentController::Start() {
  if (auto* rig = PlayerCameraController::Instance(); rig && cameraDoorView.Get())
    rig->MoveTo(*cameraDoorView.Get(), FIRST_VIEW_SECONDS, true, engine::Ease::Linear);
}

// Scoped to this controller: the bus never calls it once it is gone.
void EnvironmentController::Subscribe() {
  auto* bus = Managers::ActionManager::Instance();
  if (!bus) return;
  using Core::ActionDelegateWithData;
  using Core::ActionIDHolder;
  const std::pair<int, ActionDelegateWithData> listeners[] = {
      {ActionIDHolder::OnTapToPlay(),
       ActionDelegateWithData::Of(this, &EnvironmentController::OnTapToPlay)},
      {ActionIDHolder::OnEndingStarted(),
       ActionDelegateWithData::Of(this, &EnvironmentController::OnEndingStarted)},
      {ActionIDHolder::OnLevelStartedID(),
       ActionDelegateWithData::Of(this, &EnvironmentController::OnLevelStarted)},
      {ActionIDHolder::OnLevelCompleted(),
       ActionDelegateWithData::Of(this, &EnvironmentController::OnLevelCompleted)},
      {ActionIDHolder::PrepareLevelID(),
       ActionDelegateWithData::Of(this, &EnvironmentController::OnPrepareLevel)},
  };
  for (const auto& [id, listener] : listeners) bus->AddAction(id, listener);
}

const EnvironmentController::PictureList& EnvironmentController::Pictures(EmoteType type) const {
  const auto index = static_cast<size_t>(type);
  return index < _emotes.size() && _emotes[index] ? *_emotes[index] : calmEmotes;
}

const EmotePicture* EnvironmentController::GetRandomEmote(EmoteType type) const {
  const PictureList& list = Pictures(type);
  if (list.empty()) return nullptr;  // no bubble rather than a crash
  return &list[static_cast<size_t>(
      engine::Random::Global().Range(0, static_cast<int>(list.size())))];
}

void EnvironmentController::CompleteLevel() {
  if (auto* bus = Managers::ActionManager::Instance()) {
    bus->TriggerAction(Core::ActionIDHolder::OnLevelCompleted());
    bus->TriggerAction(Core::ActionIDHolder::PrepareLevelID());
  }
}

// The door swings open, stays open for `closeDelay` and closes; the level end completes the
// level once it is shut (without a door, after the time the swing would take).
engine::Routine EnvironmentController::DoorSwing(float closeDelay, bool completesLevel) {
  engine::Node* door = doorTransform.Get();
  if (!door) {
    engine::LogWarning("EnvironmentController: no door");
    if (!completesLevel) co_return;
    co_await engine::Tween::DelayedCall(doorOpenDuration + closeDelay + doorCloseDuration, nullptr);
  } else {
    const engine::Ref<engine::Node> doorRef(door);
    co_await engine::Tween::RotateLocal(*door, doorOpenAngle, doorOpenDuration);
    if (!doorRef.Get()) co_return;
    co_await engine::Tween::RotateLocal(*door, _doorCloseAngle, doorCloseDuration)
        .SetDelay(closeDelay);
    if (!doorRef.Get()) co_return;
  }
  if (completesLevel) CompleteLevel();
}

void EnvironmentController::OnTapToPlay() {
  _levelStartedSinceTap = false;
  Person* kitchenPerson = _currentKitchenPerson.Get();
  if (!kitchenPerson) {
    // Nobody to walk in: the level starts at once so play is never stuck.
    engine::LogWarning("EnvironmentController: no kitchen person");
    StartLevel();
    return;
  }
  StartRoutine(WalkIn(*kitchenPerson));
}

// The kitchen person walks in with the shopping through the swinging door; the level starts on
// arrival. (The person is the authored one, held by `_currentKitchenPerson`: checked after the
// wait.)
engine::Routine EnvironmentController::WalkIn(Person& kitchenPerson) {
  kitchenPerson.GetNode().SetActive(true);
  _bagPointers.clear();
  for (const auto& bag : bags) _bagPointers.push_back(bag.Get());
  const engine::TweenHandle walk =
      kitchenPerson.MoveAlong(doorToFridgePath, doorToFridgeDuration, nullptr,
                              GetRandomEmote(EmoteType::Calm), _bagPointers);
  kitchenPerson.TriggerAnim(kitchenPerson.Walk);
  if (auto* rig = PlayerCameraController::Instance()) rig->LookAt(kitchenPerson.GetNode(), 0.f);
  StartRoutine(DoorSwing(doorCloseDelayForLevelStart, false));
  co_await walk;
  StartLevel();
}

void EnvironmentController::StartLevel() {
  if (Person* kitchenPerson = _currentKitchenPerson.Get())
    kitchenPerson->TriggerAnim(kitchenPerson->Idle);
  for (const auto& bag : bags)
    if (MonoObjects::Bag* b = bag.Get()) b->DropItems();
  if (_levelStartedSinceTap) return;
  if (auto* bus = Managers::ActionManager::Instance())
    bus->TriggerAction(Core::ActionIDHolder::OnLevelStartedID());
}

void EnvironmentController::OnEndingStarted() { StartRoutine(Ending()); }

// The ending, in its order: the kitchen person walks into the kitchen; the guests run to the
// fridge and eat there while the kitchen person cries; they run out again and are put away at
// the door; behind the last one the door swings shut and completes the level, the fridge closes
// and the kitchen person runs out after them.
engine::Routine EnvironmentController::Ending() {
  if (auto* rig = PlayerCameraController::Instance(); rig && cameraRoomView.Get())
    rig->MoveTo(*cameraRoomView.Get(), cameraToRoomViewDuration, true, engine::Ease::Linear);
  if (Person* kitchenPerson = _currentKitchenPerson.Get()) {
    const engine::TweenHandle walk = kitchenPerson->MoveAlong(
        fridgeToKitchenPath, fridgeToKitchenDuration, nullptr, GetRandomEmote(EmoteType::Calm));
    kitchenPerson->TriggerAnim(kitchenPerson->Walk);
    co_await walk;
    if (Person* arrived = _currentKitchenPerson.Get()) arrived->TriggerAnim(arrived->Idle);
  }

  co_await BringPeopleIn();  // until the first guest is at the fridge
  LetPeopleEat();

  if (Person* kitchenPerson = _currentKitchenPerson.Get()) {
    kitchenPerson->TriggerAnim(kitchenPerson->Cry);
    if (const EmotePicture* emote = GetRandomEmote(EmoteType::Sad)) kitchenPerson->Emote(*emote);
  }
  // Every guest runs out after eating; each is put away as it reaches the door.
  std::vector<GuestWalk> walks;
  walks.reserve(_personsInUse.size());
  for (size_t i = 0; i < _personsInUse.size(); ++i)
    if (Person* guest = _personsInUse[i].Get())
      walks.push_back({_personsInUse[i],
                       guest->Return(otherFridgePaths[i], true, personsToFridgeDuration, nullptr,
                                     GetRandomEmote(EmoteType::Happy), personEatDuration)});
  for (const GuestWalk& out : walks) {
    co_await out.walk;
    if (Person* guest = out.guest.Get()) TakePersonBack(*guest);
  }
  std::erase_if(_personsInUse, [](const engine::Ref<Person>& p) { return !p.Get(); });

  StartRoutine(DoorSwing(doorCloseDelayForLevelEnd, true));
  if (auto* levels = Managers::LevelManager::Instance()) levels->CloseFridge();
  Person* kitchenPerson = _currentKitchenPerson.Get();
  if (!kitchenPerson) co_return;
  const engine::TweenHandle runOut =
      kitchenPerson->ReturnKitchenPerson(kitchenToDoorPath, false, kitchenToDoorDuration, nullptr,
                                         GetRandomEmote(EmoteType::Sad), 0.f);
  kitchenPerson->TriggerAnim(kitchenPerson->Run);
  if (auto* rig = PlayerCameraController::Instance())
    rig->LookAt(kitchenPerson->GetNode(), KITCHEN_PERSON_LOOK_WAIT);
  co_await runOut;
  if (auto* rig = PlayerCameraController::Instance(); rig && cameraDoorView.Get())
    rig->MoveTo(*cameraDoorView.Get(), DOOR_VIEW_SECONDS, true, engine::Ease::Linear);
  if (Person* out = _currentKitchenPerson.Get()) out->GetNode().SetActive(false);
}

Person* EnvironmentController::DrawGuest() {
  std::erase_if(persons, [](const engine::Ref<Person>& p) { return p.Get() == nullptr; });
  if (persons.empty()) return nullptr;
  const auto index =
      static_cast<size_t>(engine::Random::Global().Range(0, static_cast<int>(persons.size())));
  Person* guest = persons[index].Get();
  persons.erase(persons.begin() + static_cast<std::ptrdiff_t>(index));
  return guest;
}

// Sends a guest down each guest path (as far as there are guests); returns the first one's
// run, which ends when the meal starts (an ended handle without guests).
engine::TweenHandle EnvironmentController::BringPeopleIn() {
  engine::TweenHandle firstArrival;
  for (size_t k = 0; k < otherFridgePaths.size(); ++k) {
    Person* guest = DrawGuest();
    if (!guest) {
      engine::LogWarning("EnvironmentController: {} guest paths but only {} guests",
                         otherFridgePaths.size(), k);
      break;
    }
    guest->GetNode().SetActive(true);
    const engine::TweenHandle run =
        guest->MoveAlong(otherFridgePaths[k], personsToFridgeDuration, nullptr, nullptr);
    if (k == 0) firstArrival = run;
    _personsInUse.emplace_back(guest);
    guest->TriggerAnim(guest->Run);
  }
  return firstArrival;
}

void EnvironmentController::LetPeopleEat() {
  for (const auto& ref : _personsInUse) {
    if (Person* guest = ref.Get()) {
      guest->TriggerAnim(guest->Eat);
      if (const EmotePicture* emote = GetRandomEmote(EmoteType::Happy)) guest->Emote(*emote);
    }
  }
  if (auto* levels = Managers::LevelManager::Instance())
    if (MonoObjects::Level* level = levels->CurrentLevel()) level->EatItems();
}

void EnvironmentController::TakePersonBack(Person& person) {
  person.GetNode().SetActive(false);
  std::erase_if(_personsInUse,
                [&person](const engine::Ref<Person>& p) { return p.Get() == &person || !p.Get(); });
  persons.emplace_back(&person);
}

}  // namespace Controllers
