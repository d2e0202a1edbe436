#pragma once
// A screen-space canvas on a 1080 x 1920 screen with helpers to add elements and tap them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/core.h"
#include "engine/ui/ui.h"

namespace engine::test {

class UITest : public ::testing::Test {
 protected:
  UITest() {
    Screen::SetSize(1080, 1920);
    events = &UIEventSystem::Install(engine);
    feed = &Input::Current()->Feed();
    canvasNode = &engine.GetScene().CreateNode("Canvas");
    canvas = &canvasNode->AddComponent<Canvas>();
  }
  ~UITest() override { Screen::SetSize(1080, 1920); }

  // A child with a rect (anchored at the parent's centre by default) and, if asked, an image.
  UIRect& AddRect(const std::string& name, Node* parent, glm::vec2 position, glm::vec2 size,
                  bool image = true) {
    Node& n = engine.GetScene().CreateNode(name, parent ? parent : canvasNode);
    UIRect& r = n.AddComponent<UIRect>();
    r.SetAnchoredPosition(position);
    r.SetSizeDelta(size);
    if (image) n.AddComponent<Image>();
    return r;
  }
  Node& Element(const std::string& name, glm::vec2 position = {0, 0}, glm::vec2 size = {200, 200}) {
    return AddRect(name, nullptr, position, size).GetNode();
  }

  void Tap(glm::vec2 p, int id = 0) {
    feed->PointerDown(id, p);
    feed->PointerUp(id, p);
    engine.Frames(2);
  }
  void TapNode(Node& n) { Tap(UIEventSystem::ScreenCenterOf(n)); }

  Engine engine;
  UIEventSystem* events;
  InputFeed* feed;
  Node* canvasNode;
  Canvas* canvas;
};

// Records every pointer event it gets as "down 0 (x,y) d(dx,dy)".
class Recorder : public Component,
                 public IPointerDownHandler,
                 public IDragHandler,
                 public IPointerUpHandler,
                 public IPointerClickHandler {
 public:
  struct Entry {
    std::string kind;
    PointerEventData data;
  };
  std::vector<Entry> log;
  void OnPointerDown(const PointerEventData& d) override { log.push_back({"down", d}); }
  void OnDrag(const PointerEventData& d) override { log.push_back({"drag", d}); }
  void OnPointerUp(const PointerEventData& d) override { log.push_back({"up", d}); }
  void OnPointerClick(const PointerEventData& d) override { log.push_back({"click", d}); }
  std::string Kinds() const {
    std::string s;
    for (const auto& e : log) s += (s.empty() ? "" : " ") + e.kind;
    return s;
  }
};

}  // namespace engine::test
