#include "game/kitchen/environment_controller.h"

#include <algorithm>

#include "engine/log/log.h"
#include "engine/tween/tween.h"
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

void EnvironmentController::DoorSwing(float closeDelay, bool completesLevel) {
  engine::Node* door = doorTransform.Get();
  if (!door) {
    engine::LogWarning("EnvironmentController: no door");
    if (completesLevel)  // without a door the level still completes, after the swing's time
      engine::Tween::DelayedCall(doorOpenDuration + closeDelay + doorCloseDuration,
                                 [] { CompleteLevel(); });
    return;
  }
  engine::Ref<engine::Node> doorRef(door);
  const glm::vec3 closed = _doorCloseAngle;
  const float closeDuration = doorCloseDuration;
  engine::Tween::RotateLocal(*door, doorOpenAngle, doorOpenDuration)
      .OnComplete([doorRef, closed, closeDuration, closeDelay, completesLevel] {
        engine::Node* d = doorRef.Get();
        if (!d) return;
        auto close = engine::Tween::RotateLocal(*d, closed, closeDuration).SetDelay(closeDelay);
        if (completesLevel) close.OnComplete([] { CompleteLevel(); });
      });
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
  kitchenPerson->GetNode().SetActive(true);
  _bagPointers.clear();
  for (const auto& bag : bags) _bagPointers.push_back(bag.Get());
  kitchenPerson->MoveAlong(
      doorToFridgePath, doorToFridgeDuration,
      [self = engine::Ref<EnvironmentController>(this)] {
        if (auto* director = self.Get()) director->StartLevel();
      },
      GetRandomEmote(EmoteType::Calm), _bagPointers);
  kitchenPerson->TriggerAnim(kitchenPerson->Walk);
  if (auto* rig = PlayerCameraController::Instance()) rig->LookAt(kitchenPerson->GetNode(), 0.f);
  DoorSwing(doorCloseDelayForLevelStart, false);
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

void EnvironmentController::OnEndingStarted() {
  if (Person* kitchenPerson = _currentKitchenPerson.Get()) {
    kitchenPerson->MoveAlong(
        fridgeToKitchenPath, fridgeToKitchenDuration,
        [self = engine::Ref<EnvironmentController>(this)] {
          if (auto* director = self.Get()) director->BringPeopleIn();
        },
        GetRandomEmote(EmoteType::Calm));
    kitchenPerson->TriggerAnim(kitchenPerson->Walk);
  } else {
    BringPeopleIn();
  }
  if (auto* rig = PlayerCameraController::Instance(); rig && cameraRoomView.Get())
    rig->MoveTo(*cameraRoomView.Get(), cameraToRoomViewDuration, true, engine::Ease::Linear);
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

void EnvironmentController::BringPeopleIn() {
  if (Person* kitchenPerson = _currentKitchenPerson.Get())
    kitchenPerson->TriggerAnim(kitchenPerson->Idle);
  bool mealStarts = false;
  for (size_t k = 0; k < otherFridgePaths.size(); ++k) {
    Person* guest = DrawGuest();
    if (!guest) {
      engine::LogWarning("EnvironmentController: {} guest paths but only {} guests",
                         otherFridgePaths.size(), k);
      break;
    }
    guest->GetNode().SetActive(true);
    std::function<void()> onArrive;
    if (k == 0) {
      onArrive = [self = engine::Ref<EnvironmentController>(this)] {
        if (auto* director = self.Get()) director->LetPeopleEat();
      };
      mealStarts = true;
    }
    guest->MoveAlong(otherFridgePaths[k], personsToFridgeDuration, std::move(onArrive), nullptr);
    _personsInUse.emplace_back(guest);
    guest->TriggerAnim(guest->Run);
  }
  if (!mealStarts) LetPeopleEat();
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
  FinishLevel();
}

void EnvironmentController::FinishLevel() {
  if (Person* kitchenPerson = _currentKitchenPerson.Get()) {
    kitchenPerson->TriggerAnim(kitchenPerson->Cry);
    if (const EmotePicture* emote = GetRandomEmote(EmoteType::Sad)) kitchenPerson->Emote(*emote);
  }
  if (_personsInUse.empty()) {
    LastGuestOut();
    return;
  }
  for (size_t i = 0; i < _personsInUse.size(); ++i) {
    if (Person* guest = _personsInUse[i].Get())
      guest->Return(
          otherFridgePaths[i], true, personsToFridgeDuration,
          [self = engine::Ref<EnvironmentController>(this)](Person& p) {
            if (auto* director = self.Get()) director->TakePersonBack(p);
          },
          GetRandomEmote(EmoteType::Happy), personEatDuration);
  }
}

void EnvironmentController::TakePersonBack(Person& person) {
  person.GetNode().SetActive(false);
  std::erase_if(_personsInUse,
                [&person](const engine::Ref<Person>& p) { return p.Get() == &person || !p.Get(); });
  persons.emplace_back(&person);
  if (!_personsInUse.empty()) return;
  LastGuestOut();
}

void EnvironmentController::LastGuestOut() {
  DoorSwing(doorCloseDelayForLevelEnd, true);
  if (auto* levels = Managers::LevelManager::Instance()) levels->CloseFridge();
  Person* kitchenPerson = _currentKitchenPerson.Get();
  if (!kitchenPerson) return;
  kitchenPerson->ReturnKitchenPerson(
      kitchenToDoorPath, false, kitchenToDoorDuration,
      [self = engine::Ref<EnvironmentController>(this)](Person& p) {
        if (auto* director = self.Get()) director->TakeKitchenPersonBack(p);
      },
      GetRandomEmote(EmoteType::Sad), 0.f);
  kitchenPerson->TriggerAnim(kitchenPerson->Run);
  if (auto* rig = PlayerCameraController::Instance())
    rig->LookAt(kitchenPerson->GetNode(), KITCHEN_PERSON_LOOK_WAIT);
}

void EnvironmentController::TakeKitchenPersonBack(Person& person) {
  if (auto* rig = PlayerCameraController::Instance(); rig && cameraDoorView.Get())
    rig->MoveTo(*cameraDoorView.Get(), DOOR_VIEW_SECONDS, true, engine::Ease::Linear);
  person.GetNode().SetActive(false);
}

}  // namespace Controllers
