#pragma once
// Selectable: the pressable controls, Button and Toggle. A control is pressed by a pointer that
// goes down on it while it is interactable, and clicked when that pointer comes up over it
// again; a click while not interactable (itself or a canvas group above) does nothing.
#include "engine/core/color.h"
#include "engine/core/component.h"
#include "engine/core/event.h"
#include "engine/core/node.h"
#include "engine/ui/pointer_events.h"

namespace engine {

class Selectable : public Component,
                   public IPointerDownHandler,
                   public IPointerUpHandler,
                   public IPointerClickHandler {
 public:
  bool interactable = true;
  // Tint a renderer applies to the control's graphic, by state.
  Color normalColor = Color::White();
  Color pressedColor{0.78f, 0.78f, 0.78f, 1.f};
  Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};

  bool IsInteractable() const;  // interactable and every canvas group above allows it
  bool IsPressed() const { return _pressPointer != NO_POINTER; }
  Color CurrentTint() const;

  void OnPointerDown(const PointerEventData& data) override;
  void OnPointerUp(const PointerEventData& data) override;
  void OnPointerClick(const PointerEventData& data) override;

 protected:
  virtual void Clicked() = 0;
  void OnDisable() override;

 private:
  int _pressPointer = NO_POINTER;  // pointer holding it down
  int _armedPointer = NO_POINTER;  // pointer whose click may follow its up
};

class Button final : public Selectable {
 public:
  Event<> onClick;

 protected:
  void Clicked() override { onClick.Invoke(); }
};

class Toggle final : public Selectable {
 public:
  Event<bool> onValueChanged;
  Ref<Node> graphic;  // shown while on (a checkmark); optional

  bool IsOn() const { return _isOn; }
  void SetIsOn(bool on);  // raises onValueChanged when the value changes
  void SetIsOnWithoutNotify(bool on);

 protected:
  void Clicked() override { SetIsOn(!_isOn); }
  void OnEnable() override { ShowGraphic(); }

 private:
  void ShowGraphic();
  bool _isOn = false;
};

}  // namespace engine
