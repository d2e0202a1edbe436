/*
 * Turns pointer events into presses and clicks for buttons and toggles. One pointer holds the
 * control from down to up; the up arms it, and only a click by that same pointer fires.
 */
#include "engine/ui/selectable.h"

#include "engine/ui/canvas.h"

namespace engine {

bool Selectable::IsInteractable() const {
  return interactable && CanvasGroup::InteractableAt(GetNode());
}

Color Selectable::CurrentTint() const {
  if (!IsInteractable()) return disabledColor;
  return IsPressed() ? pressedColor : normalColor;
}

void Selectable::OnPointerDown(const PointerEventData& data) {
  if (IsPressed() || !IsInteractable()) return;  // a second finger on a held control is ignored
  _pressPointer = data.pointerId;
  _armedPointer = NO_POINTER;
}

void Selectable::OnPointerUp(const PointerEventData& data) {
  if (data.pointerId != _pressPointer) return;
  _pressPointer = NO_POINTER;
  _armedPointer = data.pointerId;
}

void Selectable::OnPointerClick(const PointerEventData& data) {
  if (data.pointerId != _armedPointer) return;
  _armedPointer = NO_POINTER;
  // Asked again, since the control or a group above may have been switched off during the press.
  if (IsInteractable()) Clicked();
}

// Forgets a press in progress, so a later up or click of that pointer does nothing.
void Selectable::OnDisable() {
  _pressPointer = NO_POINTER;
  _armedPointer = NO_POINTER;
}

void Toggle::SetIsOn(bool on) {
  if (on == _isOn) return;
  _isOn = on;
  ShowGraphic();
  onValueChanged.Invoke(on);
}

void Toggle::SetIsOnWithoutNotify(bool on) {
  _isOn = on;
  ShowGraphic();
}

void Toggle::ShowGraphic() {
  if (Node* g = graphic.Get()) g->SetActive(_isOn);
}

}  // namespace engine
