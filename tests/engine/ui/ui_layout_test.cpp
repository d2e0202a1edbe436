/*
 * Checks how a canvas scales to the screen and where anchored rects end up, mostly as screen
 * rectangles worked out by hand for a 1080 x 1920 reference. Tests write anchors, sizes or node
 * transforms, run a frame so that layout takes place, and compare ScreenRect() through a shared
 * helper. Later tests cover when layout runs again, what happens when something else moves a node
 * or the canvas, and values that are read without a frame. The origin is the lower-left corner and
 * y grows upwards.
 */
#include <functional>

#include "ui_fixture.h"

namespace engine::test {
namespace {

// The tolerance absorbs float rounding from scaling. The checks are non-fatal, so a wrong rect
// reports all of its bad sides, and the text tells which case failed, as the reported line is in
// this helper.
void ExpectRect(const Rect& r, float x, float y, float w, float h, const std::string& what) {
  EXPECT_NEAR(r.x, x, 1e-3f) << what;
  EXPECT_NEAR(r.y, y, 1e-3f) << what;
  EXPECT_NEAR(r.width, w, 1e-3f) << what;
  EXPECT_NEAR(r.height, h, 1e-3f) << what;
}

// One screen size with the scale expected for it. The match value is used by the width-or-height
// test only; the Expand test leaves it unread.
struct ScaleCase {
  int width, height;
  float match;
  float scale;
};

TEST_F(UITest, CanvasScaleFollowsTheReferenceResolution) {
  // Match 0 follows the width ratio and 1 the height ratio. Values between blend them as powers,
  // not linearly: 2160 x 1920 has ratios 2 and 1, and at 0.5 this gives sqrt(2 * 1) = 1.414, where
  // a plain average would give 1.5.
  const ScaleCase cases[] = {
      {1080, 1920, 0.f, 1.f},          {1080, 1920, 1.f, 1.f},         {540, 960, 0.f, 0.5f},
      {540, 960, 0.7f, 0.5f},          {1080, 2400, 0.f, 1.f},         {1080, 2400, 1.f, 1.25f},
      {2160, 1920, 0.5f, 1.41421356f}, {720, 1920, 0.5f, 0.81649658f},
  };
  for (const ScaleCase& c : cases) {
    Screen::SetSize(c.width, c.height);
    canvas->matchWidthOrHeight = c.match;
    EXPECT_NEAR(canvas->ScaleFactor(), c.scale, 1e-5f)
        << c.width << "x" << c.height << " match " << c.match;
  }
  // With screen scaling off, the fixed factor is returned as it is, whatever the screen size.
  canvas->scaleWithScreenSize = false;
  canvas->scaleFactor = 2.f;
  EXPECT_EQ(canvas->ScaleFactor(), 2.f);
}

// Expand keeps the whole reference rectangle on screen whatever its shape; Shrink covers it.
TEST_F(UITest, ExpandFitsTheReferenceOnEveryScreenShape) {
  // Expand takes the smaller of the two ratios. For 1280 x 720 they are 1.185 and 0.375, so the
  // scale is 0.375 and the canvas measures about 3413 x 1920 units.
  const ScaleCase cases[] = {
      {1080, 1920, 0.f, 1.f},          {540, 1170, 0.f, 0.5f}, {1280, 720, 0.f, 0.375f},
      {800, 800, 0.f, 800.f / 1920.f}, {2160, 1920, 0.f, 1.f},
  };
  canvas->screenMatchMode = CanvasScreenMatchMode::Expand;
  for (const ScaleCase& c : cases) {
    Screen::SetSize(c.width, c.height);
    EXPECT_NEAR(canvas->ScaleFactor(), c.scale, 1e-5f) << c.width << "x" << c.height;
    Rect r = canvas->LocalRect();
    // The small addend lets a side that should equal the reference exactly pass in spite of
    // rounding.
    EXPECT_GE(r.width + 1e-3f, 1080.f) << c.width << "x" << c.height;
    EXPECT_GE(r.height + 1e-3f, 1920.f) << c.width << "x" << c.height;
  }
  canvas->screenMatchMode = CanvasScreenMatchMode::Shrink;
  Screen::SetSize(1280, 720);
  // Shrink takes the larger ratio instead, here the width's 1.185.
  EXPECT_NEAR(canvas->ScaleFactor(), 1280.f / 1080.f, 1e-5f);
  canvas->screenMatchMode = CanvasScreenMatchMode::MatchWidthOrHeight;
}

// Inputs of one rect and the screen rectangle they should give. The expected x and y are the
// lower-left corner, not the pivot.
struct AnchorCase {
  const char* name;
  glm::vec2 anchorMin, anchorMax, pivot, position, size;
  Rect expected;  // on a 1080 x 1920 canvas
};

TEST_F(UITest, AnchoredRectangles) {
  // The size is the span between the anchors plus the size given, and the position offsets the
  // pivot from the anchor point. For the top-right corner, (1080, 1920) + (-10, -20) = (1070,
  // 1900) is the pivot, and taking off 200 x 100 leaves (870, 1800). For the inset case, 1080 - 40
  // = 1040 wide around the centre leaves 20 on each side.
  const AnchorCase cases[] = {
      {"centred", {.5f, .5f}, {.5f, .5f}, {.5f, .5f}, {0, 0}, {100, 50}, {490, 935, 100, 50}},
      {"centred, moved",
       {.5f, .5f},
       {.5f, .5f},
       {.5f, .5f},
       {30, -40},
       {100, 50},
       {520, 895, 100, 50}},
      {"pivot lower-left",
       {.5f, .5f},
       {.5f, .5f},
       {0, 0},
       {10, 10},
       {100, 100},
       {550, 970, 100, 100}},
      {"stretched", {0, 0}, {1, 1}, {.5f, .5f}, {0, 0}, {0, 0}, {0, 0, 1080, 1920}},
      {"stretched, inset 20", {0, 0}, {1, 1}, {.5f, .5f}, {0, 0}, {-40, -40}, {20, 20, 1040, 1880}},
      {"top-right corner", {1, 1}, {1, 1}, {1, 1}, {-10, -20}, {200, 100}, {870, 1800, 200, 100}},
      {"bottom strip", {0, 0}, {1, 0}, {.5f, 0}, {0, 30}, {0, 150}, {0, 30, 1080, 150}},
      {"left half", {0, 0}, {.5f, 1}, {0, .5f}, {0, 0}, {0, 0}, {0, 0, 540, 1920}},
  };
  for (const AnchorCase& c : cases) {
    UIRect& r = AddRect(c.name, nullptr, c.position, c.size);
    r.SetAnchorMin(c.anchorMin);
    r.SetAnchorMax(c.anchorMax);
    r.SetPivot(c.pivot);
    engine.Frame();
    ExpectRect(r.ScreenRect(), c.expected.x, c.expected.y, c.expected.width, c.expected.height,
               c.name);
    // Neither the anchor and pivot setters, called after the position was written, nor the layout
    // pass may alter the stored position.
    EXPECT_EQ(r.AnchoredPosition(), c.position) << c.name;
  }
}

TEST_F(UITest, ChildRectsAreAnchoredInTheirParentsRect) {
  UIRect& panel = AddRect("Panel", nullptr, {0, 0}, {400, 300});  // 340..740, 810..1110
  UIRect& child = AddRect("Child", &panel.GetNode(), {0, 0}, {-20, 50});
  child.SetAnchorMin({0, 1});
  child.SetAnchorMax({1, 1});
  child.SetPivot({.5f, 1});
  engine.Frame();
  // The child spans the panel's top edge: 400 - 20 = 380 wide, centred on x = 540 and so starting
  // at 350, and hanging 50 down from y = 1110.
  ExpectRect(child.ScreenRect(), 350, 1060, 380, 50, "top bar of the panel");
  Node& plain = engine.GetScene().CreateNode("Plain", canvasNode);  // no rect: a zero-size area
  plain.SetLocalPosition({100, 100, 0});
  UIRect& inPlain = AddRect("InPlain", &plain, {5, 5}, {10, 10});
  engine.Frame();
  ExpectRect(inPlain.ScreenRect(), 100, 100, 10, 10, "anchored at a plain node's origin");
}

TEST_F(UITest, LayoutKeepsItsProportionsOnOtherScreenSizes) {
  UIRect& corner = AddRect("Corner", nullptr, {-40, -60}, {300, 120});
  corner.SetAnchors({1, 1}, {1, 1});
  corner.SetPivot({1, 1});
  UIRect& bar = AddRect("Bar", nullptr, {0, 100}, {-100, 200});
  bar.SetAnchorMin({0, 0});
  bar.SetAnchorMax({1, 0});
  engine.Frame();
  Rect bigCorner = corner.ScreenRect(), bigBar = bar.ScreenRect();
  // The new size is fed as input and takes effect in the next frame. Both sides halve, so the
  // scale is 0.5 and each rect should halve as well; the corner goes from (740, 1740, 300, 120) to
  // (370, 870, 150, 60).
  feed->ScreenSize(540, 960);
  engine.Frame();
  Rect smallCorner = corner.ScreenRect(), smallBar = bar.ScreenRect();
  ExpectRect(smallCorner, bigCorner.x / 2, bigCorner.y / 2, bigCorner.width / 2,
             bigCorner.height / 2, "corner");
  ExpectRect(smallBar, bigBar.x / 2, bigBar.y / 2, bigBar.width / 2, bigBar.height / 2, "bar");
  feed->ScreenSize(1080, 1920);
  engine.Frame();
  ExpectRect(corner.ScreenRect(), bigCorner.x, bigCorner.y, bigCorner.width, bigCorner.height,
             "back again");
}

// Layout runs only when something that places a rect changed; each kind of change is still
// seen in the next frame.
TEST_F(UITest, LayoutRunsAgainOnlyWhenSomethingThatPlacesARectChanged) {
  UIRect& panel = AddRect("Panel", nullptr, {0, 0}, {400, 300});
  UIRect& child = AddRect("Child", &panel.GetNode(), {0, 0}, {100, 100});
  child.SetAnchors({0, 0}, {0, 0});
  child.SetPivot({0, 0});
  // Lets the first layout settle before the pass counter is read as a baseline.
  engine.Frames(2);
  const uint64_t passes = Canvas::LayoutPasses();
  engine.Frames(5);
  // The panel moves 10 px to the right. Its child is carried along by the node hierarchy, from x =
  // 340 to 350, without a new layout pass.
  panel.GetNode().SetLocalPosition(panel.GetNode().LocalPosition() + glm::vec3(10, 0, 0));
  engine.Frames(5);
  EXPECT_EQ(Canvas::LayoutPasses(), passes) << "nothing changed, and a moved node needs none";
  panel.SetSizeDelta(panel.SizeDelta());
  child.SetAnchors(child.AnchorMin(), child.AnchorMax());
  child.SetPivot(child.Pivot());
  engine.Frame();
  EXPECT_EQ(Canvas::LayoutPasses(), passes) << "the same values written again change nothing";
  ExpectRect(child.ScreenRect(), 350, 810, 100, 100, "carried by its moved parent");

  Node& other = engine.GetScene().CreateNode("Other", canvasNode);
  other.SetLocalPosition({0, 0, 0});
  UIRect& box = other.AddComponent<UIRect>();
  box.SetSizeDelta({200, 100});
  engine.Frame();
  // The cases build on one another, so their order matters: each expected rect assumes all the
  // changes before it. The first widens the panel to 600 around x = 550, putting its left edge at
  // 250; the second hangs the child on the panel's top-right corner at (850, 1110).
  const struct {
    const char* what;
    std::function<void()> change;
    Rect expected;  // the child's screen rect after the change
  } cases[] = {
      {"a size written",
       [&] {
         panel.SetSizeDelta({600, 300});
       },
       {250, 810, 100, 100}},
      {"an anchor written",
       [&] {
         child.SetAnchors({1, 1}, {1, 1});
       },
       {850, 1110, 100, 100}},
      {"a new parent", [&] { child.GetNode().SetParent(&other, false); }, {640, 1010, 100, 100}},
      {"the screen size", [&] { feed->ScreenSize(1080, 2400); }, {640, 1250, 100, 100}},
      {"the canvas matched by height",
       [&] { canvas->matchWidthOrHeight = 1.f; },
       {665, 1262.5f, 125, 125}},
      {"the canvas's reference resolution",
       [&] {
         canvas->referenceResolution = {1080, 2400};
       },
       {640, 1250, 100, 100}},
      {"a pivot written",
       [&] {
         child.SetPivot({1, 1});
       },
       {540, 1150, 100, 100}},
      {"a rect destroyed (the child's old parent)",
       [&] { engine.GetScene().DestroyImmediate(panel.GetNode()); },
       {540, 1150, 100, 100}},
  };
  // For the match by height, 2400 / 1920 = 1.25 scales the child's offset of (100, 50) from the
  // screen centre (540, 1200) to (125, 62.5), which gives (665, 1262.5) and a size of 125.
  for (const auto& c : cases) {
    const uint64_t before = Canvas::LayoutPasses();
    c.change();
    engine.Frame();
    // Needed beside the rect check because the last case leaves the child where it was, so only
    // the counter can show that layout ran.
    EXPECT_GT(Canvas::LayoutPasses(), before) << c.what;
    ExpectRect(child.ScreenRect(), c.expected.x, c.expected.y, c.expected.width, c.expected.height,
               c.what);
  }
  // A canvas node moved by someone else is put back, and what is below it with it.
  const Rect before = child.ScreenRect();
  // The first round moves the canvas node and the second scales it. Only the position is read back
  // directly; a scale that was not undone would show in the child's rect.
  for (int scaled = 0; scaled < 2; ++scaled) {
    if (scaled)
      canvasNode->SetLocalScale({2, 2, 1});
    else
      canvasNode->SetLocalPosition({100, 50, 0});
    engine.Frame();
    EXPECT_EQ(canvasNode->LocalPosition(), glm::vec3(0.f));
    ExpectRect(child.ScreenRect(), before.x, before.y, before.width, before.height,
               scaled ? "canvas scaled" : "canvas moved");
  }
}

TEST_F(UITest, AScreenCanvasBelowAParentCoversTheScreenWhereverTheParentGoes) {
  Node& holder = engine.GetScene().CreateNode("Holder");
  // The canvas becomes a child of an ordinary node, so it has to cancel out whatever that node's
  // transform adds.
  canvasNode->SetParent(&holder, false);
  UIRect& box = AddRect("Box", nullptr, {0, 0}, {100, 100});
  engine.Frame();
  ExpectRect(box.ScreenRect(), 490, 910, 100, 100, "at first");
  const struct {
    const char* what;
    std::function<void()> change;
  } cases[] = {
      {"moved",
       [&] {
         holder.SetLocalPosition({300, -200, 5});
       }},
      {"scaled",
       [&] {
         holder.SetLocalScale({0.5f, 2.f, 1.f});
       }},
      {"turned",
       [&] {
         holder.SetLocalEulerAngles({0, 0, 30});
       }},
  };
  for (const auto& c : cases) {
    // Resets the holder to the identity pose, the quaternion being given as w, x, y, z, so that
    // each change is tested alone and not on top of the last one.
    holder.SetLocalPose(glm::vec3(0.f), glm::quat(1.f, 0.f, 0.f, 0.f), glm::vec3(1.f));
    engine.Frame();
    c.change();
    engine.Frame();
    ExpectRect(box.ScreenRect(), 490, 910, 100, 100, c.what);
  }
}

TEST_F(UITest, WorldPositionsUnderAScreenCanvasArePixels) {
  UIRect& a = AddRect("A", nullptr, {100, 0}, {50, 50});
  feed->ScreenSize(540, 960);
  engine.Frame();
  glm::vec3 p = a.GetNode().Position();
  EXPECT_NEAR(p.x, 270 + 50, 1e-3f);  // (540 canvas units + 100) at half scale
  EXPECT_NEAR(p.y, 480, 1e-3f);
}

TEST_F(UITest, AMoveOfTheNodeBecomesItsAnchoredPositionAndSurvivesAResize) {
  UIRect& label = AddRect("Label", nullptr, {0, 0}, {100, 100});
  label.SetAnchors({1, 1}, {1, 1});  // anchored to the top-right corner
  engine.Frame();
  // Something (a tween) moves the node in world space, 50 px left of where it was.
  label.GetNode().SetPosition(label.GetNode().Position() + glm::vec3(-50, 0, 0));
  // Read before a frame has run: the world-space move is already turned into an offset from the
  // anchor.
  EXPECT_EQ(label.AnchoredPosition(), glm::vec2(-50, 0));
  engine.Frame();
  EXPECT_EQ(label.AnchoredPosition(), glm::vec2(-50, 0));
  EXPECT_NEAR(label.ScreenRect().Center().x, 1030, 1e-3f);
  feed->ScreenSize(1080, 2400);  // taller screen, width-matched: the corner moves up
  engine.Frame();
  EXPECT_NEAR(label.ScreenRect().Center().x, 1030, 1e-3f);
  // The anchor corner is now at y = 2400 and the offset has no y part, so the label's centre lies
  // exactly on the top edge.
  EXPECT_NEAR(label.ScreenRect().Center().y, 2400, 1e-3f);
}

TEST_F(UITest, NodeScaleScalesTheRectAroundItsPivot) {
  UIRect& r = AddRect("Scaled", nullptr, {0, 0}, {100, 100});
  r.GetNode().SetLocalScale({2, 2, 1});
  engine.Frame();
  // The default pivot is the centre, so the rect grows evenly by 50 on every side, from (490, 910)
  // to (440, 860).
  ExpectRect(r.ScreenRect(), 440, 860, 200, 200, "twice around the centre");
  r.GetNode().SetLocalScale({0, 0, 1});
  // No frame runs in between, so the screen rect has to follow the node's current scale. A zero
  // scale must give an empty rect.
  EXPECT_EQ(r.ScreenRect().width, 0.f);
}

TEST_F(UITest, ScreenCenterOfLaysOutAtOnce) {
  Node& n = Element("Fresh", {100, 200}, {10, 10});  // no frame has run yet
  // (540 + 100, 960 + 200). Without a layout of its own the call would read a node that has not
  // been placed yet.
  EXPECT_EQ(UIEventSystem::ScreenCenterOf(n), glm::vec2(640, 1160));
  EXPECT_EQ(UIEventSystem::ScreenCenterOf(*canvasNode), glm::vec2(540, 960));
}

TEST_F(UITest, CanvasGroupAlphaMultipliesDown) {
  Node& panel = Element("Panel");
  panel.AddComponent<CanvasGroup>().alpha = 0.5f;
  Node& child = AddRect("Child", &panel, {0, 0}, {10, 10}).GetNode();
  child.AddComponent<CanvasGroup>().alpha = 0.5f;
  Image* image = child.GetComponent<Image>();
  image->color = Color(1, 0, 0, 0.8f);
  // 0.8 * 0.5 * 0.5 = 0.2: the image's own alpha times the group on its node and the one on the
  // parent. Colour channels are left alone.
  EXPECT_FLOAT_EQ(image->EffectiveColor().a, 0.2f);
  EXPECT_FLOAT_EQ(image->EffectiveColor().r, 1.f);
}

TEST_F(UITest, TextMeasureIsARoughSizeFromCharactersAndLines) {
  Text& t = Element("Label").AddComponent<Text>();
  t.fontSize = 10;
  // Empty text has no height either, not the height of one blank line.
  EXPECT_EQ(t.PreferredSize(), glm::vec2(0, 0));
  t.text = "abcd";
  EXPECT_FLOAT_EQ(t.PreferredSize().x, 4 * 10 * Text::ADVANCE_EM);
  EXPECT_FLOAT_EQ(t.PreferredSize().y, 10 * Text::LINE_EM);
  t.text = "ab\n\xC3\xA9t\xC3\xA9s";  // "ab" / "étés": four code points
  // The width comes from the longest line, counted in code points: the second line is 6 bytes of
  // UTF-8 but 4 characters. Counting bytes would give 6 * 10 * ADVANCE_EM.
  EXPECT_FLOAT_EQ(t.PreferredSize().x, 4 * 10 * Text::ADVANCE_EM);
  EXPECT_FLOAT_EQ(t.PreferredSize().y, 2 * 10 * Text::LINE_EM);
  EXPECT_FALSE(t.raycastTarget);
}

}  // namespace
}  // namespace engine::test
