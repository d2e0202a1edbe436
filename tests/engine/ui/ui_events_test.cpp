/*
 * Checks which node receives a pointer's events and what those events carry. Recorder components
 * log the events they get, and the tests compare the sequence of kinds, such as "down up click",
 * and sometimes the stored event data. A down picks its target by canvas order, sibling order and
 * raycast settings, and that target then keeps the pointer until the release, wherever it moves.
 * Logs accumulate over a test, so an expected string covers everything since the start or the last
 * clear.
 */
#include "ui_fixture.h"

namespace engine::test {
namespace {

// Two overlapping 200 x 200 elements at the screen centre; "Top" is the later sibling.
class RoutingTest : public UITest {
 protected:
  // Creation order sets sibling order, so creating "Top" second is what puts it above "Bottom".
  RoutingTest() {
    bottom = &Element("Bottom");
    top = &Element("Top");
    bottomLog = &bottom->AddComponent<Recorder>();
    topLog = &top->AddComponent<Recorder>();
  }
  Node* bottom;
  Node* top;
  Recorder* bottomLog;
  Recorder* topLog;
  const glm::vec2 centre{540, 960};
};

TEST_F(RoutingTest, PointerGoesToTheTopmostElementThatTakesIt) {
  struct Case {
    const char* name;
    void (*setUp)(Node& top);
    bool topGetsIt;
  };
  const Case cases[] = {
      {"later sibling on top", [](Node&) {}, true},
      {"no raycast target", [](Node& t) { t.GetComponent<Image>()->raycastTarget = false; }, false},
      {"inactive node", [](Node& t) { t.SetActive(false); }, false},
      {"disabled image", [](Node& t) { t.GetComponent<Image>()->SetEnabled(false); }, false},
      {"group blocks no raycasts",
       [](Node& t) { t.AddComponent<CanvasGroup>().blocksRaycasts = false; }, false},
  };
  for (const Case& c : cases) {
    // Each case adds a new element as the last sibling, above "Top". If it refuses the pointer,
    // the tap must fall to "Top" and go no further down.
    Node& t = Element(std::string("Top ") + c.name);
    Recorder& log = t.AddComponent<Recorder>();
    c.setUp(t);
    // The log of "Top" outlives the case, so entries from earlier cases have to be dropped.
    topLog->log.clear();
    Tap(centre);
    EXPECT_EQ(log.Kinds(), c.topGetsIt ? "down up click" : "") << c.name;
    EXPECT_EQ(topLog->Kinds(), c.topGetsIt ? "" : "down up click") << c.name;  // the one below it
    EXPECT_EQ(bottomLog->Kinds(), "") << c.name;
    EXPECT_EQ(events->Raycast(centre) == &t, c.topGetsIt) << c.name;
    // Removed at once, since an element left over from this case would cover the next one's
    // expected fallback.
    engine.GetScene().DestroyImmediate(t);
  }
}

TEST_F(RoutingTest, OutsideEveryElementNothingIsHitAndTheOrderOfSiblingsDecides) {
  // Both elements span 440 to 640 by 860 to 1060, so (10, 10) misses them.
  Tap({10, 10});
  EXPECT_EQ(topLog->Kinds(), "");
  EXPECT_EQ(bottomLog->Kinds(), "");
  EXPECT_FALSE(events->IsPointerOverUI());
  top->SetSiblingIndex(0);  // now drawn first, under "Bottom"
  Tap(centre);
  EXPECT_EQ(bottomLog->Kinds(), "down up click");
  EXPECT_EQ(topLog->Kinds(), "");
}

TEST_F(RoutingTest, HigherSortOrderCanvasIsOnTopWhateverItsCreationOrder) {
  // The other canvas is created later but has sort order 1, so 5 keeps this one in front. Lowering
  // it to 0 further down reverses the result with no change to the nodes.
  canvas->sortOrder = 5;
  Node& other = engine.GetScene().CreateNode("Other canvas");
  other.AddComponent<Canvas>().sortOrder = 1;
  Node& below = engine.GetScene().CreateNode("Below", &other);
  below.AddComponent<UIRect>().SetSizeDelta({300, 300});
  below.AddComponent<Image>();
  Recorder& belowLog = below.AddComponent<Recorder>();
  Tap(centre);
  EXPECT_EQ(topLog->Kinds(), "down up click");
  EXPECT_EQ(belowLog.Kinds(), "");
  canvas->sortOrder = 0;
  Tap(centre);
  EXPECT_EQ(belowLog.Kinds(), "down up click");
}

TEST_F(RoutingTest, DragCarriesTheMotionSinceTheLastEventAndThePointerId) {
  feed->PointerDown(4, centre);
  engine.Frame();
  feed->PointerMove(4, centre + glm::vec2(10, 0));
  engine.Frame();
  engine.Frame();  // a still frame sends nothing
  // Two moves within one frame are merged into a single drag. Its delta runs from the last event
  // sent: (20, 4) - (10, 0) = (10, 4).
  feed->PointerMove(4, centre + glm::vec2(13, 2));
  feed->PointerMove(4, centre + glm::vec2(20, 4));
  engine.Frame();
  feed->PointerMove(4, {5, 5});  // far outside: still to the element that got the down
  feed->PointerUp(4, {5, 5});
  engine.Frame();
  // The release is far outside the element, so the sequence ends with an up and no click.
  ASSERT_EQ(topLog->Kinds(), "down drag drag drag up");
  const auto& l = topLog->log;
  for (const auto& e : l) {
    EXPECT_EQ(e.data.pointerId, 4);
    EXPECT_EQ(e.data.pressPosition, centre);
  }
  EXPECT_EQ(l[1].data.delta, glm::vec2(10, 0));
  EXPECT_EQ(l[2].data.delta, glm::vec2(10, 4));
  EXPECT_EQ(l[2].data.position, centre + glm::vec2(20, 4));
  EXPECT_EQ(l[3].data.position, glm::vec2(5, 5));
  // From (560, 964) to (5, 5) the delta is (-555, -959).
  EXPECT_EQ(l[3].data.delta, glm::vec2(5, 5) - (centre + glm::vec2(20, 4)));
  // The drag sent just before has already carried the motion, so nothing is left for the up.
  EXPECT_EQ(l[4].data.delta, glm::vec2(0, 0));
  EXPECT_EQ(bottomLog->Kinds(), "");
}

TEST_F(RoutingTest, DragThresholdHoldsBackTheFirstDrag) {
  events->dragThresholdPixels = 10;
  feed->PointerDown(0, centre);
  engine.Frame();
  // 6 px is below the threshold of 10, so no drag is sent, but the motion is not lost: the first
  // drag reports the full 12 px and not just the last 6.
  feed->PointerMove(0, centre + glm::vec2(6, 0));
  engine.Frame();
  EXPECT_EQ(topLog->Kinds(), "down");
  feed->PointerMove(0, centre + glm::vec2(12, 0));
  engine.Frame();
  ASSERT_EQ(topLog->Kinds(), "down drag");
  EXPECT_EQ(topLog->log[1].data.delta, glm::vec2(12, 0));  // since the down, the last event
}

TEST_F(RoutingTest, ReleaseOverAnotherElementIsAnUpWithoutClick) {
  Node& side = Element("Side", {400, 0});
  Recorder& sideLog = side.AddComponent<Recorder>();
  feed->PointerDown(0, centre);
  engine.Frame();
  // No move is fed, yet the changed position of the up produces a drag before it. The pressed
  // element gets both, and the one under the finger gets nothing.
  feed->PointerUp(0, UIEventSystem::ScreenCenterOf(side));
  engine.Frame();
  EXPECT_EQ(topLog->Kinds(), "down drag up");
  EXPECT_EQ(sideLog.Kinds(), "");
}

TEST_F(RoutingTest, HandlerOnAParentTakesEventsOfAChildWithout) {
  Node& panel = Element("Panel", {0, 0}, {600, 600});
  // The panel's own image no longer takes the pointer, so its events can come only through the
  // icon. The panel is also the last sibling, which puts the icon above "Top".
  panel.GetComponent<Image>()->raycastTarget = false;
  Recorder& panelLog = panel.AddComponent<Recorder>();
  AddRect("Icon", &panel, {0, 0}, {50, 50});  // an image with no handler of its own
  Tap(centre);
  EXPECT_EQ(panelLog.Kinds(), "down up click");
  EXPECT_EQ(topLog->Kinds(), "");
}

TEST_F(RoutingTest, TwoFingersOnTwoElementsEachKeepTheirOwn) {
  Node& side = Element("Side", {400, 0});
  Recorder& sideLog = side.AddComponent<Recorder>();
  glm::vec2 sideCentre = UIEventSystem::ScreenCenterOf(side);
  feed->PointerDown(1, centre);
  feed->PointerDown(2, sideCentre);
  engine.Frame();
  // 5 px stays inside the 200 px element, so this finger still ends in a click; a drag alone does
  // not cancel it.
  feed->PointerMove(1, centre + glm::vec2(0, 5));
  feed->PointerUp(2, sideCentre);
  engine.Frame();
  feed->PointerUp(1, centre + glm::vec2(0, 5));
  engine.Frame();
  EXPECT_EQ(topLog->Kinds(), "down drag up click");
  EXPECT_EQ(sideLog.Kinds(), "down up click");
  for (const auto& e : topLog->log) EXPECT_EQ(e.data.pointerId, 1);
  for (const auto& e : sideLog.log) EXPECT_EQ(e.data.pointerId, 2);
}

TEST_F(RoutingTest, MouseLeftButtonIsPointerZero) {
  feed->MouseButton(MOUSE_LEFT, true, centre);
  engine.Frame();
  feed->MouseMove(centre + glm::vec2(3, 3));
  engine.Frame();
  // Released where the last move ended, so no second drag comes before the up.
  feed->MouseButton(MOUSE_LEFT, false, centre + glm::vec2(3, 3));
  engine.Frame();
  EXPECT_EQ(topLog->Kinds(), "down drag up click");
  for (const auto& e : topLog->log) EXPECT_EQ(e.data.pointerId, 0);
}

TEST_F(RoutingTest, TargetGoneBeforeTheUpGetsNothingMore) {
  feed->PointerDown(0, centre);
  engine.Frame();
  // Deactivated while held: from here the press has no receiver, and neither the move nor the up
  // may be logged.
  top->SetActive(false);
  feed->PointerMove(0, centre + glm::vec2(1, 0));
  engine.Frame();
  feed->PointerUp(0, centre);
  engine.Frame();
  EXPECT_EQ(topLog->Kinds(), "down");
  EXPECT_EQ(bottomLog->Kinds(), "") << "the release is not handed to whatever is under it now";
  top->SetActive(true);
  feed->PointerDown(0, centre);
  engine.Frame();
  // The recorder goes with its node, so topLog must not be read after this; only bottomLog is
  // checked.
  engine.GetScene().Destroy(*top);
  engine.Frame();
  feed->PointerUp(0, centre);
  engine.Frame();  // no crash, nothing to send to
  EXPECT_EQ(bottomLog->Kinds(), "");
}

TEST_F(RoutingTest, CancelledTouchSendsUpWithoutClick) {
  feed->PointerDown(0, centre);
  engine.Frame();
  feed->PointerCancel(0);
  engine.Frame();
  EXPECT_EQ(topLog->Kinds(), "down up");
}

TEST_F(RoutingTest, IsPointerOverUIForTouchesAndMouse) {
  feed->PointerDown(3, centre);
  // Pointer 5 is down but over nothing, while pointer 9, asked about below, was not fed at all.
  // Both must answer false.
  feed->PointerDown(5, {1, 1});
  feed->MouseMove(centre);
  engine.Frame();
  EXPECT_TRUE(events->IsPointerOverUI(3));
  EXPECT_FALSE(events->IsPointerOverUI(5));
  EXPECT_FALSE(events->IsPointerOverUI(9));
  // Without an id the answer is true here because the mouse hovers over the element, with no
  // button held.
  EXPECT_TRUE(events->IsPointerOverUI());
  EXPECT_EQ(events->PressedNode(3), top);
  EXPECT_EQ(events->PressedNode(5), nullptr);
}

TEST_F(RoutingTest, SystemOrderDoesNotMatter) {
  Engine other;
  Screen::SetSize(1080, 1920);
  // With this order the event system could run before input has been read, so the test asks for
  // the down after a single frame to show that no frame of delay creeps in.
  UIEventSystem& ui = other.AddSystem(std::make_unique<UIEventSystem>());  // before Input
  Input& input = Input::Install(other);
  Node& c = other.GetScene().CreateNode("Canvas");
  c.AddComponent<Canvas>();
  Node& e = other.GetScene().CreateNode("E", &c);
  e.AddComponent<UIRect>();
  e.AddComponent<Image>();
  Recorder& log = e.AddComponent<Recorder>();
  // Fed through the new engine's own input, since the fixture's feed pointer was taken from the
  // other engine.
  input.Feed().PointerDown(0, centre);
  other.Frame();
  EXPECT_EQ(log.Kinds(), "down") << "the down is sent in the frame it is seen";
  EXPECT_EQ(UIEventSystem::Current(), &ui);
}

}  // namespace
}  // namespace engine::test
