/*
 * Checks that UI components can be built from JSON text, that enum values can be looked up by
 * name, and that nodes can be cloned. The fixture registers the UI types with a content library,
 * and the tests instantiate or clone nodes into the scene of the engine they inherit from UITest.
 * The loaded panel is checked both by reading fields back and by tapping it, so a value has to be
 * parsed and also to work on the live node.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/content/content.h"
#include "ui_fixture.h"

namespace engine::test {
namespace {

class RegisterUITest : public UITest {
 protected:
  RegisterUITest() : library(std::filesystem::temp_directory_path()) {
    // Registration has to come before a test loads content, because the JSON names component types
    // such as "Canvas" only by their registered names.
    RegisterUITypes(library.Types());
  }
  ContentLibrary library;
};

TEST_F(RegisterUITest, AuthoredPanelLoadsAndTakesTaps) {
  auto loaded = library.InstantiateFromString(R"({"nodes": [{"name": "Menu",
    "components": [{"type": "Canvas", "matchWidthOrHeight": 0.5, "sortOrder": 2}],
    "children": [
      {"name": "Play", "components": [
        {"type": "UIRect", "anchorMin": [0.5, 0], "anchorMax": [0.5, 0], "pivot": [0.5, 0],
         "anchoredPosition": [0, 100], "sizeDelta": [400, 160]},
        {"type": "Image", "color": "#2080FF", "shape": "RoundedRect", "cornerRadius": 24},
        {"type": "Button", "interactable": true}],
       "children": [{"name": "Label", "components": [
         {"type": "UIRect", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
         {"type": "Text", "text": "PLAY", "fontSize": 64, "alignment": "MiddleCenter"}]}]},
      {"name": "Music", "components": [
        {"type": "UIRect", "anchoredPosition": [0, 300]},
        {"type": "Image"},
        {"type": "Toggle", "isOn": true, "graphic": "#check"}],
       "children": [{"id": "check", "name": "Check", "components": [{"type": "UIRect"}, {"type": "Image"}]}]},
      {"name": "Fade", "components": [{"type": "UIRect"}, {"type": "CanvasGroup", "alpha": 0.5, "blocksRaycasts": false}]}
    ]}]})",
                                              "menu.json", engine.GetScene());
  ASSERT_TRUE(loaded) << loaded.Error();
  Node& menu = *loaded;
  EXPECT_EQ(menu.GetComponent<Canvas>()->sortOrder, 2);
  Node* play = menu.FindChild("Play");
  ASSERT_NE(play, nullptr);
  EXPECT_EQ(play->GetComponent<Image>()->shape, ImageShape::RoundedRect);
  EXPECT_EQ(play->FindChild("Label")->GetComponent<Text>()->alignment, TextAnchor::MiddleCenter);
  EXPECT_EQ(play->GetComponent<UIRect>()->AnchoredPosition(), glm::vec2(0, 100));
  Toggle* music = menu.FindChild("Music")->GetComponent<Toggle>();
  EXPECT_TRUE(music->IsOn());
  EXPECT_FALSE(menu.FindChild("Fade")->GetComponent<CanvasGroup>()->blocksRaycasts);

  int clicks = 0;
  play->GetComponent<Button>()->onClick.Add([&] { ++clicks; });
  // Anchor and pivot both sit at the bottom centre, so the rect starts 100 px above the screen
  // edge and its centre is at 100 + 160 / 2 = 180, with x at 1080 / 2 = 540.
  EXPECT_EQ(UIEventSystem::ScreenCenterOf(*play), glm::vec2(540, 180));
  TapNode(*play);
  EXPECT_EQ(clicks, 1);
  // The toggle is authored as on, so one tap turns it off. Check going inactive also shows that
  // "#check" was resolved to the child with that id.
  TapNode(*menu.FindChild("Music"));
  EXPECT_FALSE(music->IsOn());
  EXPECT_FALSE(menu.FindChild("Music")->FindChild("Check")->ActiveSelf());
}

TEST_F(RegisterUITest, KeysAreAuthoredByName) {
  const EnumType* keys = library.Types().FindEnum(typeid(Key));
  ASSERT_NE(keys, nullptr);
  EXPECT_EQ(keys->name, "Key");
  bool found = false;
  // Name and value must match on the same entry, so a table with the right names but shifted
  // numbers fails too.
  for (const auto& [name, value] : keys->values) found |= name == "F4" && value == int64_t(Key::F4);
  EXPECT_TRUE(found);
}

TEST_F(RegisterUITest, ACloneKeepsTheAnchoredLayout) {
  Node& original = Element("Badge", {-30, 40}, {80, 80});
  UIRect* rect = original.GetComponent<UIRect>();
  // Moves the anchor to the bottom-right corner while the anchored position stays (-30, 40), which
  // puts the centre at (1050, 40). A clone that lost its anchors would land elsewhere.
  rect->SetAnchors({1, 0}, {1, 0});
  engine.Frame();
  auto copy = library.CloneNode(original, canvasNode);
  ASSERT_TRUE(copy) << copy.Error();
  engine.Frame();
  UIRect* copied = copy->GetComponent<UIRect>();
  EXPECT_EQ(copied->AnchoredPosition(), glm::vec2(-30, 40));
  EXPECT_EQ(copied->ScreenRect().Center(), rect->ScreenRect().Center());
}

}  // namespace
}  // namespace engine::test
