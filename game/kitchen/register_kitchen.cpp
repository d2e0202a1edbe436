/*
 * Tells the type registry which kitchen types content can name and which members it can fill. Each
 * string is the name used in content, and the member pointer beside it says where the value goes.
 * Renaming a member therefore leaves content alone, while changing a string changes what content
 * must say. Members found at run time, such as a person's Animator, are not listed.
 */
#include "game/kitchen/register_kitchen.h"

#include "engine/content/registry.h"
#include "game/kitchen/kitchen.h"

void RegisterKitchenTypes(engine::TypeRegistry& r) {
  using namespace MonoObjects;
  using Controllers::EnvironmentController;

  // Content gives a mood by these names, so a new EmoteType value needs an entry here before
  // content can use it.
  r.AddEnum<EmoteType>(
      "EmoteType",
      {{"Sad", EmoteType::Sad}, {"Happy", EmoteType::Happy}, {"Calm", EmoteType::Calm}});
  // The mood set here reaches the face as well as the bubble: Person::Emote stores it, and
  // PersonPose reads it through CurrentMood.
  r.AddRecord<EmotePicture>("EmotePicture")
      .Field("background", &EmotePicture::background)
      .Field("glyph", &EmotePicture::glyph)
      .Field("glyphColor", &EmotePicture::glyphColor)
      .Field("mood", &EmotePicture::mood);
  r.AddComponent<Bag>("Bag")
      .Field("meshRenderer", &Bag::meshRenderer)
      .Field("rotation", &Bag::rotation);
  // Equip attaches the bags to these nodes; a hand left empty just means no bag on that side.
  r.AddComponent<Person>("Person").Field("handL", &Person::handL).Field("handR", &Person::handR);
  // A new body part needs a field here, an entry in PersonPose's Part enum and one at the same
  // place in PartNode's list.
  r.AddComponent<PersonPose>("PersonPose")
      .Field("legL", &PersonPose::legL)
      .Field("legR", &PersonPose::legR)
      .Field("armL", &PersonPose::armL)
      .Field("armR", &PersonPose::armR)
      .Field("body", &PersonPose::body)
      .Field("head", &PersonPose::head)
      .Field("mouth", &PersonPose::mouth)
      .Field("browL", &PersonPose::browL)
      .Field("browR", &PersonPose::browR)
      .Field("tearL", &PersonPose::tearL)
      .Field("tearR", &PersonPose::tearR);
  r.AddComponent<EmoteCanvas>("EmoteCanvas")
      .Field("emoteImage", &EmoteCanvas::emoteImage)
      .Field("emoteGlyph", &EmoteCanvas::emoteGlyph);
  // Names are matched as spelled, so _currentKitchenPerson keeps its leading underscore in content
  // too.
  r.AddComponent<EnvironmentController>("EnvironmentController")
      .Field("persons", &EnvironmentController::persons)
      .Field("_currentKitchenPerson", &EnvironmentController::_currentKitchenPerson)
      .Field("bags", &EnvironmentController::bags)
      .Field("sadEmotes", &EnvironmentController::sadEmotes)
      .Field("happyEmotes", &EnvironmentController::happyEmotes)
      .Field("calmEmotes", &EnvironmentController::calmEmotes)
      .Field("cameraToRoomViewDuration", &EnvironmentController::cameraToRoomViewDuration)
      .Field("personsToFridgeDuration", &EnvironmentController::personsToFridgeDuration)
      .Field("doorToFridgeDuration", &EnvironmentController::doorToFridgeDuration)
      .Field("fridgeToKitchenDuration", &EnvironmentController::fridgeToKitchenDuration)
      .Field("kitchenToDoorDuration", &EnvironmentController::kitchenToDoorDuration)
      .Field("personEatDuration", &EnvironmentController::personEatDuration)
      .Field("doorOpenDuration", &EnvironmentController::doorOpenDuration)
      .Field("doorCloseDelayForLevelStart", &EnvironmentController::doorCloseDelayForLevelStart)
      .Field("doorCloseDelayForLevelEnd", &EnvironmentController::doorCloseDelayForLevelEnd)
      .Field("doorCloseDuration", &EnvironmentController::doorCloseDuration)
      .Field("cameraDoorView", &EnvironmentController::cameraDoorView)
      .Field("cameraRoomView", &EnvironmentController::cameraRoomView)
      .Field("doorToFridgePath", &EnvironmentController::doorToFridgePath)
      .Field("fridgeToKitchenPath", &EnvironmentController::fridgeToKitchenPath)
      .Field("kitchenToDoorPath", &EnvironmentController::kitchenToDoorPath)
      .Field("otherFridgePaths", &EnvironmentController::otherFridgePaths)
      .Field("doorTransform", &EnvironmentController::doorTransform)
      .Field("doorOpenAngle", &EnvironmentController::doorOpenAngle);
}
