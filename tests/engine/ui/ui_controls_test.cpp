/*
 * Drives Button and Toggle through fed pointer events and checks the callbacks they raise and the
 * state they show. Each fixture builds one control on the canvas of UITest and adds a listener
 * that counts clicks or stores reported values. Fed events take effect when a frame runs, so the
 * tests alternate between feeding and engine.Frame(), and state between a down and its up can be
 * checked only if a frame runs between them.
 */
#include "ui_fixture.h"

namespace engine::test {
namespace {

class ButtonTest : public UITest {
 protected:
  ButtonTest() {
    node = &Element("PlayButton", {0, -300}, {400, 160});
    button = &node->AddComponent<Button>();
    button->onClick.Add([this] { ++clicks; });
  }
  Node* node;
  Button* button;
  int clicks = 0;
};

TEST_F(ButtonTest, TapFiresOnClickOnce) {
  TapNode(*node);
  EXPECT_EQ(clicks, 1);
  // Further frames without input must not repeat the click.
  engine.Frames(3);
  EXPECT_EQ(clicks, 1);
}

TEST_F(ButtonTest, ClickFiresOnTheUpAndThePressIsVisibleMeanwhile) {
  glm::vec2 p = UIEventSystem::ScreenCenterOf(*node);
  feed->PointerDown(0, p);
  engine.Frame();
  EXPECT_TRUE(button->IsPressed());
  EXPECT_EQ(button->CurrentTint(), button->pressedColor);
  EXPECT_EQ(clicks, 0);
  feed->PointerUp(0, p);
  engine.Frame();
  EXPECT_FALSE(button->IsPressed());
  EXPECT_EQ(clicks, 1);
}

TEST_F(ButtonTest, NoClickWhenNotInteractable) {
  struct Case {
    const char* name;
    std::function<void()> before, during;
  };
  // The second function of a case runs between the down and the up, so the list covers buttons
  // blocked from the start as well as one blocked while it is held.
  const Case cases[] = {
      {"not interactable", [&] { button->interactable = false; }, [] {}},
      {"group not interactable", [&] { node->AddComponent<CanvasGroup>().interactable = false; },
       [] {}},
      {"made not interactable while held", [] {}, [&] { button->interactable = false; }},
      {"component disabled", [&] { button->SetEnabled(false); }, [] {}},
  };
  for (const Case& c : cases) {
    clicks = 0;
    c.before();
    glm::vec2 p = UIEventSystem::ScreenCenterOf(*node);
    feed->PointerDown(0, p);
    engine.Frame();
    c.during();
    feed->PointerUp(0, p);
    engine.Frame();
    EXPECT_EQ(clicks, 0) << c.name;
    // Wrapping one side in std::string compares the characters; two const char* would compare
    // addresses.
    if (c.name == std::string("not interactable")) {
      EXPECT_EQ(button->CurrentTint(), button->disabledColor);
    }
    button->interactable = true;  // restore for the next case
    button->SetEnabled(true);
    // The group has to be gone before the next case, or it would go on blocking the button and
    // hide what that case tests. The frame lets the requested destruction take place.
    if (auto* g = node->GetComponent<CanvasGroup>()) {
      engine.GetScene().Destroy(*g);
      engine.Frame();
    }
  }
  // Proves that the zeros above came from the cases and not from a button that had stopped
  // working.
  TapNode(*node);
  EXPECT_EQ(clicks, 1) << "restored button clicks again";
}

TEST_F(ButtonTest, NoClickWhenReleasedOutsideOrWhenPressedOutside) {
  glm::vec2 p = UIEventSystem::ScreenCenterOf(*node);
  feed->PointerDown(0, p);
  engine.Frame();
  // The button is centred at y = 660 and spans 580 to 740, so 500 px higher, at 1160, is well
  // outside it.
  feed->PointerUp(0, p + glm::vec2(0, 500));
  engine.Frame();
  EXPECT_EQ(clicks, 0);
  EXPECT_FALSE(button->IsPressed());
  feed->PointerDown(0, p + glm::vec2(0, 500));  // down outside, up inside
  engine.Frame();
  feed->PointerUp(0, p);
  engine.Frame();
  EXPECT_EQ(clicks, 0);
  feed->PointerDown(0, p);  // slide out and back in: still a click
  engine.Frame();
  feed->PointerMove(0, p + glm::vec2(0, 500));
  engine.Frame();
  feed->PointerUp(0, p);
  engine.Frame();
  EXPECT_EQ(clicks, 1);
}

TEST_F(ButtonTest, ChildLabelDoesNotStealTheClick) {
  Node& label = AddRect("Label", node, {0, 0}, {300, 80}, false).GetNode();
  label.AddComponent<Text>().text = "PLAY";  // texts take no pointer by default
  Node& icon = AddRect("Icon", node, {150, 0}, {60, 60}).GetNode();  // an image child: bubbles up
  // The label is built without an image and its text takes no pointer, so this tap lands on the
  // button's own image behind it.
  TapNode(label);
  TapNode(icon);
  EXPECT_EQ(clicks, 2);
}

TEST_F(ButtonTest, SecondFingerOnAHeldButtonIsIgnored) {
  glm::vec2 p = UIEventSystem::ScreenCenterOf(*node);
  feed->PointerDown(1, p);
  feed->PointerDown(2, p);
  engine.Frame();
  // The first finger owns the press, so lifting the second one neither clicks nor ends the pressed
  // state.
  feed->PointerUp(2, p);
  engine.Frame();
  EXPECT_EQ(clicks, 0);
  EXPECT_TRUE(button->IsPressed());
  feed->PointerUp(1, p);
  engine.Frame();
  EXPECT_EQ(clicks, 1);
}

class ToggleTest : public UITest {
 protected:
  ToggleTest() {
    node = &Element("MusicToggle", {0, 400}, {120, 120});
    check = &AddRect("Check", node, {0, 0}, {80, 80}).GetNode();
    toggle = &node->AddComponent<Toggle>();
    // The graphic is assigned before the value is written so that the check node can follow it,
    // and the listener is added last so that this setup leaves no entry in changes.
    toggle->graphic = check;
    toggle->SetIsOnWithoutNotify(false);
    toggle->onValueChanged.Add([this](bool on) { changes.push_back(on); });
  }
  Node* node;
  Node* check;
  Toggle* toggle;
  std::vector<bool> changes;
};

TEST_F(ToggleTest, ClickFlipsTheValueAndReportsIt) {
  EXPECT_FALSE(check->ActiveSelf());
  TapNode(*node);
  EXPECT_TRUE(toggle->IsOn());
  EXPECT_TRUE(check->ActiveSelf());
  // The check is now active and covers the centre, so this tap hits its image and reaches the
  // toggle by bubbling up to the parent.
  TapNode(*node);
  EXPECT_FALSE(toggle->IsOn());
  EXPECT_EQ(changes, (std::vector<bool>{true, false}));
}

TEST_F(ToggleTest, SettingTheValueNotifiesOnlyOnChangeAndWithoutNotifyNever) {
  // The value is already false, so nothing is reported.
  toggle->SetIsOn(false);
  EXPECT_TRUE(changes.empty());
  toggle->SetIsOn(true);
  // Silent for listeners, but the check node still follows the value, as the last expectation of
  // this block shows.
  toggle->SetIsOnWithoutNotify(false);
  EXPECT_EQ(changes, (std::vector<bool>{true}));
  EXPECT_FALSE(check->ActiveSelf());
  toggle->interactable = false;
  TapNode(*node);
  EXPECT_FALSE(toggle->IsOn());
  EXPECT_EQ(changes.size(), 1u);
}

}  // namespace
}  // namespace engine::test
