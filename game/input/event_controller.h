#pragma once
// EventController: the in-game input panel, a screen-covering UI element. It turns the pointer
// events the UI event system sends it into three events (drag started, dragged, drag ended),
// after a lock of `defaultInputDelay` seconds each time its node becomes active. On a phone
// only the first finger (pointer id 0) steers; everywhere, while one pointer is down the others
// are ignored.
#include <glm/vec2.hpp>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/event.h"
#include "engine/core/node.h"
#include "engine/routine/routine.h"
#include "engine/ui/pointer_events.h"

namespace Controllers {

class EventController : public engine::Component,
                        public engine::IPointerDownHandler,
                        public engine::IDragHandler,
                        public engine::IPointerUpHandler {
 public:
  using PointerEvent = engine::Event<const engine::PointerEventData&>;
  static constexpr float REFERENCE_SCREEN_WIDTH = 1536.f;

  PointerEvent dragStarted;       // pointer down
  PointerEvent dragged;           // every drag motion
  PointerEvent dragEnded;         // pointer up
  bool canInput = false;          // pointer events are passed on
  float defaultInputDelay = 0.f;  // seconds of lock after each activation
  float activeDelay = 0.f;        // the lock in use
  std::vector<engine::Ref<engine::Node>> gameObjectsToToggle;  // hidden during the lock

  // Phones steer with the first finger only; desktop builds pass every pointer on. Tests and the
  // headless runner may switch it.
  static inline bool mobilePlatform =
#if defined(__ANDROID__)
      true;
#else
      false;
#endif

  glm::vec2 Delta() const { return _delta; }  // last drag motion at the reference width
  bool IsPointerDown() const { return _downPointer != engine::NO_POINTER; }

  void OnPointerDown(const engine::PointerEventData& data) override;
  void OnDrag(const engine::PointerEventData& data) override;
  void OnPointerUp(const engine::PointerEventData& data) override;

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  bool Accepts(const engine::PointerEventData& data) const;
  engine::Routine Lock();
  void Toggle(bool active);

  glm::vec2 _delta{0.f};
  // The pointer whose down was passed on and whose up has not come yet, with its latest data:
  // the UI drops an up aimed at an inactive panel, so a panel hidden mid-drag ends it itself.
  int _downPointer = engine::NO_POINTER;
  engine::PointerEventData _lastData;
};

}  // namespace Controllers
