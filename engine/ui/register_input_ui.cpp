/*
 * Describes the user-interface enums and components to a TypeRegistry, pairing text names with
 * enum values and with the members that hold a component's data. Enums are entered first, then the
 * components, several of which have fields of those enum types. Plain members are bound directly
 * as fields, while values that need work on reading or writing go through a getter and a setter.
 */
#include "engine/content/registry.h"
#include "engine/input/key.h"
#include "engine/ui/ui.h"

namespace engine {

void RegisterUITypes(TypeRegistry& r) {
  std::vector<std::pair<std::string, Key>> keys;
  // Builds the table from KeyName instead of a written list, so it follows KEY_COUNT by itself.
  // This relies on the keys being numbered from 0 without gaps. Each name is copied into a string
  // owned by the pair.
  for (int i = 0; i < KEY_COUNT; ++i) keys.emplace_back(std::string(KeyName(Key(i))), Key(i));
  r.AddEnum<Key>("Key", std::move(keys));
  r.AddEnum<CanvasRenderMode>("CanvasRenderMode", {{"ScreenSpace", CanvasRenderMode::ScreenSpace},
                                                   {"WorldSpace", CanvasRenderMode::WorldSpace}});
  r.AddEnum<CanvasScreenMatchMode>(
      "CanvasScreenMatchMode", {{"MatchWidthOrHeight", CanvasScreenMatchMode::MatchWidthOrHeight},
                                {"Expand", CanvasScreenMatchMode::Expand},
                                {"Shrink", CanvasScreenMatchMode::Shrink}});
  // Unlike the keys, these pairs are written by hand: a shape added to ImageShape has no name here
  // until it gets its own entry.
  r.AddEnum<ImageShape>("ImageShape", {{"Rect", ImageShape::Rect},
                                       {"RoundedRect", ImageShape::RoundedRect},
                                       {"Circle", ImageShape::Circle},
                                       {"Star", ImageShape::Star},
                                       {"Gear", ImageShape::Gear},
                                       {"Speaker", ImageShape::Speaker},
                                       {"Coin", ImageShape::Coin},
                                       {"Strike", ImageShape::Strike},
                                       {"Play", ImageShape::Play},
                                       {"Bell", ImageShape::Bell}});
  r.AddEnum<TextAnchor>("TextAnchor", {{"UpperLeft", TextAnchor::UpperLeft},
                                       {"UpperCenter", TextAnchor::UpperCenter},
                                       {"UpperRight", TextAnchor::UpperRight},
                                       {"MiddleLeft", TextAnchor::MiddleLeft},
                                       {"MiddleCenter", TextAnchor::MiddleCenter},
                                       {"MiddleRight", TextAnchor::MiddleRight},
                                       {"LowerLeft", TextAnchor::LowerLeft},
                                       {"LowerCenter", TextAnchor::LowerCenter},
                                       {"LowerRight", TextAnchor::LowerRight}});

  // Only the settings are listed. The enable order, the last laid-out rect and the remembered
  // inputs are working state that the canvas rebuilds while it runs.
  r.AddComponent<Canvas>("Canvas")
      .Field("renderMode", &Canvas::renderMode)
      .Field("scaleWithScreenSize", &Canvas::scaleWithScreenSize)
      .Field("referenceResolution", &Canvas::referenceResolution)
      .Field("screenMatchMode", &Canvas::screenMatchMode)
      .Field("matchWidthOrHeight", &Canvas::matchWidthOrHeight)
      .Field("scaleFactor", &Canvas::scaleFactor)
      .Field("sortOrder", &Canvas::sortOrder);
  r.AddComponent<CanvasGroup>("CanvasGroup")
      .Field("alpha", &CanvasGroup::alpha)
      .Field("interactable", &CanvasGroup::interactable)
      .Field("blocksRaycasts", &CanvasGroup::blocksRaycasts);
  // Bound through accessors, so a write runs the setter and does not bypass whatever UIRect does
  // there.
  r.AddComponent<UIRect>("UIRect")
      .Property("anchorMin", &UIRect::AnchorMin, &UIRect::SetAnchorMin)
      .Property("anchorMax", &UIRect::AnchorMax, &UIRect::SetAnchorMax)
      .Property("pivot", &UIRect::Pivot, &UIRect::SetPivot)
      .Property("sizeDelta", &UIRect::SizeDelta, &UIRect::SetSizeDelta)
      .Property("anchoredPosition", &UIRect::AnchoredPosition, &UIRect::SetAnchoredPosition);
  // The colour and raycastTarget are inherited from UIGraphic, and are named again for each
  // concrete graphic because UIGraphic itself is not registered here.
  r.AddComponent<Image>("Image")
      .Field("color", &Image::color)
      .Field("raycastTarget", &Image::raycastTarget)
      .Field("sprite", &Image::sprite)
      .Field("shape", &Image::shape)
      .Field("cornerRadius", &Image::cornerRadius)
      .Field("preserveAspect", &Image::preserveAspect)
      .Field("depth", &Image::depth);
  // A Text starts with raycastTarget off, set by its constructor, whereas an Image starts with it
  // on. The drawn ink is left out, being a result written by the drawing backend.
  r.AddComponent<Text>("Text")
      .Field("color", &Text::color)
      .Field("raycastTarget", &Text::raycastTarget)
      .Field("text", &Text::text)
      .Field("fontSize", &Text::fontSize)
      .Field("alignment", &Text::alignment)
      .Field("font", &Text::font)
      .Field("outlineColor", &Text::outlineColor)
      .Field("outlineEm", &Text::outlineEm)
      .Field("shadowColor", &Text::shadowColor)
      .Field("shadowOffset", &Text::shadowOffset);
  r.AddComponent<Button>("Button")
      .Field("interactable", &Button::interactable)
      .Field("normalColor", &Button::normalColor)
      .Field("pressedColor", &Button::pressedColor)
      .Field("disabledColor", &Button::disabledColor);
  // Writing isOn uses the setter without notification: the graphic is shown or hidden to match,
  // but onValueChanged is not invoked, so filling in a toggle's data does not look like a user's
  // change.
  r.AddComponent<Toggle>("Toggle")
      .Field("interactable", &Toggle::interactable)
      .Field("normalColor", &Toggle::normalColor)
      .Field("pressedColor", &Toggle::pressedColor)
      .Field("disabledColor", &Toggle::disabledColor)
      .Property("isOn", &Toggle::IsOn, &Toggle::SetIsOnWithoutNotify)
      .Field("graphic", &Toggle::graphic);
}

}  // namespace engine
