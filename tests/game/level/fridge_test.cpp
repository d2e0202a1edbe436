// The fridge: the fixed section order, what each step moves, the ending, and the at-once states.
#include "level_fixture.h"

namespace level_test {
namespace {

using FridgeTest = LevelFixture;

constexpr glm::vec3 OPEN{0.f, 0.f, 3.f};

glm::vec3 Pos(const engine::Ref<engine::Node>& n) { return n->Position(); }
// The hinge is turned about world up by `degrees`.
bool Turned(const engine::Ref<engine::Node>& n, float degrees) {
  // Compares where two axes end up instead of the quaternions themselves, because q and -q are the
  // same rotation. Two axes fix the whole turn, so a tilt off the vertical fails too. For 100
  // degrees the x axis goes to about (-0.17, 0, -0.98).
  const glm::quat want = glm::angleAxis(glm::radians(degrees), glm::vec3(0, 1, 0));
  return Near(n->LocalRotation() * glm::vec3(1, 0, 0), want * glm::vec3(1, 0, 0)) &&
         Near(n->LocalRotation() * glm::vec3(0, 0, 1), want * glm::vec3(0, 0, 1));
}

TEST_F(FridgeTest, SectionsOpenInTheFixedOrderAndMoveCameraBasketAndMoveArea) {
  BuiltLevel b = BuildLevel({}, OPEN);
  Controllers::FridgeController& fridge = *b.fridge;
  FridgeData& f = *b.data;
  // No section is current until the first pass, so there is no containers parent to return yet.
  EXPECT_EQ(fridge.GetCurrentContainersParent(), nullptr);
  for (int i = 0; i < 4; ++i) {
    EXPECT_TRUE(fridge.HasSection()) << i;
    ASSERT_TRUE(fridge.TryPassNextSection(*b.basket, *b.moveArea)) << i;
    EXPECT_EQ(fridge.GetCurrentContainersParent(),
              f.containerParents[static_cast<size_t>(i)].Get());
    EXPECT_EQ(fridge.GetCurrentItemsParent(), f.itemParents[static_cast<size_t>(i)].Get());
    // No frame has run since the pass, so the move area must be placed directly by the call. The
    // basket and the containers travel and are checked only after the wait below.
    EXPECT_TRUE(Near(b.moveArea->Position(), Pos(f.moveAreaParents[static_cast<size_t>(i)])))
        << "at once";
    // Exactly one camera call for each pass, so the count follows the section number.
    ASSERT_EQ(rig->calls.size(), static_cast<size_t>(i + 1));
    const auto& call = rig->calls.back();
    EXPECT_EQ(call.target, f.cameraParents[static_cast<size_t>(i)].Get());
    // A duration of zero: the rig is asked to be at the new section immediately, not to glide
    // there.
    EXPECT_EQ(call.duration, 0.f);
    EXPECT_TRUE(call.doRotate);
    EXPECT_EQ(call.ease, engine::Ease::Linear);
    // Lets the moves of this pass end before the next pass starts, so each section is judged at
    // rest.
    Seconds(1.05f);
    EXPECT_TRUE(Near(b.basket->GetNode().Position(), Pos(f.basketParents[static_cast<size_t>(i)])))
        << i;
    EXPECT_TRUE(Near(Pos(f.containerParents[static_cast<size_t>(i)]),
                     Pos(f.containerOpen[static_cast<size_t>(i)])))
        << i;
    // Opening a section also sends the previous section's containers back to where they were
    // built. The first pass has no previous one.
    if (i > 0) {
      EXPECT_TRUE(Near(Pos(f.containerParents[static_cast<size_t>(i - 1)]), SectionOrigin(i - 1)))
          << "closed again";
    }
  }
  EXPECT_FALSE(fridge.HasSection());
  EXPECT_EQ(fridge.SectionIndex(), 4);
}

TEST_F(FridgeTest, EachStepOpensItsPartsAndClosesThePreviousOnes) {
  BuiltLevel b = BuildLevel({}, OPEN);
  FridgeData& f = *b.data;
  // One pass and then a quarter of a second, by which time the parts checked here have to have
  // arrived. The basket is left out, since its move is given a full second elsewhere.
  auto pass = [&] {
    EXPECT_TRUE(b.fridge->TryPassNextSection(*b.basket, *b.moveArea));
    Seconds(0.25f);
  };
  pass();  // freezer: freezer parts open, doors swing open
  EXPECT_TRUE(Near(Pos(f.freezer), Pos(f.openFreezer)));
  EXPECT_TRUE(Near(Pos(f.freezerDrawer), Pos(f.openFreezerDrawer)));
  EXPECT_TRUE(Turned(f.hingeL, 100.f));
  EXPECT_TRUE(Turned(f.hingeR, -100.f));
  pass();  // centre drawer
  // The fridgeDefault positions are the closed places of the parts, so this checks that the
  // freezer shuts as the centre drawer opens.
  EXPECT_TRUE(Near(Pos(f.freezer), f.fridgeDefaultFreezer));
  EXPECT_TRUE(Near(Pos(f.freezerDrawer), f.fridgeDefaultFreezerDrawer));
  EXPECT_TRUE(Near(Pos(f.centerDrawer), Pos(f.openCenterDrawer)));
  pass();  // lower drawers
  EXPECT_TRUE(Near(Pos(f.centerDrawer), f.fridgeDefaultCenterDrawer));
  EXPECT_TRUE(Near(Pos(f.doubleDrawerL), Pos(f.openDoubleDrawerL)));
  EXPECT_TRUE(Near(Pos(f.doubleDrawerR), Pos(f.openDoubleDrawerR)));
  pass();  // middle shelves
  EXPECT_TRUE(Near(Pos(f.doubleDrawerL), f.fridgeDefaultDoubleDrawerL));
  EXPECT_TRUE(Near(Pos(f.doubleDrawerR), f.fridgeDefaultDoubleDrawerR));
  EXPECT_TRUE(Turned(f.hingeL, 100.f)) << "the doors stay open";
  EXPECT_TRUE(Near(Pos(f.containerParents[3]), Pos(f.containerOpen[3])));
}

TEST_F(FridgeTest, AfterTheLastSectionTheFridgeOpensForTheEndingEveryTime) {
  BuiltLevel b = BuildLevel({}, OPEN);
  FridgeData& f = *b.data;
  // All four passes run without a frame between them, so their moves overlap. The wait then lets
  // everything settle before the ending is looked at.
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(b.fridge->TryPassNextSection(*b.basket, *b.moveArea));
  Seconds(1.1f);
  // The second round repeats the call in the already opened state: it must again return false and
  // leave the same parts open.
  for (int k = 0; k < 2; ++k) {
    // False only means that there is no section left. The call still does work, as it opens the
    // fridge for the ending.
    EXPECT_FALSE(b.fridge->TryPassNextSection(*b.basket, *b.moveArea));
    Seconds(0.25f);
    EXPECT_TRUE(Near(Pos(f.containerParents[1]), Pos(f.containerOpen[1])));
    EXPECT_TRUE(Near(Pos(f.containerParents[2]), Pos(f.containerOpen[2])));
    EXPECT_TRUE(Near(Pos(f.containerParents[3]), Pos(f.containerOpen[3])));
    // The freezer section is the exception in the ending: its containers and the freezer itself
    // stay closed while the other three sections are open.
    EXPECT_TRUE(Near(Pos(f.containerParents[0]), f.containerClosed[0]));
    EXPECT_TRUE(Near(Pos(f.centerDrawer), Pos(f.openCenterDrawer)));
    EXPECT_TRUE(Near(Pos(f.doubleDrawerL), Pos(f.openDoubleDrawerL)));
    EXPECT_TRUE(Near(Pos(f.doubleDrawerR), Pos(f.openDoubleDrawerR)));
    EXPECT_TRUE(Near(Pos(f.freezer), f.fridgeDefaultFreezer));
  }
  // Still the four calls of the four sections; the ending does not ask the rig to move.
  EXPECT_EQ(rig->calls.size(), 4u);
  EXPECT_EQ(b.fridge->SectionIndex(), 4);
}

TEST_F(FridgeTest, OpenShowsOneSectionAtOnceAndOnlyDrawerSectionsOpenTheDoors) {
  BuiltLevel b = BuildLevel({}, OPEN);
  FridgeData& f = *b.data;
  // No frame runs in this test after the level is built, so each Open has to put the parts in
  // place by itself, without any travel.
  f.Open(FridgeSection::Freezer);
  EXPECT_TRUE(Near(Pos(f.freezer), Pos(f.openFreezer)));
  EXPECT_TRUE(Near(Pos(f.containerParents[0]), Pos(f.containerOpen[0])));
  // Differs from the controller's freezer step, which swings the doors to 100 degrees; here they
  // stay shut for the freezer.
  EXPECT_TRUE(Turned(f.hingeL, 0.f));
  f.Open(FridgeSection::Center);
  EXPECT_TRUE(Near(Pos(f.freezer), f.fridgeDefaultFreezer));
  EXPECT_TRUE(Near(Pos(f.containerParents[0]), f.containerClosed[0]));
  EXPECT_TRUE(Near(Pos(f.centerDrawer), Pos(f.openCenterDrawer)));
  EXPECT_TRUE(Turned(f.hingeL, 100.f));
  f.Open(FridgeSection::Double);
  EXPECT_TRUE(Near(Pos(f.centerDrawer), f.fridgeDefaultCenterDrawer));
  EXPECT_TRUE(Near(Pos(f.doubleDrawerL), Pos(f.openDoubleDrawerL)));
  EXPECT_TRUE(Near(Pos(f.containerParents[2]), Pos(f.containerOpen[2])));
  // For the value 7 no section is left open: the drawers opened last go back, the doors swing shut
  // and the containers close.
  f.Open(static_cast<FridgeSection>(7));
  EXPECT_TRUE(Near(Pos(f.doubleDrawerL), f.fridgeDefaultDoubleDrawerL));
  EXPECT_TRUE(Turned(f.hingeL, 0.f));
  EXPECT_TRUE(Near(Pos(f.containerParents[2]), f.containerClosed[2]));
}

TEST_F(FridgeTest, ControllerCloseAllChangesNothingAndHideItemsHidesEveryLooseItem) {
  SectionSpec s;
  s.loose = {"milk", "egg"};
  // The third section has no loose items, so hiding also has to cope with a section that has
  // nothing to hide.
  BuiltLevel b = BuildLevel({s, s, {}, s}, OPEN);
  ASSERT_TRUE(b.fridge->TryPassNextSection(*b.basket, *b.moveArea));
  Seconds(0.25f);
  const glm::vec3 freezer = b.data->freezer->Position();
  b.fridge->CloseAll();
  EXPECT_TRUE(Near(b.data->freezer->Position(), freezer));
  // Switches every item on first; one that was inactive already would pass the check below without
  // HideItems having done anything.
  for (const auto& list : b.looseItems)
    for (Item* i : list) i->GetNode().SetActive(true);
  b.fridge->HideItems();
  for (const auto& list : b.looseItems)
    for (Item* i : list) EXPECT_FALSE(i->GetNode().ActiveSelf());
}

TEST_F(FridgeTest, AFridgeMissingSectionPointsSaysSoAndStillPasses) {
  BuiltLevel b = BuildLevel({}, OPEN);
  // The first pass lacks only its camera point, while the second lacks its basket point as well,
  // because just one is kept. Both must still return true and move the index on, here to 2.
  b.data->cameraParents.clear();
  b.data->basketParents.resize(1);
  EXPECT_TRUE(b.fridge->TryPassNextSection(*b.basket, *b.moveArea));
  EXPECT_TRUE(b.fridge->TryPassNextSection(*b.basket, *b.moveArea));
  EXPECT_TRUE(rig->calls.empty());
  EXPECT_EQ(b.fridge->SectionIndex(), 2);
}

}  // namespace
}  // namespace level_test
